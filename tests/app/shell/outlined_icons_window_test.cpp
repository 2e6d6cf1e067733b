// Icons drawn from the outlined face: every icon name the app's code gives draws a glyph of the
// face it names, and the screens that show outlined icons draw them (the notes-column toggle while
// the list is hidden, the tips page's sections and tips), in the light and the dark theme.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QToolButton>

#include "app/theme/app_fonts.h"
#include "app/theme/material_icons.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/support/fixtures.h"
#include "tests/support/widget_inspector.h"

namespace outlined_icons_window_test {

using shell_on_screen::ShellOnScreen;
using widget_inspector::InspectedWidget;
using widget_inspector::WindowInspection;

// The icon names written in the app's code: those handed to the functions that draw an icon by
// name, and every name of the outlined face.
QSet<QString> iconNamesInTheCode() {
  static const QRegularExpression drawn(
      QStringLiteral(R"re(\b(?:materialIcon|materialIconPixmap|materialIconOf|paintBlockIcon|paintMaterialIcon|)re"
                     R"re(materialButton|footerEntry)\((?:[^;"]*?,\s*)?(?:QStringLiteral\(|QLatin1String\()?"([a-z0-9_]+)")re"));
  static const QRegularExpression outlined(QStringLiteral(R"re("([a-z0-9_]+_outlined)")re"));
  QSet<QString> names;
  const QString app = QDir(fixturePath(QStringLiteral("../../../app"))).absolutePath();
  QDirIterator files(app, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile file(files.next());
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QString code = QString::fromUtf8(file.readAll());
    for (const QRegularExpression *re : {&drawn, &outlined})
      for (auto m = re->globalMatch(code); m.hasNext();) names.insert(m.next().captured(1));
  }
  return names;
}

TEST(OutlinedIcons, EveryIconNameInTheCodeDrawsAGlyphOfTheFaceItNames) {
  ASSERT_EQ(ensureAppFonts(), QStringList());
  const QSet<QString> names = iconNamesInTheCode();
  int outlined = 0;
  for (const QString &name : names) outlined += name.endsWith(QLatin1String("_outlined"));
  // The code was read: the outlined names the screens ask for are there, and many filled ones.
  EXPECT_GE(outlined, 20);
  EXPECT_GE(names.size(), 80);
  QStringList blank;
  for (const QString &name : names)
    if (!hasMaterialIcon(name)) blank.append(name);
  blank.sort();
  EXPECT_EQ(blank, QStringList());
}

// Whether something is drawn on the widget: its ink is not its fill.
bool drawsAGlyph(const InspectedWidget &w) { return w.ink.rgb != w.fill.rgb; }

TEST(OutlinedIcons, TheNotesColumnToggleAndTheTipsDrawTheirOutlinedIconsInBothThemes) {
  theme_looks::PaletteKeeper keep;
  AppWorld world;
  world.signIn();
  world.start();
  ShellOnScreen s(world);
  ASSERT_NE(s.shell, nullptr);
  const NoteMeta note = await(s.controller().repo().createNote(std::nullopt, QStringLiteral("Diary")));
  await(s.controller().selectNote(note, false));
  s.frame();
  // The list hidden as a person hides it: the toggle is then the only way back.
  auto *toggle = s.shell->findChild<QToolButton *>(QStringLiteral("noteListToggle"));
  ASSERT_TRUE(toggle && toggle->isVisible());
  QTest::mouseClick(toggle, Qt::LeftButton);
  ASSERT_TRUE(settleUntil([&] { return !world.app->settings()->values().notesColumnVisible; }));

  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(world, look);
    s.frame();
    const WindowInspection home(s.shell->window());
    widget_inspector::saveInspection(s.shell->window(), QStringLiteral("outlined_toggle_") + look.name());
    const InspectedWidget *shown = home.named(QStringLiteral("noteListToggle"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->iconName, QStringLiteral("view_sidebar_outlined"));
    EXPECT_TRUE(drawsAGlyph(*shown)) << shown->fill.name().toStdString();
  }

  shell_on_screen::clickMainMenuPath(s.shell.get(), world.clock, {QStringLiteral("grp_help"), QStringLiteral("tips")});
  QWidget *tips = nullptr;
  ASSERT_TRUE(settleUntil(world.clock, 1, [&] {
    for (QWidget *w : s.shell->window()->findChildren<QWidget *>(QStringLiteral("tipsScreen")))
      if (w->isVisible()) tips = w;
    return tips != nullptr;
  }));
  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(world, look);
    s.frame();
    const WindowInspection page(tips);
    widget_inspector::saveInspection(tips, QStringLiteral("outlined_tips_") + look.name());
    // The icons in view (the page scrolls past the window's bottom).
    const auto icons = page.where([&](const InspectedWidget &w) {
      return w.iconName.endsWith(QLatin1String("_outlined")) && tips->rect().contains(w.geometry);
    });
    EXPECT_GE(icons.size(), 3u);
    for (const InspectedWidget *icon : icons) EXPECT_TRUE(drawsAGlyph(*icon)) << icon->iconName.toStdString();
  }
  // Nothing the window drew on the way was a name its face lacks.
  EXPECT_EQ(materialIconsDrawnBlank(), QStringList());
}

}  // namespace outlined_icons_window_test
