// Four small things of the running home window, read in the light and the dark theme: the
// notice of two PINs that differ while a new PIN is chosen, the tick of a done sub-item on a
// board, a pending share's line in the sidebar and the body text of a question. Each is kept as a dump and a picture in the tests' output folder, and the
// figures it is known by are checked here.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QtGlobal>
#include <cstdlib>
#include <functional>
#include <memory>

#include "app/account/admin_screen.h"
#include "app/blocks/board_block.h"
#include "app/lock/pin_pad.h"
#include "app/lock/pin_pad_dialog.h"
#include "app/page/editor_page.h"
#include "app/settings/app_settings.h"
#include "app/settings_screen/settings_screen.h"
#include "app/shell/shell_repo.h"
#include "app/shell/sidebar/sidebar_view.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_style.h"
#include "engine/core/document/node.h"
#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/block_component/base_component/block_view_registry.h"
#include "tests/app/shell/shared_by_bob.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/support/screen_figures.h"
#include "tests/support/widget_inspector.h"

namespace screen_sweep_faults_test {

using shell_on_screen::ShellOnScreen;
using widget_inspector::InspectedWidget;
using widget_inspector::WindowInspection;
using namespace screen_figures;

// Turns a yes-or-no finding into 1 or 0, so that it can stand in a list of figures beside the
// measured widths, with 1 as its expected value.
int holds(bool yes) { return yes ? 1 : 0; }

// Builds the name a dump is kept under, so saved("pin_mismatch", look) gives
// "sweep_faults_pin_mismatch_" followed by the look's name. The look's name at the end keeps the
// second theme from overwriting the first one's output.
QString saved(const char *what, const theme_looks::Look &look) {
  return QStringLiteral("sweep_faults_%1_%2").arg(QString::fromLatin1(what), look.name());
}

// The signed-in home window at 1400 x 900 once the first sync has gone through; the desktop's
// palette given back after.
struct SignedInHome {
  // Members are destroyed in reverse order, so the keeper, declared first, goes last, after the
  // shell and the world. The shell is built on the world and must stay declared below it; it is
  // held by pointer because it may be made only after signIn() and start().
  theme_looks::PaletteKeeper keep;
  AppWorld world;
  std::unique_ptr<ShellOnScreen> s;
  SignedInHome() {
    world.signIn();
    world.start();
    s = std::make_unique<ShellOnScreen>(world);
    // A constructor cannot use gtest's ASSERT macros, which return from the function. A sync that
    // doesn't settle is therefore recorded here as a failure while the test runs on, and the tests
    // check the shell for null themselves.
    EXPECT_TRUE(settleUntil(world.clock, 50, [&] { return world.uncovered(); }));
  }
};

// ---------------------------------------------------------------------------------------------
// A new PIN chosen in the settings: two PINs that differ are said once over the window, however
// often they differ while the notice still shows.

PinPadDialog *shownPinPad() {
  // Hidden pads are passed over, because a dialog that has been closed can still be among the
  // top-level widgets. Null means that no pad is on screen, which the test waits for as well.
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *d = qobject_cast<PinPadDialog *>(w); d && d->isVisible()) return d;
  return nullptr;
}

int noticesSaying(QWidget *window, const QString &text) {
  int shown = 0;
  // Each comparison yields a bool that is added as 0 or 1. The label must be visible and its text
  // equal as a whole, so a notice that is hidden but not yet deleted does not count.
  for (QLabel *l : window->findChildren<QLabel *>()) shown += l->isVisible() && l->text() == text;
  return shown;
}

TEST(ScreenSweepFaults, PinsThatDifferTwiceAreSaidByOneNoticeInBothThemes) {
  SignedInHome home;
  ASSERT_NE(home.s->shell, nullptr);
  AppWorld &world = home.world;
  ShellOnScreen &s = *home.s;
  QWidget *window = s.shell->window();
  const QString mismatch = QStringLiteral("The PINs don't match");
  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(world, look);
    s.frame();
    // The notice from the first theme may still be showing when the second begins. Without this
    // wait it would be counted with the new ones, or hide that a new one failed to appear.
    ASSERT_TRUE(settleUntil(world.clock, 100, [&] { return noticesSaying(window, mismatch) == 0; }));
    SettingsScreen *screen = shell_on_screen::openSettings(world, s.shell.get());
    ASSERT_NE(screen, nullptr);
    QPushButton *row = shell_on_screen::settingsRowLabelled(screen, QStringLiteral("Set PIN"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(settleUntil(world.clock, 1, [] { return shownPinPad() != nullptr; }));
    // Both entries differ from 1234. The first mismatch, with 4321, brings up the notice; the
    // second, with 5678, comes while that notice still shows, and the count must stay at 1 instead
    // of growing to 2.
    for (const char *second : {"4321", "5678"}) {
      shell_on_screen::typeIntoPinPad(world.clock, QStringLiteral("1234"));
      shell_on_screen::typeIntoPinPad(world.clock, QString::fromLatin1(second));
      // After a mismatch the pad has to be on screen again, since the next pass types both PINs
      // anew, and the reject() below the loop uses the pad without a null check.
      ASSERT_TRUE(settleUntil(world.clock, 1, [] { return shownPinPad() != nullptr; })) << "asked again from the start";
      s.frame();
      EXPECT_EQ(noticesSaying(window, mismatch), 1) << "after confirming " << second;
    }
    widget_inspector::saveInspection(window, saved("pin_mismatch", look));
    shownPinPad()->reject();
    ASSERT_TRUE(settleUntil(world.clock, 1, [] { return shownPinPad() == nullptr; }));
    // Giving up after two mismatches must leave no PIN stored. The second theme also relies on
    // this, as it looks for the "Set PIN" row again.
    EXPECT_FALSE(world.app->settings()->hasPin());
    QTest::keyClick(window, Qt::Key_Escape);
    s.frame();
  }
}

// ---------------------------------------------------------------------------------------------
// A board's done sub-item: its box filled in the primary colour, the tick in the on-primary one.

Json boardWithADoneSubItem() {
  // The ids matter to the test: "i1" finds the counter chip of the item and "a" the box of its
  // done sub-item. Sub-item "b" is left undone, so one box of each kind is drawn.
  return Json::parse(R"([{"type":"board","data":{"view":"list","collapsed":false,"name":"Trip",
    "stages":[{"id":"s1","name":"Open"}],
    "items":[{"id":"i1","text":"Stove","stageId":"s1","order":0,
              "subItems":[{"id":"a","text":"Gas","done":true},{"id":"b","text":"Pan","done":false}]}]}},
    {"type":"paragraph","data":{"delta":[]}}])");
}

// Looks through the direct children of the document's root and answers for the first board there;
// a board nested deeper is not found. Null also covers a missing page or editor and a board whose
// view is not registered yet, so callers can poll with it.
BoardBlockWidget *boardOf(EditorPage *page) {
  if (!page || !page->editor()) return nullptr;
  for (const NodePtr &child : page->editorState()->document().root()->children())
    if (child->type() == QLatin1String(BoardKeys::type))
      return dynamic_cast<BoardBlockWidget *>(page->editorState()->renderer()->viewRegistry().viewOf(*child));
  return nullptr;
}

// Counts, while it lives, the warnings of a font given a weight that is none; other messages go
// on as before.
struct FontWeightWarnings {
  // Qt takes a plain function pointer as message handler, so the lambda can capture nothing and
  // its state has to be static. Hence one instance at a time: a second would reset the count and
  // make the handler its own predecessor.
  static inline int count = 0;
  static inline QtMessageHandler previous = nullptr;
  FontWeightWarnings() {
    count = 0;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
      // The null check covers a message that arrives after the handler is installed but before the
      // call has returned and set previous.
      if (message.contains(QLatin1String("QFont::setWeight"))) ++count;
      else if (previous) previous(type, context, message);
    });
  }
  ~FontWeightWarnings() { qInstallMessageHandler(previous); }
};

TEST(ScreenSweepFaults, ADoneSubItemsTickIsDrawnInTheOnPrimaryColourInBothThemes) {
  SignedInHome home;
  ASSERT_NE(home.s->shell, nullptr);
  AppWorld &world = home.world;
  ShellOnScreen &s = *home.s;
  QWidget *window = s.shell->window();
  s.openNewNoteWith(QStringLiteral("Trip"), boardWithADoneSubItem());
  ASSERT_TRUE(settleUntil(world.clock, 5, [&] { return boardOf(s.activePage()) != nullptr; }));
  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(world, look);
    s.frame();
    BoardBlockWidget *board = boardOf(s.activePage());
    ASSERT_NE(board, nullptr);
    // The chip is clicked only while the box of "a" has no spot. If the first theme has left the
    // sub-items showing, the second goes straight on to the picture.
    if (!board->spot(BoardBlockWidget::Part::subCheck, QStringLiteral("a"))) {
      const BoardBlockWidget::Spot *counter = board->spot(BoardBlockWidget::Part::itemSubChip, QStringLiteral("i1"));
      ASSERT_NE(counter, nullptr);
      QWidget *viewport = s.activePage()->editor()->viewport();
      // The point that the board's mapToGlobal gives is used as a position inside the viewport,
      // not on the desktop. The box further down is worked out on the same footing, by adding the
      // viewport's origin in the window.
      QTest::mouseClick(viewport, Qt::LeftButton, {}, board->mapToGlobal(counter->rect.center()).toPoint());
      ASSERT_TRUE(settleUntil(world.clock, 5, [&] {
        // The view is looked up afresh at every poll, since it may have been replaced after the
        // click. The lambda captures board by reference, so the code below goes on with the latest
        // one.
        board = boardOf(s.activePage());
        return board && board->spot(BoardBlockWidget::Part::subCheck, QStringLiteral("a"));
      }));
    }
    s.frame();
    widget_inspector::saveInspection(window, saved("board_tick", look));
    // Installed right before the grab, because grab() paints the window and so brings out the font
    // warnings. It is made anew for each look, which sets the count back to 0.
    const FontWeightWarnings warnings;
    // RGB32 pixels read back with full alpha, matching the alpha forced onto primary below. The
    // pixels are later read at window coordinates, which needs one image pixel for each logical
    // pixel.
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(warnings.count, 0) << "the sub-items' texts drawn in a weight the font knows";
    const QPoint origin = s.activePage()->editor()->viewport()->mapTo(window, QPoint(0, 0));
    const QRectF slot = board->spot(BoardBlockWidget::Part::subCheck, QStringLiteral("a"))->rect;
    // The 16-px box in the middle of its slot, less its rounded corners.
    const QRect box = QRectF(board->mapToGlobal(slot.center()) + QPointF(origin) - QPointF(6, 6), QSizeF(12, 12)).toRect();
    const ColorScheme &scheme = schemeOfPalette(window->palette());
    const QRgb primary = scheme.primary | 0xFF000000;
    QRgb far = primary;
    int fill = 0, farthest = -1;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) {
        const QRgb p = shot.pixel(x, y);
        // The distance is the sum of the differences in the three channels. A pixel off by 4 in
        // each has 12 and still counts as fill; one off by 5 in each has 15 and does not.
        const int d = std::abs(qRed(p) - qRed(primary)) + std::abs(qGreen(p) - qGreen(primary)) + std::abs(qBlue(p) - qBlue(primary));
        fill += d <= 12 ? 1 : 0;
        // Starting from -1 lets the first pixel be taken even when it equals the primary colour.
        // Both assignments belong to the if, joined by the comma.
        if (d > farthest) farthest = d, far = p;
      }
    // Smoothed edge pixels lie between the fill and the tick, so the pixel farthest from the
    // primary colour is the best sample of the tick itself. If no tick were drawn, far would stay
    // a fill colour and the check would fail.
    const widget_inspector::DrawnColour tick = widget_inspector::colourIn(window, far);
    EXPECT_GE(fill, 60) << "the box is filled in the primary colour";
    EXPECT_TRUE(tick.is("onPrimary")) << tick.name().toStdString();
  }
}

// ---------------------------------------------------------------------------------------------
// A pending share in the sidebar: "From ", as much of the owner's address as the line leaves
// room for, and " · Pending" whole.

const InspectedWidget *partOfRow(const WindowInspection &d, const InspectedWidget *row,
                                 const std::function<bool(const InspectedWidget &)> &is) {
  // Considers direct children of the row's widget only. The widget pointer is tested first, as it
  // may be empty; the row itself must not be null, which the callers below see to.
  for (const InspectedWidget *p : d.where([&](const InspectedWidget &x) { return x.widget && x.widget->parentWidget() == row->widget.data(); }))
    if (is(*p)) return p;
  return nullptr;
}
// Answers only when exactly one pending share is listed. With none or several it gives null, so
// the figures fail instead of measuring whichever row came first.
const InspectedWidget *pendingRow(const WindowInspection &d) {
  const auto rows = d.where([](const InspectedWidget &x) { return x.objectName.startsWith(QLatin1String("pendingShare-")); });
  return rows.size() == 1 ? rows.front() : nullptr;
}
const InspectedWidget *subtitleOf(const WindowInspection &d) {
  const InspectedWidget *row = pendingRow(d);
  return row ? partOfRow(d, row, [](const InspectedWidget &x) { return x.text.startsWith(QLatin1String("From ")); }) : nullptr;
}
const InspectedWidget *acceptOf(const WindowInspection &d) {
  const InspectedWidget *row = pendingRow(d);
  return row ? partOfRow(d, row, [](const InspectedWidget &x) { return x.text == QLatin1String("Accept"); }) : nullptr;
}
// Found by its icon, where the subtitle and Accept are found by their texts.
const InspectedWidget *closeOf(const WindowInspection &d) {
  const InspectedWidget *row = pendingRow(d);
  return row ? partOfRow(d, row, [](const InspectedWidget &x) { return x.iconName == QLatin1String("close"); }) : nullptr;
}

// Each entry holds a description, a way to measure and the expected number. Where a part of the
// row is missing, the measures written out here give 0 or -1, chosen so as not to equal the number
// expected.
const std::vector<Figure> pendingShareFigures = {
    {"the sidebar 260 wide", [](auto &d) { return widthOf(pendingRow(d)); }, 260},
    {"one line: \"From \", the owner's first letters, \" · Pending\" whole",
     [](auto &d) {
       const InspectedWidget *sub = subtitleOf(d);
       // The ellipsis directly before " · Pending" shows that the address was cut and the ending
       // was not. The shortest text that passes is "From bo… · Pending".
       return holds(sub && sub->text.startsWith(QLatin1String("From bo")) && sub->text.endsWith(QStringLiteral("\u2026 \u00B7 Pending")) &&
                    !sub->text.contains(u'\n'));
     },
     1},
    {"Accept a text button, 12 either side of its label",
     [](auto &d) {
       const InspectedWidget *accept = acceptOf(d);
       if (!accept || accept->buttonKind != QLatin1String("text")) return -1;
       // Taking the label's own width off the button's leaves the padding: a label 44 wide in a
       // button 68 wide gives 24, which is 12 on either side.
       return accept->geometry.width() - QFontMetrics(accept->widget->font()).horizontalAdvance(QStringLiteral("Accept"));
     },
     24},
    {"the close button right after Accept",
     [](auto &d) {
       const InspectedWidget *accept = acceptOf(d), *close = closeOf(d);
       // QRect::right() is left + width - 1, hence the extra 1. Accept at 100 and 68 wide has its
       // right at 167, so a close button starting at 168 gives 168 - 167 - 1 = 0.
       return accept && close ? close->geometry.left() - accept->geometry.right() - 1 : -1;
     },
     0},
    {"close button: icon 18, tooltip Stop receiving",
     [](auto &d) {
       const InspectedWidget *close = closeOf(d);
       const auto *button = close ? qobject_cast<QToolButton *>(close->widget.data()) : nullptr;
       return holds(button && button->iconSize().width() == 18 && close->toolTip == QLatin1String("Stop receiving"));
     },
     1},
};

TEST(ScreenSweepFaults, APendingSharesLineShowsTheOwnerBesideItsButtonsInBothThemes) {
  theme_looks::PaletteKeeper keep;
  shared_by_bob::BobSharesWithAnn w;
  // Bob's offer is made before the window opens, and the loading of shares is awaited before the
  // first look, so the row does not depend on when a sync happens to come.
  w.offer("note_id", w.bobsNote("Plan"), "read");
  w.open();
  ASSERT_NE(w.s->shell, nullptr);
  ASSERT_TRUE(settleUntil(w.world.clock, 50, [&] { return w.world.uncovered(); }));
  await(w.ctl().loadShares());
  w.s->frame();
  QWidget *window = w.s->shell->window();
  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(w.world, look);
    w.s->frame();
    widget_inspector::saveInspection(window, saved("pending_share", look));
    // The window is inspected anew for each look, so the figures come from the widgets as they
    // stand under that theme.
    expectFigures(WindowInspection(window), pendingShareFigures);
  }
}

// ---------------------------------------------------------------------------------------------
// A question's body text, asked from the trash row's menu: the app's body text, not pinned to
// the small style.

TEST(ScreenSweepFaults, AQuestionsBodyTextIsTheAppsBodyTextInBothThemes) {
  SignedInHome home;
  ASSERT_NE(home.s->shell, nullptr);
  AppWorld &world = home.world;
  ShellOnScreen &s = *home.s;
  const NoteMeta gone = await(s.controller().repo().createNote(std::nullopt, QStringLiteral("Gone")));
  // Puts a note in the trash, so that there is something to empty when the question is asked.
  await(s.controller().repo().notes()->softDeleteNote(gone.id));
  // QFontInfo gives the size in pixels even where the font was set in points, for which
  // QFont::pixelSize() would return -1. It is read once, so both themes are held to the same size.
  const int body = QFontInfo(QApplication::font()).pixelSize();
  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(world, look);
    s.frame();
    auto *dots = s.shell->findChild<SidebarView *>()->findChild<QToolButton *>(QStringLiteral("trashMenu"));
    ASSERT_NE(dots, nullptr);
    {
      // The choice has to be in place before the click that opens the menu, as chosen is checked
      // right after it without waiting. The inner scope ends it before the dialog is looked for.
      shell_on_screen::MenuChoice choice(QStringLiteral("Empty trash"));
      QTest::mouseClick(dots, Qt::LeftButton);
      ASSERT_TRUE(choice.chosen);
    }
    QDialog *question = nullptr;
    ASSERT_TRUE(settleUntil(world.clock, 1, [&] {
      // The assignment inside the condition is intended: it ends the wait once a dialog is found
      // and keeps that dialog for the steps below. The question is known by its label named
      // confirmBody.
      return (question = shell_on_screen::shownDialog([](QDialog &d) { return d.findChild<QLabel *>(QStringLiteral("confirmBody")) != nullptr; }));
    }));
    s.frame();
    widget_inspector::saveInspection(question, saved("question", look));
    // Built inside the test, unlike the sidebar's list, because the expected size is known only
    // while the app runs.
    const std::vector<Figure> figures = {
        {"body in the app's body text", [](auto &d) { return d.named(QStringLiteral("confirmBody"))->fontPixelSize; }, body},
        {"body 420 wide", [](auto &d) { return widthOf(d.named(QStringLiteral("confirmBody"))); }, 420},
    };
    expectFigures(WindowInspection(question), figures);
    // Cancelling, rather than confirming, keeps the deleted note for the second theme, which asks
    // the same question again.
    QTest::mouseClick(shell_on_screen::buttonWithText(*question, QStringLiteral("Cancel")), Qt::LeftButton);
    // The old question must be gone before the next pass, or its search for a dialog could find
    // this one.
    ASSERT_TRUE(settleUntil(world.clock, 1, [] {
      return !shell_on_screen::shownDialog([](QDialog &d) { return d.findChild<QLabel *>(QStringLiteral("confirmBody")) != nullptr; });
    }));
  }
}

}  // namespace screen_sweep_faults_test
