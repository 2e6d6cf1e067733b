#pragma once
// The bridge from work that ends elsewhere (on a worker thread, in another coroutine, at a timer)
// to the coroutine that awaits it: the work's value, or what it threw, is delivered once as an
// outcome, and the awaiting side gets the value or the failure rethrown.
//
// Failures travel as a value: an exception stored in the future itself would mark it cancelled,
// and a cancelled future may never report that it finished.
#include <QFuture>
#include <QPromise>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <type_traits>
#include <utility>

template <class T>
struct Outcome {
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  std::exception_ptr error;
};

// Copies share one promise; only the first delivery counts, from whichever thread it comes. The
// value goes to the one coroutine that awaits `result()`, by move.
template <class T>
class OutcomePromise {
 public:
  OutcomePromise() : _state(std::make_shared<State>()) { _state->promise.start(); }

  // Runs `work` here and delivers its value or its failure.
  template <class Work>
  void deliverFrom(Work &&work) {
    Outcome<T> outcome;
    try {
      if constexpr (std::is_void_v<T>) {
        std::forward<Work>(work)();
        outcome.value = true;
      } else {
        outcome.value.emplace(std::forward<Work>(work)());
      }
    } catch (...) {
      outcome.error = std::current_exception();
    }
    deliver(std::move(outcome));
  }
  void fail(std::exception_ptr error) { deliver(Outcome<T>{std::nullopt, std::move(error)}); }
  bool isDelivered() const { return _state->delivered; }

  // Completes with the delivered value, or rethrows the delivered failure. A second await of the
  // same promise fails with std::logic_error: the value went to the first.
  QCoro::Task<T> result() const { return awaitOutcome(_state); }

 private:
  // The future holds the outcome behind a pointer: awaiting a future copies its value on the
  // awaiting thread (a list of thousands of records, a note's whole content), and the future's own
  // copy would stay shared with the taker's.
  struct State {
    QPromise<std::shared_ptr<Outcome<T>>> promise;
    std::atomic<bool> delivered{false};
    std::atomic<bool> taken{false};
  };

  void deliver(Outcome<T> outcome) {
    if (_state->delivered.exchange(true)) return;
    _state->promise.addResult(std::make_shared<Outcome<T>>(std::move(outcome)));
    _state->promise.finish();
  }

  // Holds the state, so the promise cannot end unfulfilled while someone waits for it.
  static QCoro::Task<T> awaitOutcome(std::shared_ptr<State> state) {
    QFuture<std::shared_ptr<Outcome<T>>> future = state->promise.future();
    const std::shared_ptr<Outcome<T>> outcome = co_await std::move(future);
    if (state->taken.exchange(true)) throw std::logic_error("the outcome was taken by an earlier await");
    if (outcome->error) std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>) co_return std::move(*outcome->value);
  }

  std::shared_ptr<State> _state;
};
