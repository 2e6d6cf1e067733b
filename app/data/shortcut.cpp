/*
 * Builds a shortcut from one JSON row, keeping its id and optional targets.
 */
#include "app/data/shortcut.h"

#include "app/data/record_reading.h"

using namespace record_reading;

Shortcut Shortcut::fromJson(const Json &row) {
  requireObject(row, "shortcut");
  Shortcut s;
  s.id = requiredText(row, "id");
  s.noteId = optionalText(row, "note_id");
  s.folderId = optionalText(row, "folder_id");
  // Only validated, not kept: absent, null or 3 passes, 1.5 throws.
  auto pos = row.find("position");
  if (pos != row.end() && !pos->is_null() && !pos->is_number_integer())
    throw RecordError(QStringLiteral("type error: \"position\" must be an integer, not %1")
                          .arg(QLatin1String(pos->type_name())));
  return s;
}
