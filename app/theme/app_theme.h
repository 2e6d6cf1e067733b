#pragma once
// The application theme: a Material 3 colour scheme seeded from the chosen palette's accent, with
// the light variant's surfaces and text colours taken from the palette, and the shape and elevation
// rules that hold for every screen. The root view builds a light and a dark theme from the palette
// of the settings and lets the theme mode pick one.
#include <QRgb>
#include <utility>
#include <vector>

#include "app/theme/app_palette.h"

enum class Brightness { light, dark };

// The colour roles of a Material 3 scheme.
struct ColorScheme {
  QRgb primary = 0;
  QRgb onPrimary = 0;
  QRgb primaryContainer = 0;
  QRgb onPrimaryContainer = 0;
  QRgb secondary = 0;
  QRgb onSecondary = 0;
  QRgb secondaryContainer = 0;
  QRgb onSecondaryContainer = 0;
  QRgb tertiary = 0;
  QRgb onTertiary = 0;
  QRgb tertiaryContainer = 0;
  QRgb onTertiaryContainer = 0;
  QRgb error = 0;
  QRgb onError = 0;
  QRgb errorContainer = 0;
  QRgb onErrorContainer = 0;
  QRgb surface = 0;
  QRgb onSurface = 0;
  QRgb surfaceDim = 0;
  QRgb surfaceBright = 0;
  QRgb surfaceContainerLowest = 0;
  QRgb surfaceContainerLow = 0;
  QRgb surfaceContainer = 0;
  QRgb surfaceContainerHigh = 0;
  QRgb surfaceContainerHighest = 0;
  QRgb onSurfaceVariant = 0;
  QRgb outline = 0;
  QRgb outlineVariant = 0;
  QRgb shadow = 0;
  QRgb scrim = 0;
  QRgb inverseSurface = 0;
  QRgb onInverseSurface = 0;
  QRgb inversePrimary = 0;
  QRgb surfaceTint = 0;

  // Every role with its name, in declaration order: for fixtures and the style sheet.
  static const std::vector<std::pair<const char *, QRgb ColorScheme::*>> &roles();
  bool operator==(const ColorScheme &) const = default;
};

struct AppTheme {
  Brightness brightness = Brightness::light;
  ColorScheme scheme;
  QRgb scaffoldBackground = 0;  // the page background
  QRgb appBarBackground = 0;
  // Buttons and text fields: rounded rectangles without an outline of their own.
  int buttonRadius = 8;
  int fieldRadius = 8;
  // Top bars stay flat, also when content scrolls under them; no surface tint anywhere.
  int appBarElevation = 0;
};

// The theme of `palette` for `brightness`.
AppTheme buildAppTheme(Brightness brightness, AppPalette palette = AppPalette::kantoor);
// The palette's accent for the brightness: the dark accent for dark, the accent otherwise.
QRgb paletteAccent(AppPalette palette, Brightness brightness);
// The scheme generated from the palette's seed for the brightness, before the palette's overrides.
const ColorScheme &generatedScheme(AppPalette palette, Brightness brightness);
