#pragma once
// Runs blocking work (files) on the global thread pool and awaits it; what the work throws is
// rethrown to the awaiting caller. Large values are let go there with `releaseInBackground`.
#include <QThreadPool>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

#include "app/data/local/outcome_promise.h"
#include "engine/infra/release_in_background.h"

template <class T>
QCoro::Task<T> runInBackground(std::function<T()> work) {
  OutcomePromise<T> outcome;
  QThreadPool::globalInstance()->start([outcome, work = std::move(work)]() mutable { outcome.deliverFrom(work); });
  return outcome.result();
}
