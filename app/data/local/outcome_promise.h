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
#include <type_traits>
#include <utility>

template <class T>
struct Outcome {
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  std::exception_ptr error;
};

// Copies share one promise; only the first delivery counts, from whichever thread it comes.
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

  // Completes with the delivered value, or rethrows the delivered failure.
  QCoro::Task<T> result() const { return awaitOutcome(_state); }

 private:
  struct State {
    QPromise<Outcome<T>> promise;
    std::atomic<bool> delivered{false};
  };

  void deliver(Outcome<T> outcome) {
    if (_state->delivered.exchange(true)) return;
    _state->promise.addResult(std::move(outcome));
    _state->promise.finish();
  }

  // Holds the state, so the promise cannot end unfulfilled while someone waits for it.
  static QCoro::Task<T> awaitOutcome(std::shared_ptr<State> state) {
    QFuture<Outcome<T>> future = state->promise.future();
    Outcome<T> outcome = co_await std::move(future);
    if (outcome.error) std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>) co_return std::move(*outcome.value);
  }

  std::shared_ptr<State> _state;
};
