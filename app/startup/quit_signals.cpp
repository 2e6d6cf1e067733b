/*
 * Turns SIGTERM, SIGINT and SIGHUP into quitRequested by way of a socket pair: the constructor
 * installs one handler for the three, the handler writes a byte, and a notifier on the read end
 * lets readPipe emit the signal from the event loop. The write end sits in a global, since a
 * signal handler is given no object.
 */
#include "app/startup/quit_signals.h"

#include <QLoggingCategory>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcQuitSignals, "startup", QtInfoMsg)

namespace detail_quit_signals {

constexpr int handled[] = {SIGTERM, SIGINT, SIGHUP};
// The write end the handler reaches; -1 while no instance lives.
volatile std::sig_atomic_t writeEnd = -1;
struct sigaction previous[std::size(handled)];

void onSignal(int signal) { QuitSignals::notify(signal); }

}  // namespace detail_quit_signals

QuitSignals::QuitSignals(QObject *parent) : QObject(parent) {
  using namespace detail_quit_signals;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, _fds) != 0) {
    qCWarning(lcQuitSignals) << "Afsluitsignalen niet opgevangen: geen pijp" << errno;
    // Both ends at -1 make the destructor return early, so it does not restore from a previous
    // that was never filled.
    _fds[0] = _fds[1] = -1;
    return;
  }
  // A full pipe drops a signal instead of blocking the handler; one byte waiting is enough.
  ::fcntl(_fds[1], F_SETFL, ::fcntl(_fds[1], F_GETFL) | O_NONBLOCK);
  _notifier = std::make_unique<QSocketNotifier>(_fds[0], QSocketNotifier::Read);
  connect(_notifier.get(), &QSocketNotifier::activated, this, [this] { readPipe(); });
  // Set before the handlers go in, so that the first signal already finds the pipe.
  writeEnd = _fds[1];
  struct sigaction action = {};
  action.sa_handler = &onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(handled); ++i) ::sigaction(handled[i], &action, &previous[i]);
}

QuitSignals::~QuitSignals() {
  using namespace detail_quit_signals;
  if (_fds[0] < 0) return;
  // Handlers go back first, so that no later signal writes to a closed descriptor.
  for (std::size_t i = 0; i < std::size(handled); ++i) ::sigaction(handled[i], &previous[i], nullptr);
  writeEnd = -1;
  _notifier.reset();
  ::close(_fds[0]);
  ::close(_fds[1]);
}

void QuitSignals::notify(int signal) {
  const int fd = detail_quit_signals::writeEnd;
  if (fd < 0) return;
  // write may change errno under the code that the signal interrupted.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  errno = saved;
}

void QuitSignals::readPipe() {
  unsigned char byte = 0;
  if (::read(_fds[0], &byte, 1) != 1) return;
  qCInfo(lcQuitSignals).noquote() << QStringLiteral("Afsluiten op signaal ") + QString::number(int(byte));
  Q_EMIT quitRequested(int(byte));
}
