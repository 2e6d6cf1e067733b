#include "app/platform/whole_file.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace detail_whole_file {

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The permissions as a file mode.
mode_t modeOf(QFileDevice::Permissions permissions) {
  mode_t mode = 0;
  if (permissions & QFileDevice::ReadOwner) mode |= S_IRUSR;
  if (permissions & QFileDevice::WriteOwner) mode |= S_IWUSR;
  if (permissions & QFileDevice::ExeOwner) mode |= S_IXUSR;
  if (permissions & QFileDevice::ReadGroup) mode |= S_IRGRP;
  if (permissions & QFileDevice::WriteGroup) mode |= S_IWGRP;
  if (permissions & QFileDevice::ExeGroup) mode |= S_IXGRP;
  if (permissions & QFileDevice::ReadOther) mode |= S_IROTH;
  if (permissions & QFileDevice::WriteOther) mode |= S_IWOTH;
  if (permissions & QFileDevice::ExeOther) mode |= S_IXOTH;
  return mode;
}

// Writes every byte to `fd` and forces it to the disk; the errno of the first failure, else 0.
int writeAll(int fd, const QByteArray &bytes) {
  const char *at = bytes.constData();
  qint64 left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, at, static_cast<size_t>(left));
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    at += written;
    left -= written;
  }
  // A file system that allots its blocks late says only here that the disk is full.
  if (::fsync(fd) != 0) return errno;
  return 0;
}

}  // namespace detail_whole_file

std::optional<QString> writeWholeFile(const QString &path, const QByteArray &bytes,
                                      QFileDevice::Permissions permissions) {
  using namespace detail_whole_file;
  const QFileInfo target(path);
  // Hidden, and never a name the folder's readers take for a finished file.
  const QString temporary = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1Char('.') +
                            QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".part");
  const QByteArray temporaryName = QFile::encodeName(temporary);
  const int fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, modeOf(permissions));
  if (fd < 0) return systemReason(errno);
  int error = writeAll(fd, bytes);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0) error = errno;
  if (error == 0) return std::nullopt;
  ::unlink(temporaryName.constData());
  return systemReason(error);
}
