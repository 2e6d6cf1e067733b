#pragma once
// Starting a coroutine that nobody awaits. A failure inside such a task would stay in its promise
// and vanish; `runDetached` awaits it, logs the failure as a warning under `what` on `category`,
// and hands it to `onFailure` when a person is waiting for the result.
#include <QLoggingCategory>
#include <QString>
#include <exception>
#include <functional>
#include <utility>

#include <qcoro/qcorotask.h>

using DetachedFailure = std::function<void(const QString &message)>;

namespace detached_task_detail {
// The text of the exception being handled ("unknown failure" for a non-standard one).
QString currentFailureText();
void report(const QLoggingCategory &category, const QString &what, const QString &message,
            const DetachedFailure &onFailure);
}  // namespace detached_task_detail

template <typename T>
void runDetached(QCoro::Task<T> task, const QLoggingCategory &category, QString what,
                 DetachedFailure onFailure = {}) {
  // The runner catches everything, so its own (dropped) task never holds a failure.
  auto runner = [](QCoro::Task<T> task, const QLoggingCategory &category, QString what,
                   DetachedFailure onFailure) -> QCoro::Task<> {
    try {
      co_await std::move(task);
    } catch (...) {
      detached_task_detail::report(category, what, detached_task_detail::currentFailureText(), onFailure);
    }
  };
  runner(std::move(task), category, std::move(what), std::move(onFailure));
}
