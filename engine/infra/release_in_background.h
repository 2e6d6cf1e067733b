#pragma once
// Freeing a large value (a note's text, a JSON tree, a long note's blocks) takes frames: it is
// let go on a worker instead of the thread that held it.
#include <QThreadPool>
#include <memory>

// Lets `value` go on a worker.
template <class T>
void releaseInBackground(T value) {
  // The task is the only owner: a copy kept here would free the value on this thread whenever the
  // worker is done first.
  auto held = std::make_shared<T>(std::move(value));
  QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { held.reset(); });
}
