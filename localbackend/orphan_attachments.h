#pragma once
// Stored attachment files that no attachment row refers to any more: the list that system
// administrators clean up ("admin_orphan_attachments", "admin-attachments"). Files in a user's
// "vault" folder are never listed: encrypted notes refer to them without attachment rows.
#include <QList>
#include <QString>
#include <optional>

#include "engine/infra/json.h"

namespace localbackend {

class SqliteDb;

struct OrphanFile {
  QString name;  // the object's path in the bucket "attachments"
  QString ownerId;
  std::optional<QString> ownerEmail;  // none when the account is gone
  int64_t sizeBytes = 0;
  int64_t createdAtMicros = 0;
  // A file of the same name (the name is the content's digest) is still attached to a note.
  bool isDuplicate = false;
};

// Oldest first.
QList<OrphanFile> orphanFiles(SqliteDb &db);
// The rows of "admin_orphan_attachments": name, owner_uid, owner_email, size_bytes, created_at, is_duplicate.
Json orphanRows(const QList<OrphanFile> &files);

// Whether the user is a system administrator.
bool isSystemAdmin(SqliteDb &db, const QString &userId);

}  // namespace localbackend
