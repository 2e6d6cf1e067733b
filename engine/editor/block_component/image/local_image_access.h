#pragma once
// Which local files an image block may read, and how much of one. A note's "url" comes from
// other devices and shared notes as much as from this user; read blindly, a crafted path would
// show (and hand to the image decoders) any file the user can read. Only files the user picked
// in this session and files below the application's own attachment folders are read, and never
// more than the byte limit.
#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class LocalImageAccess {
 public:
  static constexpr qint64 defaultMaxBytes = 32 * 1024 * 1024;

  explicit LocalImageAccess(qint64 maxBytes = defaultMaxBytes) : _maxBytes(maxBytes) {}

  qint64 maxBytes() const { return _maxBytes; }
  // A file the user chose through the file picker.
  void allowFile(const QString &path);
  // A folder the application keeps pictures in (its attachment cache); everything below it.
  void allowFolder(const QString &path);

  // Whether the path names a readable regular file, allowed as above and within the limit.
  // Links are followed before the check, so a link cannot lead out of an allowed folder.
  bool mayRead(const QString &path) const;
  // The file's bytes when `mayRead`; blocking, so callers run it off the user-interface thread.
  std::optional<QByteArray> read(const QString &path) const;

 private:
  qint64 _maxBytes;
  QSet<QString> _files;
  QStringList _folders;
};
