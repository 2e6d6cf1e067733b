/*
 * Turns one backend row into an Attachment: the ids and storage path go through the reader for
 * required texts, while the other fields have fallbacks.
 */
#include "app/data/attachment.h"

#include <cmath>

#include "app/data/record_reading.h"

using namespace record_reading;

Attachment Attachment::fromJson(const Json &row) {
  requireObject(row, "attachment");
  Attachment a;
  a.id = requiredText(row, "id");
  a.noteId = requiredText(row, "note_id");
  a.storagePath = requiredText(row, "storage_path");
  a.fileName = textOr(row, "file_name", {});
  a.mime = textOr(row, "mime", {});
  auto size = row.find("size_bytes");
  if (size != row.end() && !size->is_null()) {
    if (!size->is_number())
      throw RecordError(QStringLiteral("type error: \"size_bytes\" must be a number or null, not %1")
                            .arg(QLatin1String(size->type_name())));
    // An integer is read exactly; a fraction is cut toward zero, so 12.9 gives 12. An absent or
    // null size leaves the 0 set by the struct.
    if (size->is_number_integer()) a.sizeBytes = size->get<int64_t>();
    else a.sizeBytes = static_cast<int64_t>(std::trunc(size->get<double>()));
  }
  a.hash = optionalText(row, "hash");
  return a;
}
