#pragma once
// Picking a message table by language, without a localisation scope (the error fallback view
// can call it directly).
#include "app/l10n/app_localizations.h"

#include <QStringList>

#include <memory>
#include <stdexcept>

class LocaleId;

// Thrown for a language that has no table.
class UnsupportedLocaleError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The application's languages, in the order the language choice tries them.
const QStringList& appSupportedLanguages();

// A new table for the canonical language code of `locale` ("de" -> AppLocalizationsDe, ...);
// script and region are ignored. Throws UnsupportedLocaleError for any other language.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const LocaleId& locale);
