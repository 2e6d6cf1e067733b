/*
 * Builds the shell's small widgets and text helpers directly, feeds them progress reports, tab
 * lists, palettes and hand-made key and pointer events, and compares what they show or report with
 * fixed expectations. Most tests go through a table of cases and name the case in the failure
 * text. Callbacks write into local lists, so a test can check both what was reported and that
 * nothing else was. Animations, hover and drags are driven by sent events and set times instead of
 * waiting, while queued layout work is flushed with processEvents before sizes or modes are read.
 * The last test covers process-wide style settings, where the order in which links are made and
 * dropped is what matters.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEnterEvent>
#include <QVariantAnimation>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QMenu>
#include <QToolButton>
#include <QTest>
#include <functional>
#include <memory>

#include "app/data/sync_voortgang.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/lookup_app_localizations.h"
#include "app/shell/numpad_navigation.h"
#include "app/shell/shell_indicators.h"
#include "app/shell/shortcut_overview.h"
#include "app/shell/tab_bar_strip.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_style.h"
#include "app/widgets/section_splitter.h"
#include "app/widgets/busy_ring.h"

namespace shell_views_rules_test {

// The caller owns the returned texts. Expected strings are mostly taken from such an object
// instead of being spelled out, so rewording a translation does not break the rules tested here.
std::unique_ptr<AppLocalizations> english() { return lookupAppLocalizations(LocaleId(QStringLiteral("en"))); }

TEST(SyncIndicators, overlayAndPhaseFollowTheProgress) {
  const auto t = english();
  struct Case {
    SyncVoortgang progress;
    SyncOverlayKind overlay;
    QString phase;
  };
  // The backlog overlay starts at a total of 25: 24 still shows nothing. A true fourth argument
  // gives the first-fill overlay even for a total of 2 or an unknown one, but the resting phase
  // outranks it, so 5 of 500 with the flag set shows no overlay and no text. Fetching without a
  // total uses the text without counts, and so does sending, although it has a total of 2.
  const Case cases[] = {
      {SyncVoortgang::report(SyncFase::ophalen, 3, 24), SyncOverlayKind::none, t->syncFetchingCount(3, 24)},
      {SyncVoortgang::report(SyncFase::ophalen, 3, 25), SyncOverlayKind::backlog, t->syncFetchingCount(3, 25)},
      {SyncVoortgang::report(SyncFase::ophalen, 0, std::nullopt, true), SyncOverlayKind::firstFill, t->syncFetching()},
      {SyncVoortgang::report(SyncFase::versturen, 0, 2, true), SyncOverlayKind::firstFill, t->syncSending()},
      {SyncVoortgang::report(SyncFase::rust, 5, 500, true), SyncOverlayKind::none, QString()},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(syncOverlayFor(c.progress), c.overlay) << c.phase.toStdString();
    EXPECT_EQ(syncPhaseText(*t, c.progress), c.phase);
  }
}

// Only the modifier words are swapped; the plus signs, digits, arrows and spaces between them
// stay, so Ctrl+Shift+1 keeps both of its plus signs on the Mac.
TEST(ShortcutOverview, modifierWordsBecomeMacSymbolsExceptInRowsShownAsWritten) {
  EXPECT_EQ(macKeys(QStringLiteral("Ctrl+Shift+1\u20260")), QStringLiteral("\u2318+\u21E7+1\u20260"));
  EXPECT_EQ(macKeys(QStringLiteral("Alt+\u2191 / \u2193")), QStringLiteral("\u2325+\u2191 / \u2193"));
  const auto t = english();
  const QList<ShortcutGroup> groups = shortcutOverviewGroups(*t);
  // Stops the test here when the number of groups is wrong, because groups 2 and 3 are read by
  // index below.
  ASSERT_EQ(groups.size(), 4);
  EXPECT_EQ(groups[2].rows.last().keys, QStringLiteral("Esc"));
  QStringList markdown;
  // The keys of the fourth group are compared as one list, so a row that is added, dropped or
  // moved fails too, not just one that is altered.
  for (const ShortcutRow &r : groups[3].rows) markdown.append(r.keys);
  EXPECT_EQ(markdown, QStringList({QStringLiteral("# \u2026 ######"), QStringLiteral("-  \u00B7  1."),
                                   QStringLiteral("[]  \u00B7  [x]"), QStringLiteral("[x]"),
                                   QStringLiteral("[\u2026](url)"), QStringLiteral("--")}));
}

// The key caps lie on the highest surface-container colour, a tone above the buttons' high one.
TEST(ShortcutOverview, keyCapsLieOnTheHighestSurfaceContainerColour) {
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    QWidget window;
    applyAppTheme(&window, buildAppTheme(brightness));
    window.show();
    const auto t = english();
    // The call hands back no dialog to this test, so the dialog is looked up among the top-level
    // widgets by its object name. Asking for a visible one keeps a hidden dialog of the same name
    // from being picked.
    showShortcutOverview(&window, *t);
    QDialog *dialog = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
      if (top->objectName() == QLatin1String("shortcutOverview") && top->isVisible()) dialog = qobject_cast<QDialog *>(top);
    ASSERT_NE(dialog, nullptr);
    QLabel *cap = nullptr;
    // A key cap is recognised by its monospaced family alone; the first such label stands for the
    // others.
    for (QLabel *label : dialog->findChildren<QLabel *>())
      if (!cap && label->font().family() == QLatin1String("JetBrains Mono")) cap = label;
    ASSERT_NE(cap, nullptr);
    const QImage shot = cap->grab().toImage();
    // Guards the next check: if both roles had the same colour, a cap painted in the button colour
    // would pass as well.
    EXPECT_NE(window.palette().color(QPalette::Midlight), window.palette().color(QPalette::Button));
    // Samples 4 px from the left edge at half height, to hit the cap's fill beside the text and
    // not a letter.
    EXPECT_EQ(QColor(shot.pixel(4, shot.height() / 2)), window.palette().color(QPalette::Midlight));
    // Removed before the next brightness is tried, so that the search by name can only find the
    // dialog of its own round.
    delete dialog;
  }
}

// Away from the Mac the overview names the keys as this keyboard does, and the find-and-replace
// row shows the key the editor really binds.
TEST(ShortcutOverview, keysAreNamedAsThisPlatformNamesThem) {
  const auto t = english();
  const QList<ShortcutGroup> groups = shortcutOverviewGroups(*t);
  ASSERT_EQ(groups.size(), 4);
  // Finds a row by its translated description, since the position of a row may change. An absent
  // row gives a readable marker that matches neither expected column, so the failure shows what is
  // wrong.
  auto keysOf = [&](const QString &description) {
    for (const ShortcutGroup &g : groups)
      for (const ShortcutRow &r : g.rows)
        if (r.description == description) return r.keys;
    return QStringLiteral("(missing)");
  };
  // Four of the rows differ only in how the same keys are written. Find and replace differs in the
  // key itself: F with two modifiers on the Mac, H with Ctrl elsewhere, so translating the Mac
  // text would not give the right answer.
  const struct {
    QString description;
    QString mac;
    QString elsewhere;
  } cases[] = {
      {t->shGoToTab(), QStringLiteral("\u2318+\u21E7+1\u20260"), QStringLiteral("Ctrl+Shift+1\u20260")},
      {t->shRangeSelect(), QStringLiteral("\u21E7+click"), QStringLiteral("Shift+click")},
      {t->shMoveLine(), QStringLiteral("\u2325+\u2191 / \u2193"), QStringLiteral("Alt+\u2191 / \u2193")},
      {t->findReplace(), QStringLiteral("\u2325\u2318F"), QStringLiteral("Ctrl+H")},
      {t->lockAppNow(), QStringLiteral("\u2318+\u21E7+L"), QStringLiteral("Ctrl+Shift+L")},
  };
  // The platform is fixed when the test is built, so one run checks one of the two columns.
  for (const auto &c : cases) {
#ifdef Q_OS_APPLE
    EXPECT_EQ(keysOf(c.description), c.mac);
#else
    EXPECT_EQ(keysOf(c.description), c.elsewhere);
#endif
  }
  // Stands outside the platform switch, so it must hold on both sides: cmd in a binding is read as
  // Ctrl, and the lower-case parts come out capitalised, also on the Mac.
  EXPECT_EQ(keyTextOfBinding(QStringLiteral("cmd+alt+f")), QStringLiteral("Ctrl+Alt+F"));
}

// Away from the Mac the keys carry the names the keyboards of the window's language print on them.
TEST(ShortcutOverview, keyNamesFollowTheLanguage) {
#ifndef Q_OS_APPLE
  // The table below keeps plain pointers to these two objects, so they have to outlive it.
  const auto german = lookupAppLocalizations(LocaleId(QStringLiteral("de")));
  const auto french = lookupAppLocalizations(LocaleId(QStringLiteral("fr")));
  // Each key word is translated on its own. German changes Ctrl, Shift and Enter but leaves Alt;
  // French changes Shift and leaves Ctrl. Arrows, digits and an action word that is already German
  // pass through unchanged.
  const struct {
    const AppLocalizations *t;
    QString keys;
    QString shown;
  } cases[] = {
      {german.get(), QStringLiteral("Ctrl+Shift+1\u20260"), QStringLiteral("Strg+Umschalt+1\u20260")},
      {german.get(), QStringLiteral("Ctrl+Enter"), QStringLiteral("Strg+Eingabe")},
      {german.get(), QStringLiteral("Alt+\u2191 / \u2193"), QStringLiteral("Alt+\u2191 / \u2193")},
      {german.get(), QStringLiteral("Shift+Klicken"), QStringLiteral("Umschalt+Klicken")},
      {french.get(), QStringLiteral("Ctrl+Shift+F"), QStringLiteral("Ctrl+Maj+F")},
  };
  for (const auto &c : cases) EXPECT_EQ(platformKeys(*c.t, c.keys), c.shown) << c.keys.toStdString();
  // Stays false when no row carries the description, so a missing row fails in the same way as a
  // wrong key.
  bool found = false;
  for (const ShortcutGroup &g : shortcutOverviewGroups(*german))
    for (const ShortcutRow &r : g.rows)
      if (r.description == german->findReplace()) found = r.keys == QStringLiteral("Strg+H");
  EXPECT_TRUE(found) << "the find-and-replace key in German";
#endif
}

TEST(TabBarStripView, dropsReorderWithTheTargetAdjustedAndTheLayoutFollowsTheWidth) {
  QList<std::pair<int, int>> moves;
  TabBarStripCallbacks callbacks;
  callbacks.onReorder = [&](int from, int to) { moves.append({from, to}); };
  TabBarStrip strip(callbacks);
  // Of the 760 px, 40 are not available to the tabs. The remaining 720 hold ten tabs of 72
  // exactly, the tightest single row for this list.
  strip.resize(720 + 40, 40);
  strip.show();
  QList<TabStripItem> tabs;
  for (int i = 0; i < 10; ++i) tabs.append({QStringLiteral("n%1").arg(i), QString(), false, i == 2});
  strip.setTabs(tabs, QStringLiteral("n0"));
  EXPECT_EQ(strip.mode(), shell_layout::TabStripMode::singleRow);
  EXPECT_EQ(strip.tabWidth(), 72);
  EXPECT_EQ(strip.tabWidgets().size(), 10);
  // Leaves 150 px: two tabs of 72 in a row, four in two rows, far fewer than ten, so the strip has
  // to fall back to the drop-down.
  strip.resize(150 + 40, 40);
  QCoreApplication::processEvents();
  EXPECT_EQ(strip.mode(), shell_layout::TabStripMode::dropdown);
  // The target is a gap counted with the dragged tab still in place. Taking tab 0 out moves the
  // later ones down by one, so gap 3 becomes index 2 and (0, 2) is reported. Dropping tab 1 on gap
  // 1 leaves the order as it was and must report nothing, which is why one move is expected after
  // two drops.
  strip.dropTab(0, 3);
  strip.dropTab(1, 1);
  EXPECT_EQ(moves, (QList<std::pair<int, int>>{{0, 2}}));
}

// Tabs that no longer fit in two rows are offered by one button: its label (cut off where it does
// not fit) followed by a drop-down arrow, and a list of every tab in rows 48 high, each title cut off
// with an ellipsis.
TEST(TabBarStripView, theDropDownShowsItsLabelThenItsArrowAndListsTheTabsInRowsOf48) {
  TabBarStripCallbacks callbacks;
  TabBarStrip strip(callbacks);
  applyAppTheme(&strip, buildAppTheme(Brightness::light));
  // With 40 px set aside, 260 remain: three tabs of 72 in a row, six in two rows, and ten are
  // given.
  strip.resize(300, 40);
  strip.show();
  QList<TabStripItem> tabs;
  for (int i = 0; i < 10; ++i) tabs.append({QStringLiteral("n%1").arg(i), QStringLiteral("Tab %1").arg(i), false, false});
  tabs[3].title = QStringLiteral("A title far too long to stand in one row of the list of tabs, however wide it is");
  strip.setTabs(tabs, QStringLiteral("n1"));
  QCoreApplication::processEvents();
  ASSERT_EQ(strip.mode(), shell_layout::TabStripMode::dropdown);
  auto *button = strip.findChild<QToolButton *>(QStringLiteral("tabDropdown"));
  ASSERT_NE(button, nullptr);
  // The position counts from one: n1 has index 1 and is shown as the second of ten.
  EXPECT_EQ(button->text(), QStringLiteral("2/10  Tab 1"));
  EXPECT_EQ(button->font().weight(), QFont::DemiBold);

  // The arrow's ink begins right after the label, at its height.
  QImage image(button->size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  button->render(&image);
  // The background is read from the rendered button near its top right corner, not assumed to be
  // the white of the fill, because the button may paint a ground of its own.
  const QColor paper = image.pixelColor(image.width() - 2, 1);
  int lastInk = -1;
  // Columns are scanned from left to right, so the value left at the end is the rightmost column
  // with a pixel clearly darker than the background, by more than 60 in lightness. With no ink it
  // stays -1 and fails the first check below.
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (image.pixelColor(x, y).lightness() < paper.lightness() - 60) lastInk = x;
  // The text is taken to start 12 px from the left. Ink beyond its end proves that an arrow is
  // drawn, and the limit of 24 px proves that it follows the text and is not pushed to the far
  // edge of the button.
  const int labelEnd = 12 + button->fontMetrics().horizontalAdvance(button->text());
  EXPECT_GT(lastInk, labelEnd);
  EXPECT_LE(lastInk, labelEnd + 24);

  QMenu *menu = button->menu();
  ASSERT_NE(menu, nullptr);
  // The menu has not been shown yet, so its style and font must be applied first; the row heights
  // and text widths measured below depend on them.
  menu->ensurePolished();
  const QList<QAction *> actions = menu->actions();
  ASSERT_EQ(actions.size(), 10);
  for (QAction *action : actions) EXPECT_EQ(menu->actionGeometry(action).height(), 48) << action->text().toStdString();
  EXPECT_TRUE(actions[3]->text().endsWith(QChar(0x2026))) << actions[3]->text().toStdString();
  // The width is measured in the menu's own font, with the ellipsis included. The short title in
  // the next check shows that text which fits is left whole.
  EXPECT_LE(menu->fontMetrics().horizontalAdvance(actions[3]->text()), 200);
  EXPECT_EQ(actions[2]->text(), QStringLiteral("Tab 2"));
}

// Each change of the tabs shows as it is, whatever the strip showed before: the title, the pin and
// the unsaved dot, which tab is active, and which note a click or the close button acts on.
TEST(TabBarStripView, everyTabShowsAndActsOnTheNoteInItNow) {
  QStringList activated, closed;
  TabBarStripCallbacks callbacks;
  callbacks.onActivate = [&](const QString &id) { activated.append(id); };
  callbacks.onClose = [&](const QString &id) { closed.append(id); };
  TabBarStrip strip(callbacks);
  strip.resize(800, 40);
  strip.show();
  // One state of the strip: the complete list of tabs and the id of the active one. The name
  // appears in failure messages.
  struct Step {
    const char *name;
    QList<TabStripItem> tabs;
    QString active;
  };
  const TabStripItem a{QStringLiteral("a"), QStringLiteral("Alpha")};
  const TabStripItem b{QStringLiteral("b"), QStringLiteral("Beta")};
  const TabStripItem c{QStringLiteral("c"), QStringLiteral("Gamma"), true, true};
  const TabStripItem bDirty{QStringLiteral("b"), QStringLiteral("Beta 2"), false, true};
  // The order matters, because the same strip goes through all the steps and each starts from what
  // the one before left behind. The third step brings the pin and the dot, the fifth takes the pin
  // away, and the last puts a pinned note where an unmarked one stood. Note b is called Beta, then
  // Beta 2, then Beta again, so a title kept from an earlier step would show.
  const std::vector<Step> steps = {{"one tab", {a}, "a"},
                                   {"another note in the same tab", {b}, "b"},
                                   {"a pinned unsaved note", {c}, "c"},
                                   {"two tabs", {a, c}, "a"},
                                   {"marks go, the other tab is active", {a, bDirty}, "b"},
                                   {"marks come, renamed", {c, b}, "c"}};
  for (const Step &step : steps) {
    SCOPED_TRACE(step.name);
    strip.setTabs(step.tabs, step.active);
    QCoreApplication::processEvents();
    // Fetched anew after each change, as a change of the tabs may replace the widgets.
    const QList<QWidget *> widgets = strip.tabWidgets();
    ASSERT_EQ(widgets.size(), step.tabs.size());
    for (int i = 0; i < widgets.size(); ++i) {
      const TabStripItem &item = step.tabs[i];
      QWidget *tab = widgets[i];
      EXPECT_EQ(tab->objectName(), QStringLiteral("tab-") + item.noteId);
      EXPECT_EQ(tab->toolTip(), item.title);
      QLabel *title = nullptr;
      int pins = 0;
      // The labels of a tab are told apart by content: the title is the one with text, the pin the
      // one with a picture. The unsaved dot is looked up by name and must have no picture, or it
      // would be counted as a pin.
      for (QLabel *label : tab->findChildren<QLabel *>()) {
        if (!label->text().isEmpty()) title = label;
        if (!label->pixmap().isNull()) ++pins;
      }
      ASSERT_NE(title, nullptr);
      EXPECT_EQ(title->text(), item.title);
      EXPECT_EQ(title->font().weight(), item.noteId == step.active ? QFont::DemiBold : QFont::Normal);
      EXPECT_EQ(pins, item.pinned ? 1 : 0);
      EXPECT_EQ(tab->findChildren<QLabel *>(QStringLiteral("tabDirtyDot")).size(), item.dirty ? 1 : 0);
      // Emptied for each tab, so that the lists compared below hold this tab's clicks alone.
      activated.clear();
      closed.clear();
      // Presses near the left edge, away from the close button. Both lists are compared after both
      // clicks, so this also proves that a click on the tab does not close it and that closing
      // does not activate it a second time.
      QTest::mouseClick(tab, Qt::LeftButton, {}, QPoint(4, 20));
      tab->findChild<QToolButton *>(QStringLiteral("tabClose"))->click();
      EXPECT_EQ(activated, QStringList{item.noteId});
      EXPECT_EQ(closed, QStringList{item.noteId});
    }
  }
}

// A tab pressed and dragged along one row follows the pointer and is dropped where it is let go;
// in two wrapped rows tabs do not move.
TEST(TabBarStripView, aDraggedTabFollowsThePointerInOneRowOnly) {
  QList<std::pair<int, int>> moves;
  TabBarStripCallbacks callbacks;
  callbacks.onReorder = [&](int from, int to) { moves.append({from, to}); };
  TabBarStrip strip(callbacks);
  // Leaves 450 px for three tabs, 150 for each, enough for a single row.
  strip.resize(3 * 150 + 40, 40);
  strip.show();
  // The pointer in the strip's coordinates, the button held or not.
  auto send = [&strip](QWidget *tab, QEvent::Type type, QPoint inStrip) {
    // Converted again for each event, because the tab moves under the pointer during a drag; a
    // position in the tab's own coordinates taken at the press would soon be wrong.
    const QPoint at = tab->mapFrom(&strip, inStrip);
    // Follows Qt's rules for mouse events: a move names no button but reports the left one as
    // held, and a release names the left button while it no longer counts as held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, tab->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(tab, &event);
  };
  QList<TabStripItem> tabs;
  for (int i = 0; i < 3; ++i) tabs.append({QStringLiteral("n%1").arg(i), QStringLiteral("T%1").arg(i)});
  strip.setTabs(tabs, QStringLiteral("n0"));
  ASSERT_EQ(strip.mode(), shell_layout::TabStripMode::singleRow);
  QWidget *first = strip.tabWidgets().at(0);
  const int home = first->x();
  send(first, QEvent::MouseButtonPress, QPoint(home + 20, 20));
  // The pointer goes from 20 to 120 px past the tab's old left edge, so the tab must shift by the
  // same 100 and keep the grabbed point under the pointer.
  send(first, QEvent::MouseMove, QPoint(home + 120, 20));
  EXPECT_EQ(first->x(), home + 100);
  // Let go over the far end of the third tab: behind it.
  const QPoint behind(strip.tabWidgets().at(2)->geometry().right() - 4, 20);
  send(first, QEvent::MouseMove, behind);
  send(first, QEvent::MouseButtonRelease, behind);
  // Behind the third tab is gap 3; with the dragged tab taken out that is index 2.
  EXPECT_EQ(moves, (QList<std::pair<int, int>>{{0, 2}}));

  moves.clear();
  for (int i = 3; i < 8; ++i) tabs.append({QStringLiteral("n%1").arg(i), QStringLiteral("T%1").arg(i)});
  strip.setTabs(tabs, QStringLiteral("n0"));
  // Leaves 360 px, five tabs of 72 in a row. Eight tabs would need 576, so they do not fit in one
  // row but do fit in two.
  strip.resize(5 * 72 + 40, 40);
  QCoreApplication::processEvents();
  ASSERT_EQ(strip.mode(), shell_layout::TabStripMode::twoRows);
  // The strip has been given a new list and a new layout, so the first tab is looked up again.
  first = strip.tabWidgets().at(0);
  const QPoint before = first->pos();
  send(first, QEvent::MouseButtonPress, before + QPoint(20, 20));
  send(first, QEvent::MouseMove, before + QPoint(220, 20));
  // The same gesture, now 200 px to the right, must leave the tab in place while the button is
  // still held; the release after it must report no move either.
  EXPECT_EQ(first->pos(), before);
  send(first, QEvent::MouseButtonRelease, before + QPoint(220, 20));
  EXPECT_TRUE(moves.isEmpty());
}

// A failed list speaks in the theme's error colour; a loading one shows a turning ring.
TEST(ListStatusView, errorsInTheThemesErrorColourAndLoadingWithARing) {
  QWidget host;
  applyAppTheme(&host, buildAppTheme(Brightness::dark));
  // Both views belong to the host, which deletes them. The failed one is given an action and the
  // text for its button, the loading one neither.
  auto *failed = new ListStatus(ListStatus::Kind::error, QStringLiteral("Could not load"), false, [] {},
                                QStringLiteral("Try again"), &host);
  auto *loading = new ListStatus(ListStatus::Kind::loading, QStringLiteral("Loading"), true, {}, {}, &host);
  host.show();
  QLabel *message = nullptr;
  for (QLabel *label : failed->findChildren<QLabel *>())
    if (label->text() == QStringLiteral("Could not load")) message = label;
  ASSERT_NE(message, nullptr);
  // Asks for the colour by the role the label itself uses for its text, so the check holds
  // whichever palette role the view picked for it.
  EXPECT_EQ(message->palette().color(message->foregroundRole()), QColor::fromRgba(buildAppTheme(Brightness::dark).scheme.error));
  auto *ring = loading->findChild<BusyRing *>();
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->size(), QSize(16, 16));
  EXPECT_TRUE(ring->turning());
  host.hide();
  // Hiding the host is enough to stop the ring, so a ring out of sight does not keep animating.
  EXPECT_FALSE(ring->turning());
}

TEST(KeypadNavigation, keysWithoutACharacterMoveTheCaretOfATextField) {
  struct Case {
    const char *name;
    int key;
    Qt::KeyboardModifiers mods;
    QString text;
    int caretAfter;
    QString selected;
    QString fieldAfter;
  };
  const Qt::KeyboardModifiers pad = Qt::KeypadModifier;
  // The caret starts at 6, in front of the b. Left goes to 5; with Shift it also selects the space
  // between 5 and 6; with Control it jumps over the whole first word to 0. Delete takes the b and
  // leaves the caret where it was. With Command, or when the key carries a character, the caret
  // and the text stay as they are.
  const Case cases[] = {
      {"left", Qt::Key_Left, pad, {}, 5, {}, "alpha beta"},
      {"Shift extends", Qt::Key_Left, pad | Qt::ShiftModifier, {}, 5, " ", "alpha beta"},
      {"Control jumps a word", Qt::Key_Left, pad | Qt::ControlModifier, {}, 0, {}, "alpha beta"},
      {"Command is left alone", Qt::Key_Left, pad | Qt::MetaModifier, {}, 6, {}, "alpha beta"},
      {"a digit types", Qt::Key_4, pad, "4", 6, {}, "alpha beta"},
      {"delete forward", Qt::Key_Delete, pad, {}, 6, {}, "alpha eta"},
  };
  for (const Case &c : cases) {
    QLineEdit field(QStringLiteral("alpha beta"));
    field.setCursorPosition(6);
    QKeyEvent event(QEvent::KeyPress, c.key, c.mods, c.text);
    // The handler is called directly and the event is not sent to the field. A key it declines
    // therefore has no effect here, which is why the digit case expects the text without a 4.
    NumpadNavigation::handle(&field, event);
    EXPECT_EQ(field.cursorPosition(), c.caretAfter) << c.name;
    EXPECT_EQ(field.selectedText(), c.selected) << c.name;
    EXPECT_EQ(field.text(), c.fieldAfter) << c.name;
  }
}

// A selection is what keypad Delete takes, with or without Control, whichever way it was drawn
// and in every kind of text field: not the character or word after it too.
TEST(KeypadNavigation, deleteWithASelectionTakesTheSelectionAndNothingElse) {
  // Hides the differences between the three editors, so that one loop can test them: one function
  // builds a widget with a given anchor and caret, the other reads its text back. The caller takes
  // ownership of the widget.
  struct Field {
    const char *name;
    std::function<QWidget *(const QString &text, int anchor, int caret)> make;
    std::function<QString(QWidget *)> text;
  };
  const Field fields[] = {
      {"line edit",
       [](const QString &text, int anchor, int caret) -> QWidget * {
         auto *edit = new QLineEdit(text);
         // The second argument is a length and may be negative: anchor 6 and caret 0 give -6,
         // which selects the same six characters with the caret at the front.
         edit->setSelection(anchor, caret - anchor);
         return edit;
       },
       [](QWidget *w) { return static_cast<QLineEdit *>(w)->text(); }},
      {"rich text",
       [](const QString &text, int anchor, int caret) -> QWidget * {
         auto *edit = new QTextEdit;
         edit->setPlainText(text);
         QTextCursor cursor = edit->textCursor();
         cursor.setPosition(anchor);
         cursor.setPosition(caret, QTextCursor::KeepAnchor);
         // The cursor of a text edit is a copy, so the selection takes effect only once it is set
         // back.
         edit->setTextCursor(cursor);
         return edit;
       },
       [](QWidget *w) { return static_cast<QTextEdit *>(w)->toPlainText(); }},
      {"plain text",
       [](const QString &text, int anchor, int caret) -> QWidget * {
         auto *edit = new QPlainTextEdit(text);
         QTextCursor cursor = edit->textCursor();
         cursor.setPosition(anchor);
         cursor.setPosition(caret, QTextCursor::KeepAnchor);
         edit->setTextCursor(cursor);
         return edit;
       },
       [](QWidget *w) { return static_cast<QPlainTextEdit *>(w)->toPlainText(); }},
  };
  struct Key {
    const char *name;
    Qt::KeyboardModifiers mods;
    int anchor;
    int caret;
    QString after;
  };
  const Qt::KeyboardModifiers pad = Qt::KeypadModifier;
  const QString text = QStringLiteral("Keypad delete test");
  // Positions 0 to 6 cover the first word, and removing it leaves the space that follows,
  // whichever end the caret is on. Without a selection, Delete at 0 takes the K, and
  // Control+Delete at 7 takes the second word with the space behind it, so that a single space
  // remains between the other two.
  const Key keys[] = {
      {"Delete, drawn forward", pad, 0, 6, " delete test"},
      {"Delete, drawn backward", pad, 6, 0, " delete test"},
      {"Control+Delete, drawn forward", pad | Qt::ControlModifier, 0, 6, " delete test"},
      {"Control+Delete, drawn backward", pad | Qt::ControlModifier, 6, 0, " delete test"},
      {"Delete without a selection", pad, 0, 0, "eypad delete test"},
      {"Control+Delete without a selection", pad | Qt::ControlModifier, 7, 7, "Keypad test"},
  };
  for (const Field &field : fields) {
    for (const Key &key : keys) {
      // A fresh widget for each case, because the key changes the text.
      std::unique_ptr<QWidget> widget(field.make(text, key.anchor, key.caret));
      QKeyEvent event(QEvent::KeyPress, Qt::Key_Delete, key.mods);
      EXPECT_TRUE(NumpadNavigation::handle(widget.get(), event)) << field.name << ", " << key.name;
      EXPECT_EQ(field.text(widget.get()).toStdString(), key.after.toStdString()) << field.name << ", " << key.name;
    }
    // A field that may not be changed keeps its text whatever is selected.
    std::unique_ptr<QWidget> shown(field.make(text, 0, 6));
    // Set by property name because the widget is known here only as a QWidget; all three editor
    // classes have a property of this name.
    shown->setProperty("readOnly", true);
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Delete, pad);
    NumpadNavigation::handle(shown.get(), event);
    EXPECT_EQ(field.text(shown.get()), text) << field.name << ", read-only";
  }
}

TEST(SectionSplitterView, reportsTheTotalOffsetSinceTheDragBegan) {
  SectionSplitter splitter(Qt::Vertical, QStringLiteral("hint"));
  splitter.resize(200, SectionSplitter::thickness);
  QList<double> offsets;
  int ends = 0;
  splitter.onDrag = [&](double offset) { offsets.append(offset); };
  splitter.onDragEnd = [&] { ++ends; };
  // The position inside the splitter stays the same in all four events and only the global one
  // changes, as when the splitter moves along with the pointer. An offset worked out from local
  // positions would come out as 0.
  const QPointF at(50, 4);
  QMouseEvent press(QEvent::MouseButtonPress, at, QPointF(50, 300), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&splitter, &press);
  QMouseEvent move1(QEvent::MouseMove, at, QPointF(50, 340), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&splitter, &move1);
  QMouseEvent move2(QEvent::MouseMove, at, QPointF(50, 320), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&splitter, &move2);
  QMouseEvent release(QEvent::MouseButtonRelease, at, QPointF(50, 320), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&splitter, &release);
  // The pointer goes from 300 to 340 and back to 320. Both offsets count from the press, hence 40
  // and 20; counted from the previous move, the second would be -20. The release adds no offset,
  // only the one call that ends the drag.
  EXPECT_EQ(offsets, (QList<double>{40, 20}));
  EXPECT_EQ(ends, 1);
}

// Under the pointer the line grows from 1 to 3 px and turns from the divider's colour to the
// primary one over the same 120 ms: half way it is 2 px in a colour between the two.
TEST(SectionSplitterView, ItsColourChangesAlongWithItsThickness) {
  SectionSplitter splitter(Qt::Horizontal, QStringLiteral("hint"));
  QPalette palette = splitter.palette();
  // The line takes its resting colour from Mid and its hover colour from Highlight. Setting both
  // here gives the test known end points, with green running from 0 to 200.
  palette.setColor(QPalette::Mid, QColor(0, 0, 0));
  palette.setColor(QPalette::Highlight, QColor(0, 200, 100));
  splitter.setPalette(palette);
  splitter.resize(SectionSplitter::thickness, 40);
  auto centre = [&] { return splitter.grab().toImage().pixelColor(SectionSplitter::thickness / 2, 20); };
  EXPECT_EQ(centre(), QColor(0, 0, 0));
  QEnterEvent enter(QPointF(4, 20), QPointF(4, 20), QPointF(4, 20));
  QCoreApplication::sendEvent(&splitter, &enter);
  auto *animation = splitter.findChild<QVariantAnimation *>();
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(animation->duration(), 120);
  // Taken off the running clock, so that the times set by hand below decide the value and the
  // speed of the machine does not matter.
  animation->stop();
  animation->setCurrentTime(60);
  EXPECT_DOUBLE_EQ(splitter.lineThickness(), 2);
  const QColor halfWay = centre();
  // Accepts a wide band around the middle of 0 to 200; the check is that the colour is well away
  // from both ends while the line is 2 px thick.
  EXPECT_GT(halfWay.green(), 40);
  EXPECT_LT(halfWay.green(), 160);
  animation->setCurrentTime(120);
  EXPECT_EQ(centre(), QColor(0, 200, 100));
  animation->stop();
}

}  // namespace shell_views_rules_test

#include "app/platform/key_value_store.h"
#include "app/settings/app_settings.h"
#include "app/settings/prefs_writer.h"
#include "app/shell/style_settings_link.h"
#include "tests/support/fake_clock.h"

namespace style_settings_link_cases {

// Two windows open; the first closes first: the format dialogs must go on writing to the settings
// of the window still open, not to the closed one's (which would drop every change).
TEST(StyleSettingsLink, TheNewestOpenWindowServesWhateverOrderWindowsClose) {
  FakeClock clock;
  // Each window gets its own store, writer and settings, so a change can be traced to the one that
  // received it. They are declared before the links, which refer to them and must be gone first.
  InMemoryKeyValueStore storeA, storeB;
  PrefsWriter writerA{storeA}, writerB{storeB};
  AppSettings a{storeA, writerA, clock, nullptr}, b{storeB, writerB, clock, nullptr};
  // Creating the link is what directs the shared style settings to this window's settings, and
  // destroying it ends that. The pointers let the test close the windows in any order it likes.
  auto linkA = std::make_unique<StyleSettingsLink>(a);
  HeadingStyle style = styleSettings().noteLinkStyle();
  style.family = QStringLiteral("Lato");
  styleSettings().setNoteLinkStyle(style);
  EXPECT_EQ(a.values().noteLinkStyle.family, style.family);
  auto linkB = std::make_unique<StyleSettingsLink>(b);
  // The older link goes while the newer one serves. It must withdraw only itself; if it cleared
  // the shared connection, the next change would not reach b.
  linkA.reset();
  style.family = QStringLiteral("Inter");
  styleSettings().setNoteLinkStyle(style);
  EXPECT_EQ(b.values().noteLinkStyle.family, style.family);
  linkB.reset();
  // With no window left the dialogs keep their own values again.
  style.family = QStringLiteral("Merriweather");
  styleSettings().setNoteLinkStyle(style);
  EXPECT_EQ(styleSettings().noteLinkStyle().family, style.family);
  // The change made after the last link closed must not reach b, which still has the family set
  // while its window was open.
  EXPECT_NE(b.values().noteLinkStyle.family, style.family);
}

}  // namespace style_settings_link_cases
