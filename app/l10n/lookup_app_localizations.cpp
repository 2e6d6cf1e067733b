/*
 * Keeps the list of languages and maps a canonical language code to its table class. The list and
 * the chain of comparisons must name the same languages: the delegate's `isSupported` reads only
 * the list, so a code added there alone would pass that check and then throw here.
 */
#include "app/l10n/lookup_app_localizations.h"

#include "engine/l10n/locale_id.h"

const QStringList& appSupportedLanguages() {
  // Built on the first call and shared by every later one, so callers may keep the reference.
  static const QStringList languages = {u"de"_qs, u"en"_qs, u"es"_qs, u"fr"_qs,
                                        u"it"_qs, u"nl"_qs, u"pt"_qs};
  return languages;
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const LocaleId& locale) {
  const QString language = canonicalLanguageCode(locale.languageCode());
  if (language == u"de") return std::make_unique<AppLocalizationsDe>();
  if (language == u"en") return std::make_unique<AppLocalizationsEn>();
  if (language == u"es") return std::make_unique<AppLocalizationsEs>();
  if (language == u"fr") return std::make_unique<AppLocalizationsFr>();
  if (language == u"it") return std::make_unique<AppLocalizationsIt>();
  if (language == u"nl") return std::make_unique<AppLocalizationsNl>();
  if (language == u"pt") return std::make_unique<AppLocalizationsPt>();
  throw UnsupportedLocaleError(
      "AppLocalizations.delegate failed to load unsupported locale \"" +
      locale.toString().toStdString() +
      "\". This is a fault in the generation of the message tables; please report it with a "
      "reproducible sample and the configuration of the message table generator.");
}
