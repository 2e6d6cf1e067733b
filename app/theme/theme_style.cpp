#include "app/theme/theme_style.h"

#include <QApplication>
#include <QColor>
#include <QFileInfo>
#include <QSaveFile>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>

namespace detail_theme_style {

QString css(QRgb color) {
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(qRed(color))
      .arg(qGreen(color))
      .arg(qBlue(color))
      .arg(QString::number(qAlpha(color) / 255.0, 'f', 3));
}

double luminance(QRgb color) {
  auto channel = [](int v) {
    const double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(color)) + 0.7152 * channel(qGreen(color)) + 0.0722 * channel(qBlue(color));
}

double contrastRatio(QRgb a, QRgb b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `ink` as it is when it reads as body text on `background` (4.5:1), else moved towards `toward`
// in tenths until it does: the primary colour of some palettes is a shade too light for a button
// label on a dialog.
QRgb readableInk(QRgb ink, QRgb background, QRgb toward) {
  for (int tenth = 0; tenth <= 10; ++tenth) {
    const double t = tenth / 10.0;
    const QRgb mixed = qRgb(int(std::lround(qRed(ink) + (qRed(toward) - qRed(ink)) * t)),
                            int(std::lround(qGreen(ink) + (qGreen(toward) - qGreen(ink)) * t)),
                            int(std::lround(qBlue(ink) + (qBlue(toward) - qBlue(ink)) * t)));
    if (contrastRatio(mixed, background) >= 4.5) return mixed;
  }
  return toward;
}

// `ink` laid over `base` at `alpha`: the state layer a hovered button shows.
QRgb overlay(QRgb base, QRgb ink, double alpha) {
  auto mix = [alpha](int b, int i) { return int(std::lround(b + (i - b) * alpha)); };
  return qRgba(mix(qRed(base), qRed(ink)), mix(qGreen(base), qGreen(ink)), mix(qBlue(base), qBlue(ink)), qAlpha(base));
}

QRgb withAlpha(QRgb color, double alpha) {
  return (color & 0x00FFFFFF) | (QRgb(std::lround(alpha * 255)) << 24);
}

// The tick of a ticked box, drawn in `ink` (the theme's on-primary, so that it stands out from the
// primary fill in every theme). A style sheet takes a tick only as a file: the white one ships with
// the app; another colour is written once into a folder of the process's own, removed as it ends.
QString tickImage(QRgb ink) {
  const QString shipped = QStringLiteral(":/assets/theme/check.svg");
  if ((ink & 0xFFFFFF) == 0xFFFFFF) return shipped;
  static QTemporaryDir folder;
  if (!folder.isValid()) return shipped;
  const QString path = folder.filePath(QStringLiteral("check-%1.svg").arg(ink & 0xFFFFFF, 6, 16, QLatin1Char('0')));
  if (QFileInfo::exists(path)) return path;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return shipped;
  file.write(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"14\" height=\"14\" viewBox=\"0 0 16 16\">"
                            "<path d=\"M3.5 8.2l3 3.3 6-7\" fill=\"none\" stroke=\"%1\" stroke-width=\"2.2\" "
                            "stroke-linecap=\"round\" stroke-linejoin=\"round\"/></svg>")
                 .arg(QColor::fromRgb(ink).name())
                 .toUtf8());
  return file.commit() ? path : shipped;
}

// The looks of the button kinds (button_kind.h): filled in the primary colour, outlined, and text
// only; each also in the error colours. `ink` is the label of the quiet kinds.
QString buttonKindRules(const ColorScheme &s, QRgb ink) {
  const QString filled = QStringLiteral("QPushButton[buttonKind=\"filled\"]");
  const QString outlined = QStringLiteral("QPushButton[buttonKind=\"outlined\"]");
  const QString text = QStringLiteral("QPushButton[buttonKind=\"text\"]");
  const QString error = QStringLiteral("[errorColours=\"true\"]");
  QString rules;
  auto rule = [&rules](const QString &selector, const QString &body) {
    rules += selector + QStringLiteral(" { ") + body + QStringLiteral(" }\n");
  };
  auto box = [](QRgb fill, QRgb label) {
    return QStringLiteral("background: %1; color: %2;").arg(css(fill), css(label));
  };
  rule(filled, box(s.primary, s.onPrimary));
  rule(filled + QStringLiteral(":hover"),
       QStringLiteral("background: %1;").arg(css(overlay(s.primary, s.onPrimary, 0.08))));
  rule(filled + error, box(s.error, s.onError));
  rule(filled + error + QStringLiteral(":hover"),
       QStringLiteral("background: %1;").arg(css(overlay(s.error, s.onError, 0.08))));
  // The outline takes a pixel of the padding, so an outlined button is as large as the others.
  rule(outlined, QStringLiteral("background: transparent; color: %1; border: 1px solid %2; padding: 7px 15px;")
                     .arg(css(ink), css(s.outline)));
  rule(outlined + error, QStringLiteral("color: %1; border-color: %1;").arg(css(s.error)));
  rule(text, QStringLiteral("background: transparent; color: %1;").arg(css(ink)));
  rule(text + error, QStringLiteral("color: %1;").arg(css(s.error)));
  rule(outlined + QStringLiteral(":hover, ") + text + QStringLiteral(":hover"),
       QStringLiteral("background: %1;").arg(css(withAlpha(s.primary, 0.08))));
  rule(outlined + error + QStringLiteral(":hover, ") + text + error + QStringLiteral(":hover"),
       QStringLiteral("background: %1;").arg(css(withAlpha(s.error, 0.08))));
  // A disabled button keeps a readable label: the on-surface colour at 38 %, on a 12 % tint of it
  // where the kind has a box.
  const QRgb disabledLabel = withAlpha(s.onSurface, 0.38);
  const QRgb disabledFill = withAlpha(s.onSurface, 0.12);
  rule(QStringLiteral("QPushButton:disabled, ") + filled + QStringLiteral(":disabled, ") + filled + error +
           QStringLiteral(":disabled"),
       box(disabledFill, disabledLabel));
  rule(outlined + QStringLiteral(":disabled, ") + outlined + error + QStringLiteral(":disabled"),
       QStringLiteral("background: transparent; color: %1; border-color: %2;")
           .arg(css(disabledLabel), css(disabledFill)));
  rule(text + QStringLiteral(":disabled, ") + text + error + QStringLiteral(":disabled"),
       QStringLiteral("background: transparent; color: %1;").arg(css(disabledLabel)));
  return rules;
}

}  // namespace detail_theme_style

QPalette paletteFor(const AppTheme &theme) {
  const ColorScheme &s = theme.scheme;
  QPalette p;
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(group, QPalette::Window, QColor::fromRgba(theme.scaffoldBackground));
    p.setColor(group, QPalette::WindowText, QColor::fromRgba(s.onSurface));
    p.setColor(group, QPalette::Base, QColor::fromRgba(s.surface));
    p.setColor(group, QPalette::AlternateBase, QColor::fromRgba(s.surfaceContainerLow));
    p.setColor(group, QPalette::Text, QColor::fromRgba(s.onSurface));
    p.setColor(group, QPalette::PlaceholderText, QColor::fromRgba(s.onSurfaceVariant));
    p.setColor(group, QPalette::Button, QColor::fromRgba(s.surfaceContainerHigh));
    p.setColor(group, QPalette::ButtonText, QColor::fromRgba(s.onSurface));
    p.setColor(group, QPalette::Highlight, QColor::fromRgba(s.primary));
    p.setColor(group, QPalette::HighlightedText, QColor::fromRgba(s.onPrimary));
    p.setColor(group, QPalette::ToolTipBase, QColor::fromRgba(s.inverseSurface));
    p.setColor(group, QPalette::ToolTipText, QColor::fromRgba(s.onInverseSurface));
    p.setColor(group, QPalette::Link, QColor::fromRgba(s.primary));
    p.setColor(group, QPalette::Mid, QColor::fromRgba(s.outlineVariant));
    // Tracks and quiet borders (the password meter's track, a style preview's frame): left to
    // the desktop's light grey, they stood out as light bars on a dark window.
    p.setColor(group, QPalette::Midlight, QColor::fromRgba(s.surfaceContainerHighest));
    p.setColor(group, QPalette::Dark, QColor::fromRgba(s.outline));
    p.setColor(group, QPalette::Light, QColor::fromRgba(s.surfaceContainerLowest));
    p.setColor(group, QPalette::Shadow, QColor::fromRgba(s.shadow));
    // The widget palette has no error role: bright text carries the scheme's error colour.
    p.setColor(group, QPalette::BrightText, QColor::fromRgba(s.error));
  }
  QColor disabled = QColor::fromRgba(s.onSurface);
  disabled.setAlphaF(0.38f);
  p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
  p.setColor(QPalette::Disabled, QPalette::Text, disabled);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
  p.setColor(QPalette::Disabled, QPalette::Window, QColor::fromRgba(theme.scaffoldBackground));
  p.setColor(QPalette::Disabled, QPalette::Base, QColor::fromRgba(s.surface));
  p.setColor(QPalette::Disabled, QPalette::Button, QColor::fromRgba(s.surfaceContainerHigh));
  p.setColor(QPalette::Disabled, QPalette::Midlight, QColor::fromRgba(s.surfaceContainerHighest));
  return p;
}

QString styleSheetFor(const AppTheme &theme) {
  using detail_theme_style::buttonKindRules;
  using detail_theme_style::css;
  const ColorScheme &s = theme.scheme;
  const QString radius = QString::number(theme.buttonRadius);
  // Button labels sit on the dialog's surface (the same colour as a tonal button).
  const QRgb buttonInk = detail_theme_style::readableInk(s.primary, s.surfaceContainerHigh, s.onSurface);
  QString sheet;
  sheet += QStringLiteral("QPushButton { border: none; border-radius: %1px; padding: 8px 16px; background: %2; color: %3; }\n")
               .arg(radius, css(s.surfaceContainerHigh), css(buttonInk));
  sheet += QStringLiteral("QPushButton:hover { background: %1; }\n").arg(css(s.surfaceContainerHighest));
  // A flat button draws no box of its own: the row or field it makes up shows through (the sheet's
  // background above would otherwise win over the button's flat look).
  sheet += QStringLiteral("QPushButton:flat, QPushButton:flat:disabled { background: transparent; }\n");
  sheet += buttonKindRules(s, buttonInk);
  sheet += QStringLiteral("QLineEdit, QComboBox { border: 1px solid %1; border-radius: %2px; padding: 6px 10px; background: %3; color: %4; }\n")
               .arg(css(s.outline), QString::number(theme.fieldRadius), css(s.surface), css(s.onSurface));
  sheet += QStringLiteral("QLineEdit:focus, QComboBox:focus { border: 2px solid %1; }\n").arg(css(s.primary));
  // The arrow sits inside the rounded field, without a box of its own.
  sheet += QStringLiteral("QComboBox::drop-down { border: none; width: 24px; }\n");
  sheet += QStringLiteral("QComboBox::down-arrow { image: url(:/assets/theme/drop_down_arrow.svg); width: 20px; height: 20px; }\n");
  // The desktop style draws the box's edge a shade darker than the window: on a dark window it vanished.
  sheet += QStringLiteral("QCheckBox::indicator { width: 14px; height: 14px; border: 2px solid %1; border-radius: 3px; "
                          "background: transparent; }\n")
               .arg(css(s.outline));
  // A ticked box is filled and carries its tick in the on-primary colour: a style sheet that
  // draws the box draws no tick of its own.
  sheet += QStringLiteral("QCheckBox::indicator:checked { background: %1; border-color: %1; image: url(\"%2\"); }\n")
               .arg(css(s.primary), detail_theme_style::tickImage(s.onPrimary));
  // The desktop style's round choice had the same faint edge on a dark window: a ring in the
  // outline colour, and the chosen one a primary ring around a primary dot.
  sheet += QStringLiteral("QRadioButton::indicator { width: 14px; height: 14px; border: 2px solid %1; border-radius: 9px; "
                          "background: transparent; }\n")
               .arg(css(s.outline));
  sheet += QStringLiteral("QRadioButton::indicator:checked { border-color: %1; background: qradialgradient(cx: 0.5, cy: 0.5, "
                          "radius: 0.5, fx: 0.5, fy: 0.5, stop: 0 %1, stop: 0.55 %1, stop: 0.65 transparent, stop: 1 transparent); }\n")
               .arg(css(s.primary));
  sheet += QStringLiteral("QToolBar, QWidget#appTopBar { background: %1; border: none; }\n").arg(css(theme.appBarBackground));
  sheet += QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: 4px; padding: 4px 0; }\n")
               .arg(css(s.surfaceContainer), css(s.onSurface), css(s.outlineVariant));
  sheet += QStringLiteral("QMenu::item { padding: %1px 24px; } QMenu::item:selected { background: %2; }\n")
               .arg(QString::number(menuItemPaddingY), css(s.surfaceContainerHighest));
  // A dialog's text keeps the palette's colours: a style sheet colour would also make every muted
  // text of the dialog (the placeholder role) half of that colour instead of the muted one.
  sheet += QStringLiteral("QDialog { background: %1; }\n").arg(css(s.surfaceContainerHigh));
  // The desktop's stock icons on dialog buttons (a cross beside "Close") are drawn for its own
  // colours and vanish on a dark surface; the app's buttons are words only.
  // Actions stand in the order the screens give them, the confirming one last: a destructive
  // action, then the one that cancels, then the one that confirms (the toolkit's "Gnome" order;
  // this desktop's own puts the confirming one first).
  sheet += QStringLiteral("QDialogButtonBox { dialogbuttonbox-buttons-have-icons: 0; button-layout: 3; }\n");
  sheet += QStringLiteral("QToolTip { background: %1; color: %2; border: none; }\n")
               .arg(css(s.inverseSurface), css(s.onInverseSurface));
  return sheet;
}

namespace detail_theme_style {

// The desktop's own palette, remembered before the first theme replaces the application's.
const QPalette &platformPalette() {
  static const QPalette remembered = QApplication::palette();
  return remembered;
}

}  // namespace detail_theme_style

void applyAppTheme(QWidget *window, const AppTheme &theme) {
  if (!window) return;
  (void)detail_theme_style::platformPalette();
  // Without this the style sheet fixes every widget's palette as it found it when polished, and a
  // later theme never reaches views built before it.
  QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles);
  const QPalette palette = paletteFor(theme);
  // Dialogs, menus and pop-ups are windows of their own: they take the application's palette.
  QApplication::setPalette(palette);
  window->setPalette(palette);
  window->setStyleSheet(styleSheetFor(theme));
}

Brightness platformBrightness() {
  // The toolkit of this platform reports no colour scheme of its own; the window background of
  // the desktop's palette tells whether the desktop is dark.
  const QColor window = detail_theme_style::platformPalette().color(QPalette::Window);
  return window.lightness() < 128 ? Brightness::dark : Brightness::light;
}

const ColorScheme &schemeOfPalette(const QPalette &palette) {
  struct Known {
    QRgb primary, window, surface;
    ColorScheme scheme;
  };
  // Eight themes: built once.
  static const std::vector<Known> known = [] {
    std::vector<Known> all;
    for (const AppPalette appPalette : allAppPalettes)
      for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        const AppTheme theme = buildAppTheme(brightness, appPalette);
        all.push_back({theme.scheme.primary, theme.scaffoldBackground, theme.scheme.surface, theme.scheme});
      }
    return all;
  }();
  const QRgb primary = palette.color(QPalette::Active, QPalette::Highlight).rgba();
  const QRgb window = palette.color(QPalette::Active, QPalette::Window).rgba();
  const QRgb surface = palette.color(QPalette::Active, QPalette::Base).rgba();
  for (const Known &k : known)
    if (k.primary == primary && k.window == window && k.surface == surface) return k.scheme;
  const bool dark = palette.color(QPalette::Active, QPalette::Window).lightness() < 128;
  return known[dark ? 1 : 0].scheme;
}
