#pragma once
// A note or a folder shared with another account by e-mail address.
#include <QString>
#include <optional>

#include "app/data/share_perm.h"
#include "engine/infra/json.h"

struct Share {
  QString id;
  std::optional<QString> noteId;    // set for a shared note
  std::optional<QString> folderId;  // set for a shared folder
  QString invitedEmail;
  std::optional<QString> ownerEmail;
  std::optional<QString> ownerName;
  SharePerm permission;
  QString status;  // "pending" until the invited user accepts ("accepted")

  static Share fromJson(const Json &row);
  bool operator==(const Share &) const = default;
};
