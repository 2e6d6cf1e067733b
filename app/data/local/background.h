#pragma once
// Runs blocking work (files) on the global thread pool and awaits it; what the work throws is
// rethrown to the awaiting caller.
#include <QThreadPool>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

#include "app/data/local/outcome_promise.h"

template <class T>
QCoro::Task<T> runInBackground(std::function<T()> work) {
  OutcomePromise<T> outcome;
  QThreadPool::globalInstance()->start([outcome, work = std::move(work)]() mutable { outcome.deliverFrom(work); });
  return outcome.result();
}

// Lets `value` go on a worker: freeing a large value (a note's text, a JSON tree) takes frames.
template <class T>
void releaseInBackground(T value) {
  // The task is the only owner: a copy kept here would free the value on this thread whenever the
  // worker is done first.
  auto held = std::make_shared<T>(std::move(value));
  QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { held.reset(); });
}
