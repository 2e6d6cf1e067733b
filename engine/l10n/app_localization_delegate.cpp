/*
 * Answers which locales the engine has texts for from the table registry, and hands loading on to
 * the localizations class.
 */
#include "engine/l10n/app_localization_delegate.h"

#include "engine/l10n/locale_id.h"
#include "engine/l10n/messages_all.h"

const AppLocalizationDelegate& AppLocalizationDelegate::instance() {
  static const AppLocalizationDelegate delegate;
  return delegate;
}

QStringList AppLocalizationDelegate::supportedLocales() const { return MessagesAll::localeNames(); }

bool AppLocalizationDelegate::isSupported(const LocaleId& locale) const {
  // Both sides are canonicalised, so a request for "iw" matches a table named "he" and the
  // reverse.
  const QString language = canonicalLanguageCode(locale.languageCode());
  for (const QString& name : MessagesAll::localeNames())
    if (canonicalLanguageCode(LocaleId::parse(name).languageCode()) == language) return true;
  return false;
}

TesselEditorLocalizations AppLocalizationDelegate::load(const LocaleId& locale) const {
  return TesselEditorLocalizations::load(locale);
}
