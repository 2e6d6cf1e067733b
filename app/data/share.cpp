/*
 * Builds a share from one JSON row, requiring an id and falling back to defaults for the invited
 * address and status.
 */
#include "app/data/share.h"

#include "app/data/record_reading.h"

using namespace record_reading;

Share Share::fromJson(const Json &row) {
  requireObject(row, "share");
  Share s;
  s.id = requiredText(row, "id");
  s.noteId = optionalText(row, "note_id");
  s.folderId = optionalText(row, "folder_id");
  s.invitedEmail = textOr(row, "invited_email", {});
  s.ownerEmail = optionalText(row, "owner_email");
  s.ownerName = optionalText(row, "owner_name");
  s.permission = SharePerm::parse(optionalText(row, "permission"));
  s.status = textOr(row, "status", QStringLiteral("pending"));
  // Nothing is stored from this field; it is only checked.
  checkOptionalText(row, "grantee_id");
  return s;
}
