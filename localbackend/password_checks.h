#pragma once
// Checks passwords against their Argon2id hashes on a few threads of their own, so that the
// thread that answers every client never waits for one (a check takes tens of milliseconds). The
// queue is bounded; a check of the owner's own client (one that shows its device token) goes
// ahead of the others.
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QObject;

namespace localbackend {

class PasswordChecks {
 public:
  static constexpr int workers = 2;
  static constexpr int maxQueued = 64;

  PasswordChecks();
  ~PasswordChecks();
  PasswordChecks(const PasswordChecks &) = delete;
  PasswordChecks &operator=(const PasswordChecks &) = delete;

  // Queues a check; `done` runs later on the thread that made this object, with the outcome.
  // False (and `done` never runs) when the queue is full.
  bool check(const QString &password, const QString &hash, bool first, std::function<void(bool)> done);

 private:
  struct Job {
    QString password;
    QString hash;
    std::function<void(bool)> done;
  };
  void work();

  std::unique_ptr<QObject> _home;  // where outcomes are delivered; goes after the workers
  std::mutex _mutex;
  std::condition_variable _wake;
  std::deque<Job> _queue;
  bool _stopping = false;
  std::vector<std::thread> _threads;
};

}  // namespace localbackend
