#pragma once
// Remembers the result of an asynchronous load once it has succeeded, shares a load in progress
// between callers, and lets a failed load be tried again by the next caller.
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

#include "app/backend/shared_call.h"

template <typename T>
class GeslaagdeFuture {
 public:
  QCoro::Task<T> call(std::function<QCoro::Task<T>()> producer) {
    std::shared_ptr<SharedCall<T>> held = *_held;
    if (!held) {
      held = std::make_shared<SharedCall<T>>();
      *_held = held;
      // The holder may be gone when the load ends; the slot it shares outlives it.
      runShared<T>(held, std::move(producer), [slot = _held, held](bool ok) {
        if (!ok && *slot == held) slot->reset();
      });
    }
    return awaitShared(held);
  }

 private:
  std::shared_ptr<std::shared_ptr<SharedCall<T>>> _held = std::make_shared<std::shared_ptr<SharedCall<T>>>();
};
