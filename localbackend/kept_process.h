#pragma once
// A program run under a keeper process, so that nothing the program starts outlives it. A browser
// starts in a session of its own and daemonises helpers: a kill of the program's process group
// misses them, and once the program is gone they belong to init.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <sys/types.h>

class QSocketNotifier;

namespace localbackend {

// The keeper is our child and a child subreaper, and the program is the keeper's child: whatever
// the program starts, in whatever session or group, stays among the keeper's descendants. When the
// program ends, or the keeper is told to stop (`stop`, or the end of the thread that started it,
// e.g. the server's), the keeper kills and reaps every descendant and only then ends itself. So
// once the keeper has finished, nothing of the program runs any more.
class KeptProcess : public QObject {
 public:
  struct Launch {
    QString program;  // a path, not looked up on the PATH
    QStringList arguments;
    QStringList environment;  // the whole environment, "NAME=value"
    QString workingDirectory;
    QString errorFile;  // the program's standard error; its input and output are the null device
  };

  explicit KeptProcess(QObject *parent = nullptr);
  // Stops what still runs and waits until it has ended; `onFinished` is not called then.
  ~KeptProcess() override;
  KeptProcess(const KeptProcess &) = delete;
  KeptProcess &operator=(const KeptProcess &) = delete;

  // Starts the keeper and the program; answers once the program runs. False, with the reason in
  // `error`, when it could not start (then nothing runs).
  bool start(const Launch &launch, QString *error = nullptr);
  // Called from the event loop once the keeper has ended, with the program's exit code (128 + the
  // signal that ended it; after `stop`, 128 + SIGTERM unless the program ended first). The callback
  // may delete this object only later (deleteLater).
  void onFinished(std::function<void(int exitCode)> callback) { _finished = std::move(callback); }
  bool running() const { return _keeper > 0; }
  // Asks the keeper to end the program and everything it started; `onFinished` tells when it has.
  void stop();

 private:
  void keeperEnded();
  // Reaps the keeper once it has ended; answers its exit code.
  int reap();

  pid_t _keeper = 0;  // while running: ours until reaped, so no signal can reach a stranger
  int _lifeFd = -1;   // the keeper holds the other end: end of file once it has ended
  std::unique_ptr<QSocketNotifier> _notifier;
  std::function<void(int)> _finished;
};

}  // namespace localbackend
