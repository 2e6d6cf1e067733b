#pragma once
// The application's localisation delegate, first of the localisation scope's delegates; one
// constant instance, `AppLocalizations::delegate()`.
#include <memory>

class AppLocalizations;
class LocaleId;

class AppLocalizationsDelegate {
public:
  // True exactly when the canonical language code is one of the seven.
  bool isSupported(const LocaleId& locale) const;
  // The table for `locale`, usable at once.
  std::unique_ptr<AppLocalizations> load(const LocaleId& locale) const;
  bool shouldReload(const AppLocalizationsDelegate& old) const { return false; }
};
