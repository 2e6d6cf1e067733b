#pragma once
// The language choice: which of the application's languages the views speak.
#include "engine/l10n/locale_id.h"

#include <QList>

#include <optional>

// `configured` is the language from the settings (none when the user follows the system);
// `systemPreferred` the operating system's preferred locales in its order (none when it gives
// no list). The first candidate whose canonical language is supported wins; a configured
// language that is not supported gives English without consulting the system. The result is
// always one of the seven languages, without region.
LocaleId resolveAppLocale(const std::optional<LocaleId>& configured,
                          const std::optional<QList<LocaleId>>& systemPreferred);

// The operating system's preferred locales, most preferred first.
std::optional<QList<LocaleId>> systemPreferredLocales();
