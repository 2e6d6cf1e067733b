#include "app/data/humanize_error.h"

#include "app/backend/backend_errors.h"

QString humanizeError(const std::exception &error) {
  const auto *backend = dynamic_cast<const BackendError *>(&error);
  const bool ownMessage = dynamic_cast<const DataApiError *>(&error) || dynamic_cast<const StorageError *>(&error) ||
                          dynamic_cast<const AuthError *>(&error);
  if (backend && ownMessage) {
    const QString message = backend->message().trimmed();
    if (!message.isEmpty()) return message;
  }
  return QString::fromUtf8(error.what());
}

QString humanizeError(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception &e) {
    return humanizeError(e);
  } catch (...) {
  }
  return QStringLiteral("Unknown error");
}

QString errorText(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return QStringLiteral("onbekende fout");
}
