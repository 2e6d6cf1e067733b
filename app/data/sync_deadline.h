#pragma once
// A backend request that has not answered within a deadline counts as a network time-out, so that
// one hanging request cannot hold the sync cycle (and with it every later sync) forever. A request
// given up on is aborted when its abort handle is passed along, which frees its connection at
// once; otherwise it ends by its own transfer time-out, and its late answer is dropped.
#include <QObject>
#include <memory>
#include <qcoro/qcorotask.h>
#include <type_traits>

#include "app/backend/backend_errors.h"
#include "app/backend/http_call.h"
#include "app/data/local/outcome_promise.h"
#include "engine/infra/clock.h"

namespace sync_deadline {

template <class T>
QCoro::Task<> deliverWhenDone(QCoro::Task<T> task, OutcomePromise<T> outcome) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      outcome.deliverFrom([] {});
    } else {
      T value = co_await std::move(task);
      outcome.deliverFrom([&] { return std::move(value); });
    }
  } catch (...) {
    outcome.fail(std::current_exception());
  }
}

}  // namespace sync_deadline

// The result of `task`, or NetworkError(timedOut) when `ms` of the clock's time pass first; then
// `abort` (the handle of the request behind `task`, when given) is aborted.
template <class T>
QCoro::Task<T> within(Clock &clock, int ms, QCoro::Task<T> task, std::shared_ptr<RequestAbort> abort = nullptr) {
  OutcomePromise<T> outcome;
  auto runner = sync_deadline::deliverWhenDone<T>(std::move(task), outcome);
  std::unique_ptr<ClockTimer> timer;
  if (!outcome.isDelivered()) {
    timer = clock.createTimer();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &ClockTimer::timeout, [outcome, abort, ms]() mutable {
      if (outcome.isDelivered()) return;
      outcome.fail(std::make_exception_ptr(
          NetworkError(NetworkError::Kind::timedOut, QStringLiteral("no answer within %1 ms").arg(ms))));
      if (abort) abort->abort();
    });
    timer->start(ms);
  }
  auto result = outcome.result();
  if constexpr (std::is_void_v<T>) {
    co_await std::move(result);
  } else {
    co_return co_await std::move(result);
  }
}
