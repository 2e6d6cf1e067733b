#pragma once
// A note or folder pinned in the sidebar. The order of a list is the order the server answered.
#include <QString>
#include <optional>

#include "engine/infra/json.h"

struct Shortcut {
  QString id;
  std::optional<QString> noteId;
  std::optional<QString> folderId;

  static Shortcut fromJson(const Json &row);
  bool operator==(const Shortcut &) const = default;
};
