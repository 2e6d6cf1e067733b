/*
 * Keeps one locale name for the process; an empty optional means unset, and the first read then
 * stores the default.
 */
#include "engine/l10n/message_locale.h"

#include <optional>

namespace {
std::optional<QString>& slot() {
  static std::optional<QString> locale;
  return locale;
}
}  // namespace

QString currentMessageLocale() {
  auto& locale = slot();
  if (!locale) locale = QStringLiteral("en_US");
  return *locale;
}

void setCurrentMessageLocale(const QString& localeName) { slot() = localeName; }

void unsetCurrentMessageLocaleForTesting() { slot().reset(); }
