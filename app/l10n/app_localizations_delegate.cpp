/*
 * Answers which languages have a message table and builds one through the lookup functions; `load`
 * hands the caller a new table each time and throws wherever `isSupported` is false.
 */
#include "app/l10n/app_localizations_delegate.h"

#include "app/l10n/lookup_app_localizations.h"
#include "engine/l10n/locale_id.h"

const AppLocalizationsDelegate& AppLocalizations::delegate() {
  static const AppLocalizationsDelegate instance;
  return instance;
}

bool AppLocalizationsDelegate::isSupported(const LocaleId& locale) const {
  return appSupportedLanguages().contains(canonicalLanguageCode(locale.languageCode()));
}

std::unique_ptr<AppLocalizations> AppLocalizationsDelegate::load(const LocaleId& locale) const {
  return lookupAppLocalizations(locale);
}
