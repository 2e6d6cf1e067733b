#pragma once
// An image attachment found in the notes of a folder.
#include <QString>

#include "engine/infra/json.h"

struct FolderImage {
  QString noteId;
  QString noteTitle;
  QString storagePath;
  QString fileName;

  static FolderImage fromJson(const Json &row);
  bool operator==(const FolderImage &) const = default;
};
