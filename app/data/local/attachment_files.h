#pragma once
// Storage paths of attachments and their local copies under <application support>/bijlagen/<owner>.
// Hashes and file names can come from imported or shared data, so nothing here lets a name pick
// a directory: owners and file names must be single safe segments and hashes are MD5 hex digests.
#include <QByteArray>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

class UnsafeAttachmentPath : public std::invalid_argument {
 public:
  explicit UnsafeAttachmentPath(const QString &message) : std::invalid_argument(message.toStdString()) {}
};

// The MD5 digest of the bytes in lower-case hexadecimal: the only hash a storage path may carry.
QString bijlageHash(const QByteArray &bytes);
// The file name's own extension (lower case) when it is letters and digits, at most ten; else the
// extension of the MIME type; else empty.
QString bijlageExtensie(const QString &mime, const QString &fileName);
// owner + "/" + hash + extension. Throws UnsafeAttachmentPath for a hash that is not 32 hex digits
// or an owner that is not a single safe segment.
QString bijlageOpslagPad(const QString &fileName, const QString &hash, const QString &mime, const QString &owner);

class AttachmentCache {
 public:
  // `appSupportDir`: the application-support directory.
  explicit AttachmentCache(QString appSupportDir);

  QString directoryFor(const QString &owner) const;
  // Writes the bytes (replacing, flushed to disk) as the last segment of the storage path and
  // answers the file's absolute path. File-system failures and unsafe names are thrown.
  QCoro::Task<QString> bewaarBijlage(QString owner, QString storagePath, QByteArray bytes) const;
  // The bytes, or none when the file is missing or unreadable.
  QCoro::Task<std::optional<QByteArray>> leesBijlage(QString path) const;
  // Deletes the file when it exists; failures are ignored.
  QCoro::Task<void> verwijderBijlage(QString path) const;

 private:
  QString _base;
};
