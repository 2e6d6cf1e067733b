#pragma once
// Runs a coroutine to its end inside a test, on this thread's event loop, and hands back its result
// or rethrows its failure. It waits for the network, a worker or the event loop, never for time.
#include <QEventLoop>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>

// (QCoro::waitFor never returns when the task throws.)
template <class T>
T await(QCoro::Task<T> &&task) {
  QEventLoop loop;
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  std::exception_ptr error;
  auto wrapper = [&]() -> QCoro::Task<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        value = true;
      } else {
        value = co_await std::move(task);
      }
    } catch (...) {
      error = std::current_exception();
    }
    loop.quit();
  };
  auto running = wrapper();
  if (!value && !error) loop.exec();
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<T>) return std::move(*value);
}
