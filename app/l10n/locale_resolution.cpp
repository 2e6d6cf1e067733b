/*
 * Reduces the configured language, or else the system's list from `systemPreferredLocales`, to one
 * supported language, with English when no candidate matches or there is nothing to go by.
 */
#include "app/l10n/locale_resolution.h"

#include "app/l10n/lookup_app_localizations.h"

#include <QLocale>

LocaleId resolveAppLocale(const std::optional<LocaleId>& configured,
                          const std::optional<QList<LocaleId>>& systemPreferred) {
  const LocaleId english(QStringLiteral("en"));
  QList<LocaleId> candidates;
  if (configured)
    candidates = {*configured};
  else if (systemPreferred)
    candidates = *systemPreferred;
  else
    return english;
  for (const LocaleId& candidate : candidates) {
    const QString language = canonicalLanguageCode(candidate.languageCode());
    // Both sides are compared in canonical form, and the supported list's own code is returned, so
    // the candidates "ja", "pt_BR" give plain "pt".
    for (const QString& supported : appSupportedLanguages())
      if (canonicalLanguageCode(supported) == language) return LocaleId(supported);
  }
  return english;
}

std::optional<QList<LocaleId>> systemPreferredLocales() {
  const QStringList languages = QLocale::system().uiLanguages();
  if (languages.isEmpty()) return std::nullopt;
  QList<LocaleId> locales;
  for (const QString& language : languages) locales.append(LocaleId::parse(language));
  return locales;
}
