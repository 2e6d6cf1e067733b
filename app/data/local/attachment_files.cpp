/*
 * Builds storage paths for attachments and keeps local copies in one directory per owner.
 * bijlageOpslagPad joins the owner, the digest and an extension; bewaarBijlage takes the last
 * segment of such a path as the local file name and answers the full path, the form that reading
 * and deleting take. The file work itself runs on the thread pool.
 */
#include "app/data/local/attachment_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <unistd.h>

#include "app/data/local/background.h"

namespace {

bool isSafeSegment(const QString &s) {
  static const QRegularExpression bad(QStringLiteral("[/\\\\:\\x00-\\x1f]"));
  // "." and ".." hold none of the refused characters but still lead to another directory, so they
  // are refused by name.
  return !s.isEmpty() && s != QLatin1String(".") && s != QLatin1String("..") && !s.contains(bad);
}

void requireSafeSegment(const QString &s, const char *what) {
  if (!isSafeSegment(s))
    throw UnsafeAttachmentPath(QStringLiteral("unsafe %1 for an attachment path: %2").arg(QLatin1String(what), s));
}

}  // namespace

QString bijlageHash(const QByteArray &bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString bijlageExtensie(const QString &mime, const QString &fileName) {
  // The end is matched with \z because $ would also accept a line break after the extension.
  static const QRegularExpression safe(QStringLiteral("^\\.[a-z0-9]{1,10}\\z"));
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  // "foto.JPG" gives ".jpg" and "a.tar.gz" gives ".gz"; "notes." has nothing after its dot and is
  // left to the MIME type.
  if (dot >= 0 && dot < fileName.size() - 1) {
    const QString ext = fileName.mid(dot).toLower();
    if (safe.match(ext).hasMatch()) return ext;
  }
  static const std::pair<const char *, const char *> table[] = {{"image/png", ".png"},
                                                                {"image/jpeg", ".jpg"},
                                                                {"image/gif", ".gif"},
                                                                {"image/webp", ".webp"},
                                                                {"application/pdf", ".pdf"}};
  for (const auto &[type, ext] : table)
    if (mime == QLatin1String(type)) return QLatin1String(ext);
  // For an unknown type the storage path simply ends with the digest.
  return {};
}

QString bijlageOpslagPad(const QString &fileName, const QString &hash, const QString &mime, const QString &owner) {
  // Lower case only, the form bijlageHash gives; the same digest in capitals is refused.
  static const QRegularExpression md5(QStringLiteral("^[0-9a-f]{32}\\z"));
  if (!md5.match(hash).hasMatch()) throw UnsafeAttachmentPath(QStringLiteral("not an MD5 digest: ") + hash);
  requireSafeSegment(owner, "owner");
  return owner + QLatin1Char('/') + hash + bijlageExtensie(mime, fileName);
}

AttachmentCache::AttachmentCache(QString appSupportDir) : _base(std::move(appSupportDir)) {}

QString AttachmentCache::directoryFor(const QString &owner) const {
  requireSafeSegment(owner, "owner");
  return _base + QStringLiteral("/bijlagen/") + owner;
}

QCoro::Task<QString> AttachmentCache::bewaarBijlage(QString owner, QString storagePath, QByteArray bytes) const {
  const QString dir = directoryFor(owner);
  // "u1/ab.png" gives "ab.png". The directory comes from `owner`, whatever the path says before
  // its last slash; a path that ends in a slash gives an empty name, which is refused.
  const QString name = storagePath.section(QLatin1Char('/'), -1);
  requireSafeSegment(name, "file name");
  // The names are checked before this point, so an unsafe one throws before a directory is made.
  // The work gets its own copies because it runs on another thread.
  auto task = runInBackground<QString>([dir, name, bytes]() -> QString {
    if (!QDir().mkpath(dir)) throw std::runtime_error(QString(QStringLiteral("cannot create ") + dir).toStdString());
    const QString path = dir + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
      throw std::runtime_error(QString(path + QStringLiteral(": ") + file.errorString()).toStdString());
    // The order matters: write() may only fill the buffer of QFile, flush() hands that to the
    // system and fsync() has it put on the disk. A short write counts as a failure too.
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0)
      throw std::runtime_error(QString(path + QStringLiteral(": ") + file.errorString()).toStdString());
    // Made absolute so that the answer does not depend on the working directory when the base is
    // relative.
    return QFileInfo(path).absoluteFilePath();
  });
  co_return co_await std::move(task);
}

QCoro::Task<std::optional<QByteArray>> AttachmentCache::leesBijlage(QString path) const {
  auto task = runInBackground<std::optional<QByteArray>>([path]() -> std::optional<QByteArray> {
    QFile file(path);
    // A file that exists but is empty gives an empty array, not none.
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
  });
  co_return co_await std::move(task);
}

QCoro::Task<void> AttachmentCache::verwijderBijlage(QString path) const {
  auto task = runInBackground<void>([path] { QFile::remove(path); });
  co_await std::move(task);
}
