#pragma once
// A backend request that has not answered within a deadline counts as a network time-out, so that
// one hanging request cannot hold the sync cycle (and with it every later sync) forever. A request
// given up on is aborted when its abort handle is passed along, which frees its connection at
// once; otherwise it ends by its own transfer time-out, and its late answer is dropped.
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <type_traits>

#include "app/backend/backend_errors.h"
#include "app/backend/http_call.h"
#include "engine/infra/clock.h"

namespace sync_deadline {

template <class T>
struct State {
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  std::exception_ptr error;
  bool settled = false;
  bool timedOut = false;
  QPromise<void> promise;

  void settle(bool byTimeout) {
    if (settled) return;
    settled = true;
    timedOut = byTimeout;
    promise.finish();
  }
};

template <class T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::shared_ptr<State<T>> state) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      state->value = true;
    } else {
      state->value.emplace(co_await std::move(task));
    }
  } catch (...) {
    state->error = std::current_exception();
  }
  state->settle(false);
}

}  // namespace sync_deadline

// The result of `task`, or NetworkError(timedOut) when `ms` of the clock's time pass first; then
// `abort` (the handle of the request behind `task`, when given) is aborted.
template <class T>
QCoro::Task<T> within(Clock &clock, int ms, QCoro::Task<T> task, std::shared_ptr<RequestAbort> abort = nullptr) {
  auto state = std::make_shared<sync_deadline::State<T>>();
  state->promise.start();
  QFuture<void> settled = state->promise.future();
  auto runner = sync_deadline::runInto<T>(std::move(task), state);
  if (!state->settled) {
    std::unique_ptr<ClockTimer> timer = clock.createTimer();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &ClockTimer::timeout, [state] { state->settle(true); });
    timer->start(ms);
    co_await settled;
  }
  if (state->timedOut) {
    if (abort) abort->abort();
    throw NetworkError(NetworkError::Kind::timedOut, QStringLiteral("no answer within %1 ms").arg(ms));
  }
  if (state->error) std::rethrow_exception(state->error);
  if constexpr (!std::is_void_v<T>) co_return T(*state->value);
}
