// The shortcut sheet opened from the main menu's help group as a person opens it, in English and
// in German: every key chip shows its whole text inside the key column, and a description that
// names a key names it as the chips beside it do.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>

#include "app/l10n/app_localizations.h"
#include "app/l10n/lookup_app_localizations.h"
#include "app/settings/app_settings.h"
#include "engine/l10n/locale_id.h"
#include "tests/app/shell/shell_on_screen.h"

namespace shortcut_sheet_window_test {

using shell_on_screen::ShellOnScreen;
using shell_on_screen::shownDialog;

class ShortcutSheet : public ::testing::TestWithParam<const char *> {};

TEST_P(ShortcutSheet, ShowsWholeChipsAndNamesKeysAsTheChipsDo) {
  const auto t = lookupAppLocalizations(LocaleId(QString::fromLatin1(GetParam())));
  AppWorld world;
  world.signIn();
  world.start();
  ShellOnScreen s(world);
  ASSERT_NE(s.shell, nullptr);
  world.app->settings()->setLocale(LocaleId(QString::fromLatin1(GetParam())));
  shell_on_screen::clickMainMenuPath(s.shell.get(), world.clock, {QStringLiteral("grp_help"), QStringLiteral("shortcuts")});
  QDialog *sheet = nullptr;
  // The menu hands over its choice a tick of the clock after it closed.
  ASSERT_TRUE(settleUntil(world.clock, 1, [&] {
    return (sheet = shownDialog([](QDialog &d) { return d.objectName() == QLatin1String("shortcutOverview"); }));
  }));
  s.frame();

  const QList<QLabel *> chips = sheet->findChildren<QLabel *>(QStringLiteral("keyCap"));
  ASSERT_GT(chips.size(), 20);
  bool gestureChip = false;
  for (QLabel *chip : chips) {
    const QRect room = chip->contentsRect();
    const QRect needed =
        QFontMetrics(chip->font()).boundingRect(QRect(0, 0, room.width(), 10000), Qt::TextWordWrap, chip->text());
    EXPECT_LE(needed.width(), room.width()) << chip->text().toStdString();
    EXPECT_LE(needed.height(), room.height()) << chip->text().toStdString();
    EXPECT_LE(chip->mapTo(chip->parentWidget(), QPoint(chip->width(), 0)).x(), chip->parentWidget()->width())
        << chip->text().toStdString();
    // No more lines than the column's width needs: "Strg+Umschalt+1…0" stays on one line.
    const int columnRoom = chip->parentWidget()->width() - (chip->width() - room.width());
    const QRect atColumn =
        QFontMetrics(chip->font()).boundingRect(QRect(0, 0, columnRoom, 10000), Qt::TextWordWrap, chip->text());
    EXPECT_LT(room.height(), atColumn.height() + QFontMetrics(chip->font()).lineSpacing())
        << chip->text().toStdString();
    gestureChip = gestureChip || chip->text().contains(t->actMiddleRight());
  }
  EXPECT_TRUE(gestureChip) << "the new-tab gesture's chip";

  // The chips name Shift as this language's keyboards do; so does every description.
  bool named = false;
  for (QLabel *label : sheet->findChildren<QLabel *>()) {
    if (label->objectName() == QLatin1String("keyCap")) continue;
    if (t->keyShift() != QLatin1String("Shift")) {
      EXPECT_FALSE(label->text().contains(QStringLiteral("Shift"))) << label->text().toStdString();
    }
    named = named || label->text().contains(t->keyShift());
  }
  EXPECT_TRUE(named) << "the next and previous tab row names the key";
  // Its Close button is a word, without the desktop's stock icon (drawn for the desktop's colours).
  auto *buttonBox = sheet->findChild<QDialogButtonBox *>();
  ASSERT_NE(buttonBox, nullptr);
  for (QAbstractButton *button : buttonBox->buttons()) {
    EXPECT_TRUE(button->icon().isNull()) << button->text().toStdString();
  }
  sheet->close();
}

INSTANTIATE_TEST_SUITE_P(HomeWindow, ShortcutSheet, ::testing::Values("en", "de"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

}  // namespace shortcut_sheet_window_test
