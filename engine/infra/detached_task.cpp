/*
 * Logs a detached task's failure before calling its handler, whose own exceptions stop here.
 */
#include "engine/infra/detached_task.h"

#include <stdexcept>

namespace detached_task_detail {

QString currentFailureText() {
  try {
    // Rethrows the exception being handled, so a call outside a catch block ends in
    // std::terminate.
    throw;
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown failure");
  }
}

void report(const QLoggingCategory &category, const QString &what, const QString &message,
            const DetachedFailure &onFailure) {
  qCWarning(category).noquote() << what << message;
  if (!onFailure) return;
  try {
    onFailure(message);
  } catch (...) {
    qCWarning(category).noquote() << what << "(failure handler failed too)";
  }
}

}  // namespace detached_task_detail
