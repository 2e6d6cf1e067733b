#pragma once
// What the root view hands to the screens before sign-in and to the home shell: the light/dark
// toggle, whether the chosen theme mode is dark, the language setter and the chosen language.
#include <functional>
#include <optional>

#include "engine/l10n/locale_id.h"

struct AppChrome {
  std::function<void()> onToggleTheme;
  // True exactly when the theme mode is dark (a system mode that happens to be dark is not).
  bool isDark = false;
  std::function<void(const std::optional<LocaleId> &)> onLocaleChanged;
  // None while the system language is followed.
  std::optional<LocaleId> locale;
};
