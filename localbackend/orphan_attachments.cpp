/*
 * Finds stored objects in the bucket 'attachments' whose path no attachment row holds, and turns
 * them into JSON rows. `orphanFiles` first collects the referenced paths, then walks the objects
 * against them; `orphanRows` only converts its result. The role check is a separate query that
 * neither of the two makes.
 */
#include "localbackend/orphan_attachments.h"

#include <QSet>

#include "engine/infra/utc_time.h"
#include "localbackend/sqlite_db.h"

namespace localbackend {

namespace detail_orphan_attachments {

// "u1/n1/a.png" gives "a.png"; a path without a slash is answered whole.
QString lastSegment(const QString &path) { return path.section(QLatin1Char('/'), -1); }

// Only the second segment counts: "u1/vault/x" matches, "vault/x" does not.
bool inVault(const QString &path) { return path.section(QLatin1Char('/'), 1, 1) == QLatin1String("vault"); }

}  // namespace detail_orphan_attachments

using namespace detail_orphan_attachments;

QList<OrphanFile> orphanFiles(SqliteDb &db) {
  // Full paths decide whether a file is an orphan, last segments only whether it is a duplicate.
  QSet<QString> referenced;
  QSet<QString> referencedNames;
  for (const SqlRow &row : db.query(QStringLiteral("SELECT storage_path FROM attachments WHERE storage_path IS NOT NULL"))) {
    const QString path = std::get<QString>(row[0]);
    referenced.insert(path);
    referencedNames.insert(lastSegment(path));
  }
  QList<OrphanFile> files;
  // The LEFT JOIN keeps objects whose owner has no account; their e-mail comes back as NULL. The
  // name settles the order of objects made at the same time.
  const auto rows = db.query(QStringLiteral(
      "SELECT o.name, o.owner_id, u.email, o.size, o.created_at FROM storage_objects o"
      " LEFT JOIN auth_users u ON u.id = o.owner_id WHERE o.bucket = 'attachments' ORDER BY o.created_at, o.name"));
  for (const SqlRow &row : rows) {
    OrphanFile file;
    file.name = std::get<QString>(row[0]);
    if (referenced.contains(file.name) || inVault(file.name)) continue;
    file.ownerId = std::get<QString>(row[1]);
    if (std::holds_alternative<QString>(row[2])) file.ownerEmail = std::get<QString>(row[2]);
    file.sizeBytes = std::get<int64_t>(row[3]);
    file.createdAtMicros = std::get<int64_t>(row[4]);
    // With "u1/b/x.png" attached, an orphaned "u1/a/x.png" is a duplicate.
    file.isDuplicate = referencedNames.contains(lastSegment(file.name));
    files.append(file);
  }
  return files;
}

Json orphanRows(const QList<OrphanFile> &files) {
  Json rows = Json::array();
  for (const OrphanFile &file : files) {
    Json row = Json::object();
    row["name"] = toStd(file.name);
    row["owner_uid"] = toStd(file.ownerId);
    row["owner_email"] = file.ownerEmail ? Json(toStd(*file.ownerEmail)) : Json();
    row["size_bytes"] = file.sizeBytes;
    row["created_at"] = toStd(UtcTime::fromMicros(file.createdAtMicros).toIsoMicros());
    row["is_duplicate"] = file.isDuplicate;
    rows.push_back(row);
  }
  return rows;
}

bool isSystemAdmin(SqliteDb &db, const QString &userId) {
  return !db.query(QStringLiteral("SELECT 1 FROM auth_users WHERE id = ? AND role = 'system_admin'"), {userId}).empty();
}

}  // namespace localbackend
