#pragma once
// One stored file of a note.
#include <QString>
#include <cstdint>
#include <optional>

#include "engine/infra/json.h"

struct Attachment {
  QString id;
  QString noteId;
  QString storagePath;  // the object's path in the storage bucket
  QString fileName;
  QString mime;
  int64_t sizeBytes = 0;
  std::optional<QString> hash;  // MD5 of the bytes, lower-case hexadecimal

  static Attachment fromJson(const Json &row);
  bool operator==(const Attachment &) const = default;
};

// The record of an uploaded file, before it is stored.
struct NewAttachmentRecord {
  QString fileName;
  std::optional<QString> hash;
  QString mime;
  QString noteId;
  int64_t sizeBytes = 0;
  QString storagePath;
};
