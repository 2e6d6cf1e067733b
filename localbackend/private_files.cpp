/*
 * Creates folders and files that only their owner can open, and keeps random keys in such files as
 * base64 text. `loadOrCreateKey` builds on `makePrivateFile` whether it reads a key or makes one.
 */
#include "localbackend/private_files.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "localbackend/token_signer.h"

namespace localbackend {

void makePrivateFolder(const QString &path) {
  QDir().mkpath(path);
  ::chmod(QFile::encodeName(path).constData(), 0700);
}

// The mode given to `open` counts only for a new file; `chmod` narrows one that already exists.
// Existing content stays, as nothing is truncated.
void makePrivateFile(const QString &path) {
  const QByteArray name = QFile::encodeName(path);
  // Created with its final mode, so it is never readable by others, not even for a moment.
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  ::chmod(name.constData(), 0600);
}

QByteArray loadOrCreateKey(const QString &folder, const QString &name, int size) {
  const QString path = QDir(folder).filePath(name);
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray key = QByteArray::fromBase64(file.readAll().trimmed());
    file.close();
    // A key of another length is not used: a new one overwrites it below.
    if (key.size() == size) {
      makePrivateFile(path);
      return key;
    }
  }
  const QByteArray key = randomBytes(size);
  // The file is private before the key is written into it.
  makePrivateFile(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot keep the key " + name.toStdString());
  file.write(key.toBase64());
  return key;
}

}  // namespace localbackend
