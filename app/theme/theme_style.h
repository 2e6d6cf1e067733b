#pragma once
// Puts an AppTheme on a window: the widget palette from the colour scheme and a style sheet with
// the shape rules (rounded buttons and fields, flat top bars, untinted cards, dialogs and menus).
#include <QPalette>
#include <QString>

#include "app/theme/app_theme.h"

class QWidget;

// The space above and below the text of a pop-up menu's entry.
inline constexpr int menuItemPaddingY = 8;

QPalette paletteFor(const AppTheme &theme);
QString styleSheetFor(const AppTheme &theme);
// Applies both to `window` and everything below it; the palette also to the application, whose
// own windows (dialogs, menus, pop-ups) do not inherit it from `window`.
void applyAppTheme(QWidget *window, const AppTheme &theme);
// The brightness the platform prefers now (light when it does not say).
Brightness platformBrightness();
// The colour scheme whose palette `palette` is (a widget's palette carries only some of the
// scheme's roles): the theme of the same primary, window and surface colours, else the default
// palette's scheme of the palette's brightness.
const ColorScheme &schemeOfPalette(const QPalette &palette);
