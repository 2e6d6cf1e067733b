/*
 * Keeps the set of files and folders that may be read, and reads a file only after checking it
 * against them. Paths are compared in canonical form, with links and ".." resolved.
 */
#include "engine/editor/block_component/image/local_image_access.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString canonical(const QString &path) {
  if (path.isEmpty()) return {};
  // Gives the empty string for a path that does not exist, so callers treat empty as refusal.
  return QFileInfo(path).canonicalFilePath();
}

}  // namespace

void LocalImageAccess::allowFile(const QString &path) {
  const QString c = canonical(path);
  if (!c.isEmpty()) _files.insert(c);
}

void LocalImageAccess::allowFolder(const QString &path) {
  const QString c = canonical(path);
  // The closing slash makes the prefix test stop at folder borders: "/data/pics/" does not match
  // "/data/pics2/a.png".
  if (!c.isEmpty()) _folders.append(c.endsWith(QLatin1Char('/')) ? c : c + QLatin1Char('/'));
}

bool LocalImageAccess::mayRead(const QString &path) const {
  const QString c = canonical(path);
  if (c.isEmpty()) return false;
  const QFileInfo info(c);
  if (!info.isFile() || !info.isReadable() || info.size() > _maxBytes) return false;
  if (_files.contains(c)) return true;
  for (const QString &folder : _folders) {
    if (c.startsWith(folder)) return true;
  }
  return false;
}

std::optional<QByteArray> LocalImageAccess::read(const QString &path) const {
  if (!mayRead(path)) return std::nullopt;
  QFile file(canonical(path));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // The file may have grown since the check: never read past the limit.
  QByteArray bytes = file.read(_maxBytes + 1);
  // One byte beyond the limit was requested, so an oversized file shows itself here instead of
  // being cut short.
  if (bytes.size() > _maxBytes) return std::nullopt;
  return bytes;
}
