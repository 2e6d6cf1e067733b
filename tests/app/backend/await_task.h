#pragma once
// Runs a coroutine to its end inside a test and hands back its result or rethrows its failure.
// It waits for the network or the event loop, never for time to pass.
#include <QTest>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

namespace await_detail {

template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::optional<T> *result, std::exception_ptr *error, bool *done) {
  try {
    *result = co_await task;
  } catch (...) {
    *error = std::current_exception();
  }
  *done = true;
}

inline QCoro::Task<> driveVoid(QCoro::Task<> task, std::exception_ptr *error, bool *done) {
  try {
    co_await task;
  } catch (...) {
    *error = std::current_exception();
  }
  *done = true;
}

}  // namespace await_detail

template <typename T>
T await(QCoro::Task<T> task) {
  std::optional<T> result;
  std::exception_ptr error;
  bool done = false;
  auto runner = await_detail::drive<T>(std::move(task), &result, &error, &done);
  if (!QTest::qWaitFor([&] { return done; }, 60000)) throw std::runtime_error("task never finished");
  if (error) std::rethrow_exception(error);
  return std::move(*result);
}

inline void await(QCoro::Task<> task) {
  std::exception_ptr error;
  bool done = false;
  auto runner = await_detail::driveVoid(std::move(task), &error, &done);
  if (!QTest::qWaitFor([&] { return done; }, 60000)) throw std::runtime_error("task never finished");
  if (error) std::rethrow_exception(error);
}
