/*
 * Reads a version row into a NoteVersion.
 */
#include "app/data/note_version.h"

#include "app/data/record_reading.h"

using namespace record_reading;

NoteVersion NoteVersion::fromJson(const Json &row) {
  requireObject(row, "note version");
  NoteVersion v;
  v.id = requiredText(row, "id");
  // The result is dropped: the note id is checked but has no field in the record.
  requiredText(row, "note_id");
  v.title = textOr(row, "title", {});
  v.createdAt = strictTime(row, "created_at");
  return v;
}
