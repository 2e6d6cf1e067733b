#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include "app/theme/app_fonts.h"
#include "app/theme/app_theme.h"
#include "app/theme/button_kind.h"
#include "app/theme/material_icons.h"
#include "app/theme/theme_style.h"
#include <QPushButton>
#include <QWidget>
#include "engine/infra/json.h"
#include "tests/support/fixtures.h"

namespace app_theme_test {


QString hex(QRgb color) { return QStringLiteral("0x") + QString::number(color, 16).toUpper().rightJustified(8, QLatin1Char('0')); }

Json themeJson(const AppTheme &theme) {
  Json scheme = Json::object();
  for (const auto &[name, role] : ColorScheme::roles()) scheme[name] = hex(theme.scheme.*role).toStdString();
  return Json{{"scaffoldBackground", hex(theme.scaffoldBackground).toStdString()},
              {"appBarBackground", hex(theme.appBarBackground).toStdString()},
              {"scheme", scheme}};
}


TEST(AppTheme, EveryPaletteInLightAndDarkMatchesTheFixture) {
  QFile file(fixturePath(QStringLiteral("app_themes.json")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const Json fixture = Json::parse(file.readAll().toStdString());
  for (AppPalette palette : allAppPalettes) {
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
      const std::string key = appPaletteName(palette).toStdString() + (brightness == Brightness::light ? ".light" : ".dark");
      SCOPED_TRACE(key);
      EXPECT_EQ(themeJson(buildAppTheme(brightness, palette)), fixture.at(key));
    }
  }
}

TEST(AppTheme, DarkKeepsTheGeneratedSurfacesAndTakesOnlyThePrimaryFromThePalette) {
  for (AppPalette palette : allAppPalettes) {
    const AppTheme dark = buildAppTheme(Brightness::dark, palette);
    ColorScheme expected = generatedScheme(palette, Brightness::dark);
    expected.primary = paletteAccent(palette, Brightness::dark);
    expected.surfaceTint = 0;
    EXPECT_EQ(dark.scheme, expected);
    EXPECT_EQ(dark.scaffoldBackground, expected.surface);
  }
  EXPECT_EQ(buildAppTheme(Brightness::light).scheme, buildAppTheme(Brightness::light, AppPalette::kantoor).scheme);
  EXPECT_EQ(paletteAccent(AppPalette::warm, Brightness::light), 0xFFBE2E44u);
}

TEST(AppTheme, PackagedFacesAndEveryNamedIconAreThere) {
  EXPECT_EQ(ensureAppFonts(), QStringList());
  for (const char *name : {"error_outline", "refresh", "dashboard_customize", "translate", "light_mode", "dark_mode",
                           "language", "check", "description", "arrow_drop_down", "add", "expand_more",
                           "chevron_right", "drag_indicator"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(hasMaterialIcon(QString::fromLatin1(name)));
    const QImage image = materialIconPixmap(QString::fromLatin1(name), Qt::black, 24).toImage();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) inked += qAlpha(image.pixel(x, y)) > 128;
    EXPECT_GT(inked, 10);
  }
  EXPECT_FALSE(hasMaterialIcon(QStringLiteral("no_such_icon_here")));
}

// An icon asked for again is the icon asked for, whatever was asked for in between: each of its
// name, colour, size and pixel ratio shows in what is drawn.
TEST(AppTheme, AnIconAskedForAgainIsDrawnAsAskedWhateverCameBetween) {
  ensureAppFonts();
  struct Case {
    const char *name;
    QColor color;
    int size;
    qreal ratio;
  };
  const Case cases[] = {{"check", Qt::black, 18, 1.0},     {"check", Qt::red, 18, 1.0},  {"check", Qt::red, 24, 1.0},
                        {"check", Qt::red, 24, 2.0},        {"add", Qt::red, 24, 2.0},    {"add", QColor(255, 0, 0, 128), 24, 2.0}};
  const auto look = [](const Case &c) {
    const QPixmap pixmap = materialIconPixmap(QString::fromLatin1(c.name), c.color, c.size, c.ratio);
    return std::make_pair(pixmap.devicePixelRatio(), pixmap.toImage());
  };
  std::vector<std::pair<qreal, QImage>> first;
  for (const Case &c : cases) first.push_back(look(c));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(std::string(c.name) + " " + c.color.name(QColor::HexArgb).toStdString() + " " + std::to_string(c.size) +
                 " x" + std::to_string(c.ratio));
    const auto [ratio, image] = look(c);
    EXPECT_EQ(ratio, c.ratio);
    EXPECT_EQ(image.size(), QSize(c.size, c.size) * c.ratio);
    EXPECT_EQ(image, first[i].second);
    // Every case differs from the one before it in one thing, and it shows.
    if (i > 0) { EXPECT_NE(image, first[i - 1].second); }
    // The ink is the colour asked for.
    QRgb inked = 0;
    for (int y = 0; y < image.height() && !inked; ++y)
      for (int x = 0; x < image.width() && !inked; ++x)
        if (qAlpha(image.pixel(x, y)) == qAlpha(c.color.rgba())) inked = image.pixel(x, y);
    ASSERT_NE(inked, 0u);
    EXPECT_EQ(QColor::fromRgba(qUnpremultiply(inked)).rgb(), c.color.rgb());
    const QIcon icon = materialIcon(QString::fromLatin1(c.name), c.color, c.size);
    EXPECT_EQ(icon.pixmap(QSize(c.size, c.size), 1.0).toImage().convertToFormat(image.format()),
              look({c.name, c.color, c.size, 1.0}).second);
  }
}

// Every family a text run or a heading style may name (the format dialogs, the PDF) is set in its own
// face after start, in the four faces the PDF asks for, never in a silent stand-in.
TEST(AppTheme, TheFamiliesOfferedByNameResolveToThemselvesInFourFaces) {
  ensureAppFonts();
  for (const char *name : {"Inter", "Roboto", "Lato", "Lora", "Merriweather", "JetBrains Mono"}) {
    const QString family = QString::fromLatin1(name);
    SCOPED_TRACE(name);
    ASSERT_TRUE(QFontDatabase::families().contains(family));
    const QStringList styles = QFontDatabase::styles(family);
    for (const char *style : {"Regular", "Bold", "Italic", "Bold Italic"})
      EXPECT_TRUE(styles.contains(QString::fromLatin1(style))) << style << " in " << styles.join(QLatin1Char(',')).toStdString();
    for (const bool bold : {false, true})
      for (const bool italic : {false, true}) {
        QFont font(family);
        font.setBold(bold);
        font.setItalic(italic);
        const QFontInfo info(font);
        EXPECT_EQ(info.family(), family);
        EXPECT_EQ(info.bold(), bold);
        EXPECT_EQ(info.italic(), italic);
      }
  }
}

// The product name is drawn in its own face, in the two weights it uses (the animated logo's
// semi-bold, the still wordmark's medium), never in a look-alike the font database picks instead.
TEST(AppTheme, TheLogoIsSetInItsOwnFaceInBothItsWeights) {
  ensureAppFonts();
  const QString family = QString::fromLatin1(logoFontFamily);
  EXPECT_EQ(family.toStdString(), "Elms Sans");
  for (const QFont::Weight weight : {QFont::Medium, QFont::DemiBold}) {
    SCOPED_TRACE(static_cast<int>(weight));
    QFont font(family);
    font.setPixelSize(40);
    font.setWeight(weight);
    const QFontInfo info(font);
    EXPECT_EQ(info.family().toStdString(), family.toStdString());
    EXPECT_EQ(info.weight(), weight);
  }
}

}  // namespace app_theme_test

// A disabled button must look disabled and keep a readable label in both themes: its box is not the
// primary colour, and its label stands out from the box.
TEST(AppThemeStyle, DisabledButtonsLookDisabledWithAReadableLabel) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::dark ? "dark" : "light");
    const AppTheme theme = buildAppTheme(brightness);
    QWidget window;
    applyAppTheme(&window, theme);
    auto *button = new QPushButton(QStringLiteral("MMMMMMMM"), &window);
    setButtonKind(button, ButtonKind::filled);
    button->setEnabled(false);
    button->resize(160, 40);
    window.resize(200, 60);
    window.show();
    const QImage image = window.grab(button->geometry()).toImage();
    const QColor box = image.pixelColor(4, image.height() / 2);
    EXPECT_NE(box.rgb(), QColor::fromRgba(theme.scheme.primary).rgb());
    int farthest = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        farthest = std::max(farthest, std::abs(image.pixelColor(x, y).lightness() - box.lightness()));
    EXPECT_GT(farthest, 40);
  }
}
