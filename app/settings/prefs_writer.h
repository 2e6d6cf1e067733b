#pragma once
// The one serial writer of the key-value store. Every write of the settings and of the window
// geometry is a step appended to one chain, so that writes reach the store in the order in which
// they were asked for. A step that fails is logged and dropped; the steps after it run normally.
#include <QObject>
#include <deque>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class KeyValueStore;
template <typename T>
class QPromise;

class PrefsWriter : public QObject {
  Q_OBJECT
 public:
  using Step = std::function<QCoro::Task<>(KeyValueStore &)>;
  using SyncStep = std::function<void(KeyValueStore &)>;

  explicit PrefsWriter(KeyValueStore &store, QObject *parent = nullptr);
  ~PrefsWriter() override;

  // Appends `step`; the task completes when the step has ended, successfully or not. A step
  // queued while the chain is idle starts at once.
  QCoro::Task<> run(Step step);
  // The same for a step that writes without waiting.
  QCoro::Task<> write(SyncStep step);
  // Completes when every step queued so far has ended.
  QCoro::Task<> whenIdle();
  bool isIdle() const { return !_draining && _queue.empty(); }

 private:
  struct Pending {
    Step step;
    std::shared_ptr<QPromise<void>> done;
  };
  QCoro::Task<> drain();

  KeyValueStore &_store;
  std::deque<Pending> _queue;
  bool _draining = false;
  std::shared_ptr<QPromise<void>> _last;
};
