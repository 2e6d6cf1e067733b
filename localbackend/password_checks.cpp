/*
 * Runs password checks on worker threads that share one queue under `_mutex`. `check` adds a job
 * and wakes a worker; `work` takes it, verifies it and posts the outcome to `_home`, whose thread
 * needs a running event loop to deliver it.
 */
#include "localbackend/password_checks.h"

#include <QObject>

#include "localbackend/password_hasher.h"

namespace localbackend {

PasswordChecks::PasswordChecks() : _home(std::make_unique<QObject>()) {
  for (int i = 0; i < workers; ++i) _threads.emplace_back([this] { work(); });
}

PasswordChecks::~PasswordChecks() {
  {
    // Jobs still queued are dropped and their `done` does not run; a check already running is
    // waited for, because its worker still posts to `_home`.
    const std::lock_guard lock(_mutex);
    _stopping = true;
    _queue.clear();
  }
  _wake.notify_all();
  for (std::thread &thread : _threads) thread.join();
  // Outcomes posted but not yet delivered go with their object.
  _home.reset();
}

bool PasswordChecks::check(const QString &password, const QString &hash, bool first, std::function<void(bool)> done) {
  {
    const std::lock_guard lock(_mutex);
    if (int(_queue.size()) >= maxQueued) return false;
    Job job{password, hash, std::move(done)};
    // Among several `first` jobs the latest goes ahead.
    if (first) _queue.push_front(std::move(job));
    else _queue.push_back(std::move(job));
  }
  _wake.notify_one();
  return true;
}

void PasswordChecks::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(_mutex);
      _wake.wait(lock, [this] { return _stopping || !_queue.empty(); });
      if (_stopping) return;
      job = std::move(_queue.front());
      _queue.pop_front();
    }
    // Runs without the lock, so the other worker and `check` are not held up.
    const bool verified = verifyPassword(job.password, job.hash);
    QMetaObject::invokeMethod(_home.get(), [done = std::move(job.done), verified] { done(verified); }, Qt::QueuedConnection);
  }
}

}  // namespace localbackend
