/*
 * Turns a caught error into text for a screen or a log. The two functions that take an exception
 * pointer share one helper, which rethrows the pointer to learn the error's type and passes it to
 * the text form that each of them wants.
 */
#include "app/data/humanize_error.h"

#include <exception>

#include "app/backend/backend_errors.h"

QString humanizeError(const std::exception &error) {
  const auto *backend = dynamic_cast<const BackendError *>(&error);
  const bool ownMessage = dynamic_cast<const DataApiError *>(&error) || dynamic_cast<const StorageError *>(&error) ||
                          dynamic_cast<const AuthError *>(&error);
  // A BackendError of another kind skips its own message and goes on to what().
  if (backend && ownMessage) {
    const QString message = backend->message().trimmed();
    if (!message.isEmpty()) return message;
  }
  return QString::fromUtf8(error.what());
}

namespace detail_humanize_error {
// `describe` of the error, or `otherwise` when there is none or it is not a std::exception.
template <class Describe>
QString describedOr(std::exception_ptr error, Describe describe, QString otherwise) {
  try {
    // Rethrowing a null pointer is undefined, so a null one passes by the handlers and reaches the
    // fallback below.
    if (error) std::rethrow_exception(error);
  } catch (const std::exception &e) {
    return describe(e);
  } catch (...) {
  }
  return otherwise;
}
}  // namespace detail_humanize_error

QString humanizeError(std::exception_ptr error) {
  return detail_humanize_error::describedOr(
      error, [](const std::exception &e) { return humanizeError(e); }, QStringLiteral("Unknown error"));
}

QString errorText(std::exception_ptr error) {
  return detail_humanize_error::describedOr(
      error, [](const std::exception &e) { return QString::fromUtf8(e.what()); }, QStringLiteral("onbekende fout"));
}
