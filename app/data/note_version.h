#pragma once
// A stored earlier version of a note; its content is fetched separately.
#include <QString>

#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"

struct NoteVersion {
  QString id;
  QString title;
  UtcTime createdAt;

  static NoteVersion fromJson(const Json &row);
  bool operator==(const NoteVersion &) const = default;
};
