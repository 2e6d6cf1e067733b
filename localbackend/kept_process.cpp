#include "localbackend/kept_process.h"

#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <initializer_list>
#include <utility>
#include <vector>

namespace localbackend {

namespace detail_kept_process {

constexpr int notStarted = 127;

// What the keeper and the program need, made before the fork: after it, in a copy of a threaded
// process, only system calls are safe (no allocation, no locks).
struct ChildPlan {
  const char *program;
  char *const *argv;
  char *const *envp;
  const char *workingDirectory;
  int nullDevice;
  int errorFile;
  int startFd;  // written only with the errno of a start that failed
  int lifeFd;   // held by the keeper until it ends
  pid_t server;
};

void writeFailure(int fd, int error) {
  while (::write(fd, &error, sizeof error) < 0 && errno == EINTR) {
  }
}

int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

[[noreturn]] void runProgram(const ChildPlan &plan) {
  // The program starts as from a fresh shell: no signal ignored or blocked because the server's are.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  for (int number = 1; number < NSIG; ++number) ::sigaction(number, &standard, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (::dup2(plan.nullDevice, 0) < 0 || ::dup2(plan.nullDevice, 1) < 0 || ::dup2(plan.errorFile, 2) < 0 ||
      ::chdir(plan.workingDirectory) != 0) {
    writeFailure(plan.startFd, errno);
    ::_exit(notStarted);
  }
  ::execve(plan.program, plan.argv, plan.envp);
  writeFailure(plan.startFd, errno);
  ::_exit(notStarted);
}

// The keeper's children as /proc lists them (ended ones not yet reaped included), at most
// `capacity`; a number cut off at the end of the buffer waits for the next read. -1 when the list
// cannot be read.
int readChildren(pid_t *pids, int capacity) {
  const int fd = ::open("/proc/thread-self/children", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[4096];
  ssize_t size = 0;
  for (;;) {
    const ssize_t n = ::read(fd, text + size, sizeof text - size);
    if (n > 0 && (size += n) < ssize_t(sizeof text)) continue;
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  ::close(fd);
  int count = 0;
  pid_t pid = 0;
  bool digits = false;
  for (ssize_t i = 0; i < size && count < capacity; ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      pid = pid * 10 + (text[i] - '0');
      digits = true;
    } else {
      if (digits) pids[count++] = pid;
      pid = 0;
      digits = false;
    }
  }
  return count;
}

// Kills and reaps every descendant. Each child reaped hands its own children on to the keeper,
// their subreaper, so rounds go on until none is left. A pid in the keeper's list is its child until
// it reaps it, so no kill reaches a stranger that took over a freed pid.
void endDescendants(pid_t program, bool programReaped) {
  pid_t pids[256];
  for (;;) {
    int count = readChildren(pids, 256);
    if (count < 0) {
      // Without the list only the program itself is known, and only until it is reaped.
      if (programReaped) return;
      pids[0] = program;
      count = 1;
      programReaped = true;
    }
    if (count == 0) return;
    for (int i = 0; i < count; ++i) ::kill(pids[i], SIGKILL);
    for (int i = 0; i < count; ++i) {
      int status = 0;
      while (::waitpid(pids[i], &status, __WALL) < 0 && errno == EINTR) {
      }
    }
  }
}

void closeAllBut(int kept) {
  for (const auto &[first, last] : {std::pair{3, kept - 1}, std::pair{kept + 1, -1}}) {
    if (last != -1 && last < first) continue;
    if (::syscall(SYS_close_range, unsigned(first), unsigned(last), 0U) == 0) continue;
    for (int fd = first; fd <= (last == -1 ? 65535 : last); ++fd) ::close(fd);
  }
}

[[noreturn]] void runKeeper(const ChildPlan &plan) {
  // The keeper takes these one by one when they come, whatever the server did with them.
  sigset_t awaited;
  ::sigemptyset(&awaited);
  for (const int number : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) ::sigaddset(&awaited, number);
  ::sigprocmask(SIG_BLOCK, &awaited, nullptr);
  struct sigaction reported {};
  reported.sa_handler = SIG_DFL;
  ::sigaction(SIGCHLD, &reported, nullptr);
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0 || ::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) {
    writeFailure(plan.startFd, errno);
    ::_exit(notStarted);
  }
  // A server that ended before the death signal was set sends none.
  if (::getppid() != plan.server) ::_exit(notStarted);
  // The bare system call: the library's fork would run handlers meant for the threaded server.
  const pid_t program = pid_t(::syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, nullptr));
  if (program == 0) runProgram(plan);
  if (program < 0) {
    writeFailure(plan.startFd, errno);
    ::_exit(notStarted);
  }
  // The server learns that the program runs when the last copy of the start pipe closes: the
  // program's when it starts, ours here. Nor does the keeper hold on to the server's output.
  for (const int fd : {0, 1, 2}) ::dup2(plan.nullDevice, fd);
  closeAllBut(plan.lifeFd);
  int exitCode = notStarted;
  bool programReaped = false;
  while (!programReaped) {
    siginfo_t info{};
    if (::sigwaitinfo(&awaited, &info) < 0) continue;
    if (info.si_signo != SIGCHLD) {
      exitCode = 128 + info.si_signo;
      break;
    }
    // The program ended, or something it left behind did.
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(-1, &status, WNOHANG | __WALL)) > 0)
      if (ended == program) {
        exitCode = exitCodeOf(status);
        programReaped = true;
      }
  }
  endDescendants(program, programReaped);
  ::_exit(exitCode);
}

// Keeps the bytes of a list of texts and the null-terminated pointer array that execve takes.
class CStrings {
 public:
  explicit CStrings(const QStringList &texts) {
    for (const QString &text : texts) _bytes.push_back(QFile::encodeName(text));
    for (QByteArray &bytes : _bytes) _pointers.push_back(bytes.data());
    _pointers.push_back(nullptr);
  }
  char *const *data() const { return _pointers.data(); }

 private:
  std::vector<QByteArray> _bytes;
  std::vector<char *> _pointers;
};

void closeAll(std::initializer_list<int> fds) {
  for (const int fd : fds)
    if (fd >= 0) ::close(fd);
}

}  // namespace detail_kept_process

using namespace detail_kept_process;

KeptProcess::KeptProcess(QObject *parent) : QObject(parent) {}

KeptProcess::~KeptProcess() {
  if (!running()) return;
  stop();
  // Ending the descendants takes the keeper a moment; one it cannot end (stuck in the kernel) is
  // not waited for forever.
  pollfd life{_lifeFd, POLLIN, 0};
  for (int timeoutMs : {30'000, -1}) {
    int ready = 0;
    while ((ready = ::poll(&life, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    if (ready > 0) break;
    ::kill(_keeper, SIGKILL);
  }
  reap();
}

bool KeptProcess::start(const Launch &launch, QString *error) {
  if (running()) return false;
  const QByteArray program = QFile::encodeName(launch.program);
  const CStrings argv(QStringList{launch.program} + launch.arguments);
  const CStrings envp(launch.environment);
  const QByteArray workingDirectory = QFile::encodeName(launch.workingDirectory);
  const int nullDevice = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const int errorFile = ::open(QFile::encodeName(launch.errorFile).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int startPipe[2] = {-1, -1};
  int lifePipe[2] = {-1, -1};
  const auto fail = [error](int code) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(code));
    return false;
  };
  if (nullDevice < 0 || errorFile < 0 || ::pipe2(startPipe, O_CLOEXEC) != 0 || ::pipe2(lifePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    const int code = errno;
    closeAll({nullDevice, errorFile, startPipe[0], startPipe[1], lifePipe[0], lifePipe[1]});
    return fail(code);
  }
  const ChildPlan plan{program.constData(), argv.data(), envp.data(), workingDirectory.constData(), nullDevice, errorFile,
                       startPipe[1], lifePipe[1], ::getpid()};
  const pid_t keeper = ::fork();
  if (keeper == 0) runKeeper(plan);
  const int forkError = errno;
  closeAll({nullDevice, errorFile, startPipe[1], lifePipe[1]});
  if (keeper < 0) {
    closeAll({startPipe[0], lifePipe[0]});
    return fail(forkError);
  }
  // End of file: the program runs. An errno: it did not start, and the keeper ends at once.
  int startError = 0;
  ssize_t got = 0;
  while ((got = ::read(startPipe[0], &startError, sizeof startError)) < 0 && errno == EINTR) {
  }
  ::close(startPipe[0]);
  _keeper = keeper;
  _lifeFd = lifePipe[0];
  if (got != 0) {
    reap();
    return fail(got == sizeof startError ? startError : EIO);
  }
  _notifier = std::make_unique<QSocketNotifier>(_lifeFd, QSocketNotifier::Read);
  QObject::connect(_notifier.get(), &QSocketNotifier::activated, this, [this] { keeperEnded(); });
  return true;
}

void KeptProcess::stop() {
  if (running()) ::kill(_keeper, SIGTERM);
}

void KeptProcess::keeperEnded() {
  char byte = 0;
  if (::read(_lifeFd, &byte, 1) != 0) return;  // nothing is ever written: a wake-up without the end
  const int exitCode = reap();
  if (_finished) _finished(exitCode);
}

int KeptProcess::reap() {
  if (_notifier) _notifier->setEnabled(false);
  int status = 0;
  while (::waitpid(_keeper, &status, 0) < 0 && errno == EINTR) {
  }
  ::close(_lifeFd);
  _lifeFd = -1;
  _keeper = 0;
  return exitCodeOf(status);
}

}  // namespace localbackend
