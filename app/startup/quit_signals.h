#pragma once
// The signals with which a desktop ends a program (SIGTERM at logout and shutdown, SIGHUP when its
// terminal closes, SIGINT for Ctrl+C) become a quit request on the event loop, so that they end the
// run the way Ctrl+Q does, final save included. The handler only writes the signal's number into a
// pipe; a socket notifier reads it on the interface thread. One instance at a time (the handler
// can reach only one pipe); the previous handlers are back when it is gone.
#include <QObject>
#include <memory>

class QSocketNotifier;

class QuitSignals : public QObject {
  Q_OBJECT
 public:
  explicit QuitSignals(QObject *parent = nullptr);
  ~QuitSignals() override;

  // What the handler does; safe inside a signal handler.
  static void notify(int signal);

 Q_SIGNALS:
  void quitRequested(int signal);

 private:
  void readPipe();

  int _fds[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> _notifier;
};
