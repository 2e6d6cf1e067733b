#pragma once
// Runs blocking work (files) on the global thread pool and awaits it; what the work throws is
// rethrown to the awaiting caller.
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

template <class T>
QCoro::Task<T> runInBackground(std::function<T()> work) {
  struct Outcome {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
  };
  auto promise = std::make_shared<QPromise<Outcome>>();
  QFuture<Outcome> future = promise->future();
  promise->start();
  QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
    Outcome outcome;
    try {
      if constexpr (std::is_void_v<T>) {
        work();
        outcome.value = true;
      } else {
        outcome.value = work();
      }
    } catch (...) {
      outcome.error = std::current_exception();
    }
    promise->addResult(std::move(outcome));
    promise->finish();
  });
  Outcome outcome = co_await std::move(future);
  if (outcome.error) std::rethrow_exception(outcome.error);
  if constexpr (!std::is_void_v<T>) co_return std::move(*outcome.value);
}
