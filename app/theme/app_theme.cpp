/*
 * Builds the application's colours from two constant tables: a small set of colours per palette,
 * and a full generated scheme per palette and brightness. A theme starts as a copy of the
 * generated scheme, after which palette colours replace some roles: many in light, just the
 * primary and the tint in dark. Both tables are indexed by the numeric value of the palette enum,
 * so their order has to follow its declaration.
 */
#include "app/theme/app_theme.h"

#include <array>

namespace detail_app_theme {

// The values are QRgb, with alpha in the top byte. In the dark theme only accentDark is used; the
// text, background and surface colours serve the light one.
struct Palette {
  QRgb accent, accentDark, text, textMuted, background, surfaceLow, surfaceMid, surfaceHigh, surfaceHighest;
};

// One row per palette in enum order: kantoor, rust, bank, warm. The columns follow the field order
// of Palette, so reordering either side changes colours without a compile error.
constexpr std::array<Palette, 4> palettes{{
    {0xFF4169E1, 0xFF7D9BF0, 0xFF101116, 0xFF303138, 0xFFFBFAF9, 0xFFF9F8F7, 0xFFF5F4F3, 0xFFF1F0EE, 0xFFECEBE9},
    {0xFF2FA063, 0xFF62C892, 0xFF10120D, 0xFF2E322A, 0xFFFAFDFB, 0xFFF3FBF6, 0xFFEDF8F1, 0xFFE6F5EB, 0xFFDCF1E4},
    {0xFFDB7A18, 0xFFF2A85A, 0xFF17100D, 0xFF382C27, 0xFFFEF8F3, 0xFFFDF4EC, 0xFFFAEDE0, 0xFFF7E6D5, 0xFFF2DBC4},
    {0xFFBE2E44, 0xFFE58090, 0xFF160F10, 0xFF372B2C, 0xFFFEFAFB, 0xFFFCF2F3, 0xFFF9EBEC, 0xFFF6E5E7, 0xFFF1DADD},
}};


const Palette &paletteOf(AppPalette palette) {
  const auto index = static_cast<size_t>(palette);
  // A value outside the enum falls back to the first row, kantoor, the same fallback the palette
  // names use.
  return palettes[index < palettes.size() ? index : 0];
}

}  // namespace detail_app_theme

// Pairs each role name with a pointer to its member, so a caller can walk a scheme and read
// scheme.*member without naming the fields. A role added to ColorScheme has to be added here by
// hand; nothing links the two lists.
const std::vector<std::pair<const char *, QRgb ColorScheme::*>> &ColorScheme::roles() {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid.
  static const std::vector<std::pair<const char *, QRgb ColorScheme::*>> list{
      {"primary", &ColorScheme::primary},
      {"onPrimary", &ColorScheme::onPrimary},
      {"primaryContainer", &ColorScheme::primaryContainer},
      {"onPrimaryContainer", &ColorScheme::onPrimaryContainer},
      {"secondary", &ColorScheme::secondary},
      {"onSecondary", &ColorScheme::onSecondary},
      {"secondaryContainer", &ColorScheme::secondaryContainer},
      {"onSecondaryContainer", &ColorScheme::onSecondaryContainer},
      {"tertiary", &ColorScheme::tertiary},
      {"onTertiary", &ColorScheme::onTertiary},
      {"tertiaryContainer", &ColorScheme::tertiaryContainer},
      {"onTertiaryContainer", &ColorScheme::onTertiaryContainer},
      {"error", &ColorScheme::error},
      {"onError", &ColorScheme::onError},
      {"errorContainer", &ColorScheme::errorContainer},
      {"onErrorContainer", &ColorScheme::onErrorContainer},
      {"surface", &ColorScheme::surface},
      {"onSurface", &ColorScheme::onSurface},
      {"surfaceDim", &ColorScheme::surfaceDim},
      {"surfaceBright", &ColorScheme::surfaceBright},
      {"surfaceContainerLowest", &ColorScheme::surfaceContainerLowest},
      {"surfaceContainerLow", &ColorScheme::surfaceContainerLow},
      {"surfaceContainer", &ColorScheme::surfaceContainer},
      {"surfaceContainerHigh", &ColorScheme::surfaceContainerHigh},
      {"surfaceContainerHighest", &ColorScheme::surfaceContainerHighest},
      {"onSurfaceVariant", &ColorScheme::onSurfaceVariant},
      {"outline", &ColorScheme::outline},
      {"outlineVariant", &ColorScheme::outlineVariant},
      {"shadow", &ColorScheme::shadow},
      {"scrim", &ColorScheme::scrim},
      {"inverseSurface", &ColorScheme::inverseSurface},
      {"onInverseSurface", &ColorScheme::onInverseSurface},
      {"inversePrimary", &ColorScheme::inversePrimary},
      {"surfaceTint", &ColorScheme::surfaceTint}};
  return list;
}

// Returns a reference into a shared constant table; a caller that wants to change roles has to
// copy the scheme first, as buildAppTheme does.
const ColorScheme &generatedScheme(AppPalette palette, Brightness brightness) {
  // Each entry fills the 34 fields of ColorScheme by position, in declaration order. A field
  // inserted in the middle would shift the values after it, and one added at the end would stay 0
  // until given a value here.
  static const std::array<ColorScheme, 8> schemes{{
  // kantoor, light
  {0xFF4C5C92, 0xFFFFFFFF, 0xFFDCE1FF, 0xFF344479, 0xFF595E72, 0xFFFFFFFF,
   0xFFDEE1F9, 0xFF414659, 0xFF755470, 0xFFFFFFFF, 0xFFFFD7F6, 0xFF5B3D57,
   0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF93000A, 0xFFFAF8FF, 0xFF1A1B21,
   0xFFDAD9E0, 0xFFFAF8FF, 0xFFFFFFFF, 0xFFF4F3FA, 0xFFEEEDF4, 0xFFE9E7EF,
   0xFFE3E1E9, 0xFF45464F, 0xFF767680, 0xFFC6C6D0, 0xFF000000, 0xFF000000,
   0xFF2F3036, 0xFFF1F0F7, 0xFFB6C4FF, 0xFF4C5C92},
  // kantoor, dark
  {0xFFB3C5FF, 0xFF192E60, 0xFF314578, 0xFFDAE1FF, 0xFFC1C6DD, 0xFF2A3042,
   0xFF414659, 0xFFDDE2F9, 0xFFE1BBDC, 0xFF422741, 0xFF5A3D58, 0xFFFFD6F9,
   0xFFFFB4AB, 0xFF690005, 0xFF93000A, 0xFFFFDAD6, 0xFF121318, 0xFFE3E2E9,
   0xFF121318, 0xFF38393F, 0xFF0D0E13, 0xFF1A1B21, 0xFF1E1F25, 0xFF292A2F,
   0xFF33343A, 0xFFC5C6D0, 0xFF8F909A, 0xFF45464F, 0xFF000000, 0xFF000000,
   0xFFE3E2E9, 0xFF2F3036, 0xFF4A5C92, 0xFFB3C5FF},
  // rust, light
  {0xFF2D6A45, 0xFFFFFFFF, 0xFFB0F1C2, 0xFF0F512F, 0xFF4F6354, 0xFFFFFFFF,
   0xFFD1E8D4, 0xFF384B3D, 0xFF3B6470, 0xFFFFFFFF, 0xFFBEEAF7, 0xFF214C57,
   0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF93000A, 0xFFF6FBF3, 0xFF181D19,
   0xFFD6DBD4, 0xFFF6FBF3, 0xFFFFFFFF, 0xFFF0F5EE, 0xFFEAEFE8, 0xFFE5EAE2,
   0xFFDFE4DD, 0xFF414942, 0xFF717971, 0xFFC0C9BF, 0xFF000000, 0xFF000000,
   0xFF2C322D, 0xFFEDF2EB, 0xFF95D5A8, 0xFF2D6A45},
  // rust, dark
  {0xFF91D5AC, 0xFF003921, 0xFF045233, 0xFFADF2C7, 0xFFB5CCBB, 0xFF213529,
   0xFF374B3E, 0xFFD0E8D6, 0xFFA4CDDC, 0xFF043542, 0xFF224C59, 0xFFBFE9F9,
   0xFFFFB4AB, 0xFF690005, 0xFF93000A, 0xFFFFDAD6, 0xFF0F1511, 0xFFDFE4DD,
   0xFF0F1511, 0xFF353B36, 0xFF0A0F0C, 0xFF171D19, 0xFF1B211D, 0xFF262B27,
   0xFF303632, 0xFFC0C9C0, 0xFF8A938B, 0xFF404942, 0xFF000000, 0xFF000000,
   0xFFDFE4DD, 0xFF2C322D, 0xFF276A49, 0xFF91D5AC},
  // bank, light
  {0xFF89511F, 0xFFFFFFFF, 0xFFFFDCC3, 0xFF6C3A08, 0xFF745944, 0xFFFFFFFF,
   0xFFFFDCC3, 0xFF5A422E, 0xFF5D6236, 0xFFFFFFFF, 0xFFE2E7B0, 0xFF454A21,
   0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF93000A, 0xFFFFF8F5, 0xFF221A14,
   0xFFE7D7CE, 0xFFFFF8F5, 0xFFFFFFFF, 0xFFFFF1E9, 0xFFFBEBE1, 0xFFF5E5DB,
   0xFFEFDFD6, 0xFF51443B, 0xFF847469, 0xFFD6C3B7, 0xFF000000, 0xFF000000,
   0xFF382F28, 0xFFFEEEE4, 0xFFFFB77F, 0xFF89511F},
  // bank, dark
  {0xFFFCB975, 0xFF4A2800, 0xFF693C00, 0xFFFFDCBE, 0xFFE1C1A4, 0xFF402C18,
   0xFF59422C, 0xFFFFDCBE, 0xFFC0CC9A, 0xFF2A3410, 0xFF404B24, 0xFFDCE8B4,
   0xFFFFB4AB, 0xFF690005, 0xFF93000A, 0xFFFFDAD6, 0xFF19120C, 0xFFEFE0D5,
   0xFF19120C, 0xFF403830, 0xFF130D07, 0xFF211A14, 0xFF261E18, 0xFF302822,
   0xFF3C332C, 0xFFD5C3B5, 0xFF9D8E81, 0xFF51453A, 0xFF000000, 0xFF000000,
   0xFFEFE0D5, 0xFF372F28, 0xFF855318, 0xFFFCB975},
  // warm, light
  {0xFF8F4A4E, 0xFFFFFFFF, 0xFFFFDADA, 0xFF723338, 0xFF765657, 0xFFFFFFFF,
   0xFFFFDADA, 0xFF5D3F40, 0xFF76592F, 0xFFFFFFFF, 0xFFFFDDB2, 0xFF5C421A,
   0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF93000A, 0xFFFFF8F7, 0xFF22191A,
   0xFFE7D6D6, 0xFFFFF8F7, 0xFFFFFFFF, 0xFFFFF0F0, 0xFFFCEAE9, 0xFFF6E4E4,
   0xFFF0DEDE, 0xFF524343, 0xFF857373, 0xFFD7C1C1, 0xFF000000, 0xFF000000,
   0xFF382E2E, 0xFFFFEDEC, 0xFFFFB3B6, 0xFF8F4A4E},
  // warm, dark
  {0xFFFFB2BC, 0xFF561D28, 0xFF72333E, 0xFFFFD9DD, 0xFFE5BDC1, 0xFF43292D,
   0xFF5C3F43, 0xFFFFD9DD, 0xFFEABF8F, 0xFF452B07, 0xFF5E411C, 0xFFFFDDB8,
   0xFFFFB4AB, 0xFF690005, 0xFF93000A, 0xFFFFDAD6, 0xFF1A1112, 0xFFF0DEDF,
   0xFF1A1112, 0xFF413738, 0xFF140C0D, 0xFF22191A, 0xFF261D1E, 0xFF312828,
   0xFF3D3233, 0xFFD7C1C3, 0xFF9F8C8E, 0xFF524345, 0xFF000000, 0xFF000000,
   0xFFF0DEDF, 0xFF382E2F, 0xFF8E4955, 0xFFFFB2BC},
  }};
  const auto index = static_cast<size_t>(palette);
  // The palettes take two entries each, light before dark. Bank is 2, so its dark scheme is entry
  // 2 * 2 + 1 = 5, and warm in light is entry 6. An unknown palette uses the kantoor pair.
  return schemes[(index < 4 ? index : 0) * 2 + (brightness == Brightness::dark ? 1 : 0)];
}

QRgb paletteAccent(AppPalette palette, Brightness brightness) {
  const detail_app_theme::Palette &p = detail_app_theme::paletteOf(palette);
  // This is the same colour that buildAppTheme stores as primary, so it can be had without
  // building a theme.
  return brightness == Brightness::dark ? p.accentDark : p.accent;
}

AppTheme buildAppTheme(Brightness brightness, AppPalette palette) {
  const detail_app_theme::Palette &p = detail_app_theme::paletteOf(palette);
  AppTheme theme;
  theme.brightness = brightness;
  // The copy matters: the reference below then changes this theme alone, not the shared table.
  theme.scheme = generatedScheme(palette, brightness);
  ColorScheme &s = theme.scheme;
  constexpr QRgb white = 0xFFFFFFFF;
  constexpr QRgb transparent = 0x00000000;
  if (brightness == Brightness::light) {
    // Roles not assigned in this branch keep their generated values, among them primaryContainer,
    // surfaceDim, surfaceBright and outline. The primary is therefore the palette's exact accent,
    // while its container is still the generated tone.
    s.primary = p.accent;
    s.onPrimary = white;
    s.onSurface = p.text;
    s.onSurfaceVariant = p.textMuted;
    // Surfaces step from pure white at the lowest levels to the palette's tinted tones at the
    // higher ones. For kantoor these run from 0xFFF9F8F7 at low to 0xFFECEBE9 at highest.
    s.surface = white;
    s.surfaceContainerLowest = white;
    s.surfaceContainerLow = p.surfaceLow;
    s.surfaceContainer = p.surfaceMid;
    s.surfaceContainerHigh = p.surfaceHigh;
    s.surfaceContainerHighest = p.surfaceHighest;
    s.surfaceTint = transparent;
    // The page gets the palette's own tint, so white surfaces and the white app bar stand out from
    // it.
    theme.scaffoldBackground = p.background;
    theme.appBarBackground = white;
  } else {
    // For rust this turns the generated 0xFF91D5AC into 0xFF62C892. onPrimary is left alone, so
    // the text on it is the generated dark 0xFF003921 and not white as in the light theme.
    s.primary = p.accentDark;
    s.surfaceTint = transparent;
    // Page and app bar share the generated surface here, so no colour edge separates them. For
    // kantoor both are 0xFF121318.
    theme.scaffoldBackground = s.surface;
    theme.appBarBackground = s.surface;
  }
  return theme;
}
