#pragma once
// An opened backup for restore: its manifest and its entries by name. A bundle holds an archive
// read into memory; the file-backed archive reads each entry from its file when asked. Entry names
// that could leave a folder ("..", absolute names, backslashes) and links are never offered.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/backup/backup_records.h"

namespace backup_archive {
// The most an archive read into memory may inflate to, and the most one entry read from a file may.
constexpr qint64 maxInflatedBytes = qint64(1) << 30;
}  // namespace backup_archive

class BackupArchive {
 public:
  virtual ~BackupArchive() = default;
  virtual const BackupManifest &manifest() const = 0;
  // The entry's bytes, or none when the archive has no such entry.
  virtual QCoro::Task<std::optional<QByteArray>> readFile(QString name) = 0;
  virtual QCoro::Task<> dispose() = 0;
};

class BackupBundle final : public BackupArchive {
 public:
  BackupBundle(BackupManifest manifest, QHash<QString, QByteArray> files)
      : _manifest(std::move(manifest)), _files(std::move(files)) {}
  const BackupManifest &manifest() const override { return _manifest; }
  QCoro::Task<std::optional<QByteArray>> readFile(QString name) override;
  QCoro::Task<> dispose() override { co_return; }
  const QHash<QString, QByteArray> &files() const { return _files; }

 private:
  BackupManifest _manifest;
  QHash<QString, QByteArray> _files;
};

// Parses an archive held in memory. Fails with "manifest.json ontbreekt" without a manifest.
// All entries together inflate to at most `maxInflated` bytes.
std::unique_ptr<BackupBundle> parseBackup(const QByteArray &zip, qint64 maxInflated = backup_archive::maxInflatedBytes);

class FileBackupArchive final : public BackupArchive {
 public:
  // Opens the archive file and reads its manifest; `deleteOnDispose` removes the file at dispose.
  static std::unique_ptr<FileBackupArchive> open(const QString &path, bool deleteOnDispose);
  ~FileBackupArchive() override;
  const BackupManifest &manifest() const override { return _manifest; }
  QCoro::Task<std::optional<QByteArray>> readFile(QString name) override;
  QCoro::Task<> dispose() override;

 private:
  struct Zip;
  FileBackupArchive() = default;
  std::unique_ptr<Zip> _zip;
  BackupManifest _manifest;
  QHash<QString, qint64> _entries;  // name -> index
  QString _path;
  bool _deleteOnDispose = false;
};
