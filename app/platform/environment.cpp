/*
 * Reads process variables; one set to nothing gives an empty string, not nullopt.
 */
#include "app/platform/environment.h"

#include <QtGlobal>

std::optional<QString> ProcessEnvironment::value(const QString &name) const {
  const QByteArray key = name.toLocal8Bit();
  if (!qEnvironmentVariableIsSet(key.constData())) return std::nullopt;
  return qEnvironmentVariable(key.constData());
}
