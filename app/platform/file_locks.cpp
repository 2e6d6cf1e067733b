/*
 * Takes a flock on a newly opened descriptor and ties it to a handle that closes it.
 */
#include "app/platform/file_locks.h"

#include <QFile>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

class FlockHeld final : public HeldFileLock {
 public:
  explicit FlockHeld(int fd) : _fd(fd) {}
  ~FlockHeld() override { ::close(_fd); }

 private:
  int _fd;
};

}  // namespace

std::unique_ptr<HeldFileLock> SystemFileLocks::tryLockExclusive(const QString &path) {
  const QByteArray native = QFile::encodeName(path);
  // O_CLOEXEC keeps started programs from inheriting the descriptor, which would hold the lock
  // after this process closes its own.
  const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<FlockHeld>(fd);
}
