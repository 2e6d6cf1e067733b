#pragma once
// One asynchronous call whose result many callers wait for: callers that arrive while it runs
// share it instead of starting another. Used for the single refresh in flight and for memoised loads.
#include <QObject>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

class SharedCallSignal : public QObject {
  Q_OBJECT
 Q_SIGNALS:
  void finished();
};

template <typename T>
struct SharedCall {
  SharedCallSignal signal;
  bool done = false;
  std::optional<T> value;
  std::exception_ptr error;
};

// Waits for the call's end; its failure is rethrown to every waiter.
template <typename T>
QCoro::Task<T> awaitShared(std::shared_ptr<SharedCall<T>> call) {
  if (!call->done) co_await qCoro(&call->signal, &SharedCallSignal::finished);
  if (call->error) std::rethrow_exception(call->error);
  // A copy for each waiter: the coroutine promise would move from the shared value itself.
  co_return T(*call->value);
}

// Runs `producer` into `call`. `beforeNotify(ok)` runs after the result is known and before any
// waiter resumes, so that the owner can forget (or keep) the call first.
template <typename T>
QCoro::Task<> runShared(std::shared_ptr<SharedCall<T>> call, std::function<QCoro::Task<T>()> producer,
                        std::function<void(bool)> beforeNotify) {
  try {
    call->value = co_await producer();
  } catch (...) {
    call->error = std::current_exception();
  }
  call->done = true;
  if (beforeNotify) beforeNotify(!call->error);
  Q_EMIT call->signal.finished();
}
