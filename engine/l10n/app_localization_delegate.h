#pragma once
// The engine's localisation delegate, installed by the root view's localisation scope after
// the application's own: it loads the engine's texts for the active locale.
#include "engine/l10n/tessel_editor_localizations.h"

#include <QStringList>

class LocaleId;

class AppLocalizationDelegate {
public:
  static const AppLocalizationDelegate& instance();

  // The locale names that have an engine table, "en" first.
  QStringList supportedLocales() const;
  // True when a supported locale has the same canonical language code; script and region
  // play no part.
  bool isSupported(const LocaleId& locale) const;
  TesselEditorLocalizations load(const LocaleId& locale) const;
  bool shouldReload(const AppLocalizationDelegate& old) const { return false; }
};
