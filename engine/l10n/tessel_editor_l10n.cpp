#include "engine/l10n/tessel_editor_l10n.h"

#include "engine/l10n/locale_id.h"
#include "engine/l10n/locale_names.h"
#include "engine/l10n/message_locale.h"
#include "engine/l10n/messages_all.h"

const TesselEditorL10n& TesselEditorL10n::current() {
  static const TesselEditorL10n instance;
  return instance;
}

namespace {

// The locale's name for the catalogue: canonical language code, then script and canonical
// region where present.
QString localeNameOf(const LocaleId& locale) {
  const QString language = canonicalLanguageCode(locale.languageCode());
  if (locale.countryCode().isEmpty() && locale.scriptCode().isEmpty()) return language;
  return LocaleId(language, locale.scriptCode(), canonicalCountryCode(locale.countryCode())).toString();
}

}  // namespace

TesselEditorLocalizations TesselEditorLocalizations::load(const LocaleId& locale) {
  const QString name = canonicalizedLocale(localeNameOf(locale));
  // Only "en" (and region forms of the other tables) find a table; the application's other
  // languages fall back to each getter's English default, which is intended.
  MessagesAll::initializeMessages(name);
  setCurrentMessageLocale(name);
  return TesselEditorLocalizations();
}
