// The editor's popups and dialogs read with the inspector in the light and the dark theme, opened
// from a note in the home window as a person opens them: the slash menu, the floating toolbar, the
// find bar, the link, format, mark-style and colour dialogs, the emoji and note-link pickers and
// the note-link menu. Each is kept as a dump and a picture in the tests' output folder, and the
// figures it is known by are checked, so that one that drifts is seen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

#include "app/data/notes_repo.h"
#include "app/editing/format_dialogs.h"
#include "app/editing/link_dialog.h"
#include "app/editing/note_find_bar.h"
#include "app/editing/note_links.h"
#include "app/editing/slash_menu_overlay.h"
#include "app/page/editor_format_bar.h"
#include "app/page/editor_page.h"
#include "app/shell/editor_pane.h"
#include "app/shell/home_shell.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_repo.h"
#include "app/widgets/color_picker_dialog.h"
#include "app/widgets/emoji_picker.h"
#include "engine/core/location/selection.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor/block_component/base_component/text_block_component_view.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/editor/toolbar/floating_toolbar.h"
#include "engine/editor/toolbar/floating_toolbar_widget.h"
#include "engine/editor_state/editor_state.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/support/menu_inspection.h"
#include "tests/support/screen_figures.h"
#include "tests/support/widget_inspector.h"

namespace screen_sweep_popups_test {

using shell_on_screen::ShellOnScreen;
using widget_inspector::InspectedWidget;
using widget_inspector::WindowInspection;
using namespace screen_figures;

// Opens popups over one short note, measures the drawn widgets and compares the measurements with
// fixed numbers. NoteOnScreen builds the window and the note, and inBothLooks runs a test's body
// twice on that same window, so a body has to close its popup before the second look begins. A
// body opens the popup with key or mouse events, saves the inspection and then hands a
// WindowInspection and a table of Figures to expectFigures; the context menu and the note-link
// menu are compared directly instead. Modal dialogs go through whenModal, whose second callback
// reads the open dialog and must also reject it.
constexpr auto sentence = "Tomatoes along the fence, beans by the shed";

// The signed-in home window at 1400 x 900 with a note of one sentence open.
struct NoteOnScreen {
  // The order of these members matters: C++ destroys them in reverse, so the shell goes before the
  // world it was built on, and the palette keeper goes last.
  theme_looks::PaletteKeeper keep;
  AppWorld world;
  std::unique_ptr<ShellOnScreen> s;

  // The world is signed in and started before the shell is built on it. Without a shell the
  // constructor returns early, so a test asserts that page() is not null before it touches the
  // editor.
  explicit NoteOnScreen(bool pinnedBar = true) {
    world.signIn();
    world.start();
    s = std::make_unique<ShellOnScreen>(world);
    if (!s->shell) return;
    world.app->settings()->setFormatBarPinned(pinnedBar);
    await(s->controller().createNote());
    // The note's page and its editor may come some turns after createNote is done, so both are
    // waited for before the caret is set.
    EXPECT_TRUE(settleUntil(world.clock, 10, [&] { return page() && page()->editor(); }));
    caretAt(0);
    // Typed as key presses and not put into the document directly. The sentence is plain ASCII, so
    // fromLatin1 gives the same characters, and its byte length of 43 is also its length in the
    // editor.
    QTest::keyClicks(page()->editor(), QString::fromLatin1(sentence));
    s->frame();
  }
  QWidget *window() const { return s->shell->window(); }
  EditorPage *page() const { return s->activePage(); }
  // Dereferences the page and its state without a check, so it may be called only while a note is
  // open.
  EditorState &state() const { return *page()->editorState(); }
  // Puts a collapsed selection at `offset` in the first top-level block, which also drops any
  // selection left by an earlier step. Focus comes first so that the key presses that follow reach
  // the editor, and the frame at the end lets the change be drawn.
  void caretAt(int offset) {
    page()->editor()->setFocus();
    state().updateSelectionWithReason(Selection::single(Path{0}, offset), SelectionUpdateReason::uiEvent);
    s->frame();
  }
  // The first `length` characters selected, as Shift and the arrow keys select them.
  void selectFromStart(int length) {
    // Starting from a bare caret at 0 matters in the second look: Shift and Right would otherwise
    // extend whatever selection was still there. With a length of 8 the result is "Tomatoes", the
    // sentence's first word.
    caretAt(0);
    for (int i = 0; i < length; ++i) QTest::keyClick(page()->editor(), Qt::Key_Right, Qt::ShiftModifier);
    s->frame();
  }
  // Runs `read` once in the light and once in the dark look, both in English.
  void inBothLooks(const std::function<void(const QString &)> &read) {
    // Both looks run in one window, so what `read` leaves in the note is still there the second
    // time. An ASSERT that fails inside `read` returns from that callback only, and the next look
    // is still tried.
    for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
      // Adds the look's name to any failure reported from `read`, since the same checks run twice.
      SCOPED_TRACE(look.name().toStdString());
      theme_looks::apply(world, look);
      // The new palette needs a frame before anything is opened, or the first reading could still
      // show the old colours.
      s->frame();
      read(look.name());
    }
  }
};

// The gap between two drawn widgets standing one below the other (or beside), -1 when one is missing.
int gapBelow(const InspectedWidget *upper, const InspectedWidget *lower) {
  // QRect's bottom() is top + height - 1, the last row inside the box, which is why 1 is taken
  // off. An upper widget at 10 with a height of 20 ends on row 29; a lower one starting at 42
  // gives 42 - 29 - 1 = 12. Overlapping boxes give a negative number, so touching by one row reads
  // as -1 too.
  return upper && lower ? lower->geometry.top() - upper->geometry.bottom() - 1 : -1;
}
// The same sum sideways: right() is the last column inside the left box, so neighbours that touch
// without overlapping give 0.
int gapRightOf(const InspectedWidget *left, const InspectedWidget *right) {
  return left && right ? right->geometry.left() - left->geometry.right() - 1 : -1;
}

// ---- the slash menu ----

// The group titles of the open slash menu, top down (11 px labels inside the card).
std::vector<const InspectedWidget *> slashHeaders(const WindowInspection &d) {
  // Without an open card the filter below refuses each widget and the list comes back empty, which
  // the figures test for before calling front().
  const InspectedWidget *card = d.named(QStringLiteral("slashMenu"));
  // The 11 px size tells the titles from the entry labels, and the centre test keeps out 11 px
  // labels elsewhere in the window.
  return d.where([&](const InspectedWidget &i) {
    return card && i.className == QLatin1String("QLabel") && i.fontPixelSize == 11 &&
           card->geometry.contains(i.geometry.center());
  });
}
// The row of the entry labelled `label`, its icon and its label.
struct SlashRowDrawn {
  const InspectedWidget *row = nullptr, *icon = nullptr, *label = nullptr;
};
// Finds the label by its text and takes its parent widget as the row and the label's sibling as
// the icon. With more than one sibling the last one inspected is kept. When the label is missing
// all three stay null, so a row or icon that is set means the label is set as well.
SlashRowDrawn slashRow(const WindowInspection &d, const char *label) {
  SlashRowDrawn r;
  r.label = d.withText(QString::fromLatin1(label));
  if (!r.label) return r;
  for (const InspectedWidget &i : d.widgets()) {
    // Compares live widgets and not geometry, so the inspected widgets must still exist when this
    // runs.
    if (i.widget == r.label->widget->parentWidget()) r.row = &i;
    if (i.widget && i.widget->parentWidget() == r.label->widget->parentWidget() && i.widget != r.label->widget) r.icon = &i;
  }
  return r;
}

// A Figure is a name, a function that reads a number from the inspection, and the number expected.
// Conditions without a natural measure are turned into 1 for met and 0 for not met, and -1 mostly
// stands for a widget that was not found. The row height of 34 is the 18 px icon with 8 above and
// 8 below.
const std::vector<Figure> slashFigures = {
    {"card width", [](const WindowInspection &d) { return widthOf(d.named(QStringLiteral("slashMenu"))); }, 260},
    {"group titles in order, upper case",
     [](const WindowInspection &d) {
       // The titles are joined with bars and must be the beginning of the full list.
       // "TEXT|LISTS|INSERT" passes although the card is cut off there, while "LISTS|INSERT" fails
       // because it does not start with the first group. At least two are asked for, so that the
       // order means something.
       QStringList titles;
       for (const InspectedWidget *h : slashHeaders(d)) titles << h->text;
       // The card shows as many as its height holds.
       return titles.size() >= 2 && QStringLiteral("TEXT|LISTS|INSERT|MEDIA|CODE AND FORMULAS|OTHER").startsWith(titles.join(QLatin1Char('|')))
                  ? 1
                  : 0;
     },
     1},
    {"group title's text 12 from the card's left, 8 above and 4 below it",
     [](const WindowInspection &d) {
       const InspectedWidget *card = d.named(QStringLiteral("slashMenu"));
       const auto headers = slashHeaders(d);
       if (!card || headers.empty()) return -1;
       // The title's padding lies in the label's content margins, not in its position. The text
       // therefore starts at the label's left edge plus its left margin, and that sum is measured
       // from the card's left edge.
       const QMargins m = qobject_cast<const QLabel *>(headers.front()->widget.data())->contentsMargins();
       return headers.front()->geometry.left() + m.left() - card->geometry.left() == 12 && m.top() == 8 && m.bottom() == 4 ? 1 : 0;
     },
     1},
    {"group title 11 px", [](const WindowInspection &d) { return slashHeaders(d).empty() ? -1 : slashHeaders(d).front()->fontPixelSize; }, 11},
    {"row: 8 above and below an 18 px icon", [](const WindowInspection &d) { return heightOf(slashRow(d, "H1").row); }, 34},
    {"icon 18 x 18, 12 from the row's left",
     [](const WindowInspection &d) {
       const SlashRowDrawn r = slashRow(d, "H1");
       // One figure checks two things: an icon of another size gives -1, and one of 18 x 18 gives
       // its distance from the row's left edge.
       return r.icon && r.row && r.icon->geometry.size() == QSize(18, 18) ? r.icon->geometry.left() - r.row->geometry.left() : -1;
     },
     12},
    {"10 between the icon and the label",
     [](const WindowInspection &d) {
       const SlashRowDrawn r = slashRow(d, "H1");
       // Testing the icon alone is enough, because slashRow sets it only after it has found the
       // label.
       return r.icon ? r.label->geometry.left() - r.icon->geometry.right() - 1 : -1;
     },
     10},
    {"the first row highlighted, the next not",
     [](const WindowInspection &d) {
       const SlashRowDrawn first = slashRow(d, "Text"), second = slashRow(d, "H1");
       // Compares the two fills with each other and not with a named colour, so the check holds in
       // both themes.
       return first.row && second.row && first.row->fill.rgb != second.row->fill.rgb ? 1 : 0;
     },
     1},
    {"labels in the on-surface colour", [](const WindowInspection &d) { const auto *l = d.withText(QStringLiteral("H2")); return l && l->ink.is("onSurface") ? 1 : 0; }, 1},
};

TEST(ScreenSweepPopups, TheSlashMenuIsKeptAsItIsDrawnInBothThemes) {
  NoteOnScreen n;
  ASSERT_NE(n.page(), nullptr);
  n.inBothLooks([&](const QString &look) {
    // The caret goes to offset 43, the end of the sentence, and Return then opens an empty
    // paragraph below it for the slash. The first block keeps its text, so the second look can do
    // the same from the same place.
    n.caretAt(int(qstrlen(sentence)));
    QTest::keyClick(n.page()->editor(), Qt::Key_Return);
    QTest::keyClick(n.page()->editor(), Qt::Key_Slash);
    // An ASSERT, because the card found here is sent a key press further down and must not be
    // null.
    ASSERT_TRUE(settleUntil(n.world.clock, 1, [] { return openSlashMenuCard() != nullptr; }));
    // The card can exist before it has been laid out and painted; this frame comes before the
    // picture and the measurements.
    n.s->frame();
    widget_inspector::saveInspection(n.window(), QStringLiteral("sweep_slash_menu_") + look);
    const WindowInspection drawn(n.window());
    expectFigures(drawn, slashFigures);
    // Below the caret with 4 px between, the card starting at the caret's left edge.
    QTest::keyClick(openSlashMenuCard(), Qt::Key_Escape);
    // Escape has to have taken the card away by the end of this frame, otherwise the next look
    // would find the old card and not open its own.
    n.s->frame();
    EXPECT_EQ(openSlashMenuCard(), nullptr);
  });
}

// ---- the floating toolbar ----

const std::vector<Figure> floatingFigures = {
    {"bar height", [](const WindowInspection &d) { return heightOf(d.named(QString::fromLatin1(FloatingToolbarWidget::containerKey))); }, 32},
    {"items 30 x 30",
     [](const WindowInspection &d) {
       // Counts the misfits, so the expected value is 0. The separators are left out because they
       // are not square buttons, and the items with ".h4_" in their name are not held to this
       // size.
       int wrong = 0;
       for (const InspectedWidget *i : d.where([](const InspectedWidget &w) {
              return w.objectName.startsWith(QLatin1String(FloatingToolbarWidget::itemKeyPrefix)) &&
                     !w.objectName.contains(QLatin1String("placeholder")) && !w.objectName.contains(QLatin1String(".h4_"));
            }))
         wrong += i->geometry.size() != QSize(30, 30);
       return wrong;
     },
     0},
    {"separators between the groups", [](const WindowInspection &d) {
       // The separators are items too, told apart by "placeholder" in their object name, which is
       // why the size figure has to skip them.
       return int(d.where([](const InspectedWidget &w) { return w.objectName.contains(QLatin1String("item_editor.placeholder")); }).size());
     }, 4},
    {"no item carries a tooltip",
     [](const WindowInspection &d) {
       int with = 0;
       for (const InspectedWidget *i : d.where([](const InspectedWidget &w) {
              return w.objectName.startsWith(QLatin1String(FloatingToolbarWidget::itemKeyPrefix));
            }))
         with += !i->toolTip.isEmpty();
       // A count is returned and not a yes or no, so a failure shows how many items have a
       // tooltip.
       return with;
     },
     0},
};

TEST(ScreenSweepPopups, TheFloatingToolbarIsKeptAsItIsDrawnInBothThemes) {
  // The format bar is left unpinned here, while the other tests keep the default of a pinned one.
  NoteOnScreen n(false);
  ASSERT_NE(n.page(), nullptr);
  n.inBothLooks([&](const QString &look) {
    n.caretAt(0);
    // The toolbar is brought up by a selection, not by a bare caret: the first 8 characters are
    // taken.
    n.selectFromStart(8);
    FloatingToolbar *floating = nullptr;
    // Waits with QTest::qWaitFor, which runs the real event loop for up to 5 seconds by default,
    // and not on the world's clock as settleUntil does. The toolbar is looked up again on each try
    // because it may not exist yet, and the last try leaves the pointer set.
    ASSERT_TRUE(QTest::qWaitFor([&] {
      floating = n.page()->findChild<FloatingToolbar *>();
      return floating && floating->toolbarWidget() && floating->toolbarWidget()->isVisible();
    }));
    n.s->frame();
    widget_inspector::saveInspection(n.window(), QStringLiteral("sweep_floating_toolbar_") + look);
    expectFigures(WindowInspection(n.window()), floatingFigures);
    // Drops the selection, so that the next look starts from a bare caret and has to bring the
    // toolbar up anew.
    n.caretAt(0);
  });
}

// ---- the find bar ----

const std::vector<Figure> findBarFigures = {
    {"52 below the window's top", [](const WindowInspection &d) { const auto *b = d.named(QStringLiteral("noteFindBar")); return b ? b->geometry.top() : -1; }, 52},
    {"40 left of the window's right edge",
     [](const WindowInspection &d) {
       const auto *b = d.named(QStringLiteral("noteFindBar"));
       // The distance to the right edge, with 1 taken off because right() is the last column
       // inside the bar. In a window 1400 wide a bar whose right() is 1359 gives 1400 - 1359 - 1 =
       // 40.
       return b ? b->widget->window()->width() - b->geometry.right() - 1 : -1;
     },
     40},
    {"find field 200 x 30", [](const WindowInspection &d) { const auto *f = d.named(QStringLiteral("noteFindField")); return f && f->geometry.size() == QSize(200, 30) ? 1 : 0; }, 1},
    {"counter at least 80 wide", [](const WindowInspection &d) { return widthOf(d.named(QStringLiteral("findCounter"))) >= 80 ? 1 : 0; }, 1},
    {"buttons 30 x 30",
     [](const WindowInspection &d) {
       const InspectedWidget *bar = d.named(QStringLiteral("noteFindBar"));
       // A sum that reaches 4 only with four buttons of the right size. Each good one adds 1 and
       // each bad one takes off 100, so three good and one bad give -97, and a fifth good button
       // would give 5. Tool buttons outside the bar are not counted.
       int right = 0;
       for (const InspectedWidget *b : allOfClass(d, "QToolButton"))
         if (bar && bar->geometry.contains(b->geometry)) right += b->geometry.size() == QSize(30, 30) ? 1 : -100;
       return right;
     },
     4},
};

TEST(ScreenSweepPopups, TheFindBarIsKeptAsItIsDrawnInBothThemes) {
  NoteOnScreen n;
  ASSERT_NE(n.page(), nullptr);
  n.inBothLooks([&](const QString &look) {
    n.caretAt(0);
    QTest::keyClick(n.page()->editor(), Qt::Key_F, Qt::ControlModifier);
    NoteFindBar *bar = nullptr;
    // The lambda both looks the bar up and stores it, so `bar` is set once the wait succeeds. The
    // ASSERT guards the uses of the pointer below.
    ASSERT_TRUE(settleUntil(n.world.clock, 1, [&] { return (bar = n.window()->findChild<NoteFindBar *>()) && bar->isVisible(); }));
    // The word "the" stands twice in the sentence, so the search has something to count.
    QTest::keyClicks(bar->findField(), QStringLiteral("the"));
    // The counter is filled in some time after the typing. Waiting for its "of" keeps the saved
    // picture from showing the bar before the search has answered; the result of the wait itself
    // is not checked.
    settleUntil(n.world.clock, 50, [&] { return bar->counter()->text().contains(QLatin1String("of")); });
    n.s->frame();
    widget_inspector::saveInspection(n.window(), QStringLiteral("sweep_find_bar_") + look);
    const WindowInspection drawn(n.window());
    expectFigures(drawn, findBarFigures);
    QTest::keyClick(bar->findField(), Qt::Key_Escape);
    n.s->frame();
  });
}

using shell_on_screen::whenModal;

// ---- the dialogs' figures ----

const InspectedWidget *fieldWithHint(const WindowInspection &d, const char *hint) {
  const auto found = d.where([&](const InspectedWidget &i) { return i.className == QLatin1String("QLineEdit") && i.text == QString::fromUtf8(hint); });
  return found.empty() ? nullptr : found.front();
}

// These are read before anything is typed into the address field, which the last figure depends
// on: Insert must still be disabled. The gap of 12 is measured from the text field down to the
// "URL" label, not to the address field below that label.
const std::vector<Figure> linkDialogFigures = {
    {"text field 360 wide", [](const WindowInspection &d) { return widthOf(fieldWithHint(d, "Visible text")); }, 360},
    {"address field 360 wide", [](const WindowInspection &d) { return widthOf(fieldWithHint(d, "https://…")); }, 360},
    {"12 between the text field and the address field",
     [](const WindowInspection &d) { return gapBelow(fieldWithHint(d, "Visible text"), d.withText(QStringLiteral("URL"))); }, 12},
    {"Insert is filled", [](const WindowInspection &d) { return drawnAs(d, "Insert", "filled", false); }, 1},
    {"Cancel is a text button", [](const WindowInspection &d) { return drawnAs(d, "Cancel", "text", false); }, 1},
    {"Cancel, then Insert",
     [](const WindowInspection &d) {
       const auto *cancel = d.buttonWithText(QStringLiteral("Cancel"));
       const auto *insert = d.buttonWithText(QStringLiteral("Insert"));
       return cancel && insert && cancel->geometry.right() < insert->geometry.left() ? 1 : 0;
     },
     1},
    {"Insert waits for a text and an address", [](const WindowInspection &d) { const auto *b = d.buttonWithText(QStringLiteral("Insert")); return b && !b->enabled ? 1 : 0; }, 1},
};

// The column's width is read off a "Default" button and assumes that the button fills the column.
// The section label packs two values into one number, size times 1000 plus weight: 14 px at weight
// 500 gives 14 * 1000 + 500 = 14500, so a change in either one shows.
const std::vector<Figure> formatDialogFigures = {
    {"column 360 wide", [](const WindowInspection &d) { return widthOf(d.buttonWithText(QStringLiteral("Default"))); }, 360},
    {"scope line in the small text (12 px)",
     [](const WindowInspection &d) { const auto *l = d.withText(QStringLiteral("Applies to the current selection.")); return l ? l->fontPixelSize : -1; }, 12},
    {"12 between the scope line and the preview",
     [](const WindowInspection &d) {
       // Both ends are found by their exact text, so rewording either line makes this -1 and not
       // 12.
       return gapBelow(d.withText(QStringLiteral("Applies to the current selection.")), d.withText(QStringLiteral("Sample — AaBbCc 123")));
     },
     12},
    {"preview at least 56 high", [](const WindowInspection &d) { return heightOf(d.withText(QStringLiteral("Sample — AaBbCc 123"))) >= 56 ? 1 : 0; }, 1},
    {"16 between the preview and the first section",
     [](const WindowInspection &d) { return gapBelow(d.withText(QStringLiteral("Sample — AaBbCc 123")), d.withText(QStringLiteral("Text color"))); }, 16},
    {"6 between a section's label and its field",
     [](const WindowInspection &d) { return gapBelow(d.withText(QStringLiteral("Text color")), d.buttonWithText(QStringLiteral("Default"))); }, 6},
    {"16 between sections",
     [](const WindowInspection &d) { return gapBelow(d.buttonWithText(QStringLiteral("Default")), d.withText(QStringLiteral("Background"))); }, 16},
    {"section label 14 px, weight 500",
     [](const WindowInspection &d) { const auto *l = d.withText(QStringLiteral("Text color")); return l ? l->fontPixelSize * 1000 + l->fontWeight : -1; }, 14500},
};

// The formatting chips are looked up by tooltip, and the first match is taken. A caller must allow
// for null when no widget has that tooltip.
const InspectedWidget *chip(const WindowInspection &d, const char *tip) {
  const auto found = d.where([&](const InspectedWidget &i) { return i.toolTip == QLatin1String(tip); });
  return found.empty() ? nullptr : found.front();
}

// The preview is taken to span the column, so its width stands for the column's. A chip's 40 is
// its 20 px icon with 10 on either side.
const std::vector<Figure> markStyleFigures = {
    {"column 360 wide", [](const WindowInspection &d) { return widthOf(d.withText(QStringLiteral("Sample — AaBbCc 123"))); }, 360},
    {"12 between the hint and the preview",
     [](const WindowInspection &d) {
       // The hint is matched by its opening words only, so the rest of the sentence may change
       // without touching this figure.
       const auto hint = d.where([](const InspectedWidget &i) { return i.text.startsWith(QLatin1String("Choose the formatting")); });
       return hint.empty() ? -1 : gapBelow(hint.front(), d.withText(QStringLiteral("Sample — AaBbCc 123")));
     },
     12},
    {"16 between the preview and the chips",
     [](const WindowInspection &d) { return gapBelow(d.withText(QStringLiteral("Sample — AaBbCc 123")), chip(d, "Bold")); }, 16},
    {"chips 40 x 40 (10 around a 20 px icon)",
     [](const WindowInspection &d) { const auto *c = chip(d, "Italic"); return c && c->geometry.size() == QSize(40, 40) ? 1 : 0; }, 1},
    {"8 between chips", [](const WindowInspection &d) { return gapRightOf(chip(d, "Bold"), chip(d, "Italic")); }, 8},
    {"16 between the chips and the first section", [](const WindowInspection &d) { return gapBelow(chip(d, "Bold"), d.withText(QStringLiteral("Text color"))); }, 16},
};

// Picks the colour buttons by tooltip: one that begins with "#" or with "Standaard". The order is
// that of the inspection, and the figures below rely on the first two being neighbours in one row.
std::vector<const InspectedWidget *> swatches(const WindowInspection &d) {
  return d.where([](const InspectedWidget &i) {
    return i.className == QLatin1String("QToolButton") && (i.toolTip.startsWith(QLatin1Char('#')) || i.toolTip.startsWith(QLatin1String("Standaard")));
  });
}

// The 17 swatches are the standard one and the 16 presets. The width of the preset area is that of
// the first swatch's parent widget.
const std::vector<Figure> colorPickerFigures = {
    {"preset area 380 wide",
     [](const WindowInspection &d) { return swatches(d).empty() ? -1 : swatches(d).front()->widget->parentWidget()->width(); }, 380},
    {"standard swatch first, then the 16 text presets", [](const WindowInspection &d) { return int(swatches(d).size()); }, 17},
    {"8 between the circles of neighbouring swatches",
     [](const WindowInspection &d) {
       const auto s = swatches(d);
       // A swatch's box holds its 32 px circle in its middle.
       return s.size() < 2 ? -1 : (s[1]->geometry.center().x() - s[0]->geometry.center().x()) - 32;
     },
     8},
    {"custom colour box 40 x 40",
     [](const WindowInspection &d) {
       // The box is recognised by its size alone, so a count of 1 says both that it is there and
       // that it measures 40 x 40. Another label of that size in the dialog would make it 2.
       const auto boxes = d.where([](const InspectedWidget &i) { return i.className == QLatin1String("QLabel") && i.geometry.size() == QSize(40, 40); });
       return int(boxes.size());
     },
     1},
    {"Use is filled", [](const WindowInspection &d) { return drawnAs(d, "Use", "filled", false); }, 1},
    {"Cancel, then Use",
     [](const WindowInspection &d) {
       const auto *cancel = d.buttonWithText(QStringLiteral("Cancel"));
       const auto *use = d.buttonWithText(QStringLiteral("Use"));
       return cancel && use && cancel->geometry.right() < use->geometry.left() ? 1 : 0;
     },
     1},
    {"Cancel is a text button", [](const WindowInspection &d) { return drawnAs(d, "Cancel", "text", false); }, 1},
};

// The category bar is found by position, as the first widget at depth 0 that touches the top edge,
// and the width of the box is read from the emoji list.
const std::vector<Figure> emojiFigures = {
    {"box 380 wide", [](const WindowInspection &d) { return widthOf(ofClass(d, "QListView")); }, 380},
    {"category bar 46 high", [](const WindowInspection &d) { const auto bars = d.where([](const InspectedWidget &i) { return i.depth == 0 && i.geometry.top() == 0; }); return bars.empty() ? -1 : heightOf(bars.front()); }, 46},
    {"grid on the surface colour", [](const WindowInspection &d) { const auto *g = ofClass(d, "QListView"); return g && g->fill.is("surface") ? 1 : 0; }, 1},
};

// The heading row is measured through the parent widget of its "Home" label, and a chosen chip is
// told by its fill. The picker is therefore expected to open at Home with the folders chip chosen.
const std::vector<Figure> noteLinkPickerFigures = {
    {"column 480 wide", [](const WindowInspection &d) { return widthOf(fieldWithHint(d, "Link text")); }, 480},
    {"column 520 high: from the link text's label to the list's foot",
     [](const WindowInspection &d) {
       // The link text's field reports the same words through its hint, so the class is needed to
       // get the label above it.
       const auto labels = d.where([](const InspectedWidget &i) { return i.className == QLatin1String("QLabel") && i.text == QLatin1String("Link text"); });
       const InspectedWidget *list = ofClass(d, "QListWidget");
       // Both end rows belong to the column, hence the + 1: a label at 20 and a list whose last
       // row is 539 give 539 - 20 + 1 = 520.
       return labels.empty() || !list ? -1 : list->geometry.bottom() - labels.front()->geometry.top() + 1;
     },
     520},
    {"8 between the link text and the search field", [](const WindowInspection &d) { return gapBelow(fieldWithHint(d, "Link text"), fieldWithHint(d, "Search")); }, 8},
    {"8 between the search field and the chips", [](const WindowInspection &d) { return gapBelow(fieldWithHint(d, "Search"), d.buttonWithText(QStringLiteral("Folders"))); }, 8},
    {"6 between chips", [](const WindowInspection &d) { return gapRightOf(d.buttonWithText(QStringLiteral("Folders")), d.buttonWithText(QStringLiteral("Recently opened"))); }, 6},
    {"header row 32 high", [](const WindowInspection &d) { const auto *h = d.withText(QStringLiteral("Home")); return h ? h->widget->parentWidget()->height() : -1; }, 32},
    {"the folders chip chosen", [](const WindowInspection &d) { const auto *c = d.buttonWithText(QStringLiteral("Folders")); return c && c->fill.is("secondaryContainer") ? 1 : 0; }, 1},
};

// ---- the link dialog ----

TEST(ScreenSweepPopups, TheLinkDialogIsKeptAsItIsDrawnInBothThemes) {
  NoteOnScreen n;
  ASSERT_NE(n.page(), nullptr);
  n.inBothLooks([&](const QString &look) {
    n.selectFromStart(8);
    // The first callback opens the dialog with Ctrl+K, and the second runs while it is up. The
    // result is checked because a dialog that does not appear would otherwise leave the figures
    // unread without a failure.
    EXPECT_TRUE(whenModal<LinkDialog>([&] { QTest::keyClick(n.page()->editor(), Qt::Key_K, Qt::ControlModifier); },
                                      [&](LinkDialog &d) {
                                        widget_inspector::saveInspection(&d, QStringLiteral("sweep_link_dialog_") + look);
                                        expectFigures(WindowInspection(&d), linkDialogFigures);
                                        // An address that is none shows its error in the theme's error colour.
                                        d.urlField()->setText(QStringLiteral("not an address"));
                                        // Gives the error label and its colour a few turns of the
                                        // event loop to settle before the dialog is read a second
                                        // time.
                                        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
                                        // A new inspection is needed, since the one used for the
                                        // figures was made before the address was set.
                                        const WindowInspection wrong(&d);
                                        const InspectedWidget *error = wrong.withText(QStringLiteral("Not a valid web address"));
                                        // On failure the message names the colour that was found,
                                        // or "none" when the error label is not there at all.
                                        EXPECT_TRUE(error && error->ink.is("error")) << (error ? error->ink.name().toStdString() : "none");
                                        d.reject();
                                      }));
    n.s->frame();
  });
}

// ---- the format dialog and its colour picker ----

TEST(ScreenSweepPopups, TheFormatDialogAndTheColourPickerAreKeptAsTheyAreDrawnInBothThemes) {
  NoteOnScreen n;
  ASSERT_NE(n.page(), nullptr);
  n.inBothLooks([&](const QString &look) {
    n.selectFromStart(8);
    EditorFormatBar *bar = n.s->shell->editorPane()->formatBar();
    ASSERT_NE(bar, nullptr);
    // The button is fetched by its item id and not by its text or position; the cast gives null if
    // that item is missing or is not a button, which the next line stops at.
    auto *format = qobject_cast<QAbstractButton *>(bar->toolbarItemView(QStringLiteral("editor.format_popup")));
    ASSERT_NE(format, nullptr);
    // The colour picker is opened from inside this callback, so two modal dialogs are nested. The
    // inner one has to be rejected before the outer one.
    EXPECT_TRUE(whenModal<FormatDialog>([&] { QTest::mouseClick(format, Qt::LeftButton); }, [&](FormatDialog &d) {
      widget_inspector::saveInspection(&d, QStringLiteral("sweep_format_dialog_") + look);
      expectFigures(WindowInspection(&d), formatDialogFigures);
      // The text colour's field opens the colour picker.
      QAbstractButton *field = nullptr;
      // More than one field can read "Default". There is no break, but `!field` keeps the first
      // visible one, which is taken to be the text colour's.
      for (QAbstractButton *b : d.findChildren<QAbstractButton *>())
        if (b->text() == QLatin1String("Default") && b->isVisible() && !field) field = b;
      // An EXPECT and an if, not an ASSERT: an ASSERT would return from the callback before the
      // reject at its end and leave the format dialog open.
      EXPECT_NE(field, nullptr);
      if (field) {
        EXPECT_TRUE(whenModal<ColorPickerDialog>([&] { QTest::mouseClick(field, Qt::LeftButton); },
                                                 [&](ColorPickerDialog &picker) {
                                                   widget_inspector::saveInspection(
                                                       &picker, QStringLiteral("sweep_color_picker_") + look);
                                                   expectFigures(WindowInspection(&picker), colorPickerFigures);
                                                   picker.reject();
                                                 }));
      }
      d.reject();
    }));
    n.s->frame();
  });
}

// ---- the mark-style dialog ----

TEST(ScreenSweepPopups, TheMarkStyleDialogIsKeptAsItIsDrawnInBothThemes) {
  NoteOnScreen n;
  ASSERT_NE(n.page(), nullptr);
  n.inBothLooks([&](const QString &look) {
    // A bare caret is enough here, whereas the link and format dialogs are opened over a selected
    // word.
    n.caretAt(0);
    EXPECT_TRUE(whenModal<MarkStyleDialog>(
        [&] { QTest::keyClick(n.page()->editor(), Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier); },
        [&](MarkStyleDialog &d) {
          widget_inspector::saveInspection(&d, QStringLiteral("sweep_mark_style_") + look);
          expectFigures(WindowInspection(&d), markStyleFigures);
          d.reject();
        }));
    n.s->frame();
  });
}

// ---- the emoji picker and the note-link picker, from the slash menu ----

TEST(ScreenSweepPopups, TheEmojiAndNoteLinkPickersAreKeptAsTheyAreDrawnInBothThemes) {
  NoteOnScreen n;
  ASSERT_NE(n.page(), nullptr);
  // Gives the picker a note to list besides the one that is open.
  await(n.s->controller().repo().createNote(std::nullopt, QStringLiteral("Harbour walk")));
  n.inBothLooks([&](const QString &look) {
    // Runs one slash command: opens the menu at the end of the sentence, types the filter and
    // takes the highlighted entry with Return. Both the filter and Return go to the card, not to
    // the editor. It is called as the opening step of whenModal, because Return is what brings the
    // dialog up.
    auto slash = [&](const QString &filter) {
      n.caretAt(int(qstrlen(sentence)));
      QTest::keyClick(n.page()->editor(), Qt::Key_Slash);
      ASSERT_TRUE(settleUntil(n.world.clock, 1, [] { return openSlashMenuCard() != nullptr; }));
      QTest::keyClicks(openSlashMenuCard(), filter);
      QTest::keyClick(openSlashMenuCard(), Qt::Key_Return);
    };
    EXPECT_TRUE(whenModal<EmojiPickerDialog>([&] { slash(QStringLiteral("emoji")); }, [&](EmojiPickerDialog &d) {
      widget_inspector::saveInspection(&d, QStringLiteral("sweep_emoji_picker_") + look);
      expectFigures(WindowInspection(&d), emojiFigures);
      d.reject();
    }));
    n.s->frame();
    // QDialog fits many dialogs, so the text "Link to note" is passed at the end to say which one
    // is meant.
    EXPECT_TRUE(whenModal<QDialog>(
        [&] { slash(QStringLiteral("link naar notitie")); },
        [&](QDialog &d) {
          // Waits until no busy ring is visible in the dialog, so that the picture and the figures
          // do not catch it while it is loading. The rings are searched for afresh on each try and
          // matched by class name, which needs no header for them.
          settleUntil(n.world.clock, 10, [&] {
            for (QWidget *ring : d.findChildren<QWidget *>())
              if (ring->isVisible() && ring->inherits("BusyRing")) return false;
            return true;
          });
          widget_inspector::saveInspection(&d, QStringLiteral("sweep_note_link_picker_") + look);
          expectFigures(WindowInspection(&d), noteLinkPickerFigures);
          d.reject();
        },
        QStringLiteral("Link to note")));
    n.s->frame();
  });
}

// ---- the context menu ----

TEST(ScreenSweepPopups, TheContextMenuIsKeptAsItIsDrawnInBothThemes) {
  NoteOnScreen n;
  ASSERT_NE(n.page(), nullptr);
  n.inBothLooks([&](const QString &look) {
    n.selectFromStart(8);
    // In a scroll area the viewport is the widget that receives the mouse, so the click goes there
    // and `at` is in its coordinates.
    QWidget *viewport = n.page()->editor()->viewport();
    const QPoint at = viewport->rect().topLeft() + QPoint(60, 30);
    QTest::mousePress(viewport, Qt::RightButton, {}, at);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
    n.s->frame();
    QWidget *menu = nullptr;
    // The menu is a widget inside the home window and is found by class name. Hidden ones are
    // passed over, since a closed menu may still exist as a child.
    settleUntil(n.world.clock, 1, [&] {
      for (QWidget *w : n.window()->findChildren<QWidget *>())
        if (w->inherits("ScrollableContextMenu") && w->isVisible()) menu = w;
      return menu != nullptr;
    });
    ASSERT_NE(menu, nullptr);
    widget_inspector::saveInspection(n.window(), QStringLiteral("sweep_context_menu_") + look);
    // One group of three entries: cut, copy and paste.
    QStringList entries;
    const WindowInspection drawn(n.window());
    // Gathers the texts of the push buttons that lie inside the menu, in the order of the
    // inspection, so the comparison below covers the order as well as the words.
    for (const InspectedWidget &i : drawn.widgets())
      if (i.className == QLatin1String("QPushButton") && menu->isAncestorOf(i.widget)) entries << i.text;
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Paste")}));
    // Sent to the menu itself, to close it before the next look opens another.
    QTest::keyClick(menu, Qt::Key_Escape);
    n.s->frame();
  });
}

// ---- the Markdown source dialog of a Markdown note ----

const std::vector<Figure> markdownSourceFigures = {
    {"source field 560 wide", [](const WindowInspection &d) { return widthOf(ofClass(d, "QPlainTextEdit")); }, 560},
    {"in JetBrains Mono at 13 px",
     [](const WindowInspection &d) {
       const auto *f = ofClass(d, "QPlainTextEdit");
       // The size is returned only when the font family matches. With a fallback font this reads
       // -1 even at 13 px, so one figure covers both.
       return f && f->fontFamily == QLatin1String("JetBrains Mono") ? f->fontPixelSize : -1;
     },
     13},
    {"Save is filled", [](const WindowInspection &d) { return drawnAs(d, "Save", "filled", false); }, 1},
    {"Cancel is a text button", [](const WindowInspection &d) { return drawnAs(d, "Cancel", "text", false); }, 1},
};

TEST(ScreenSweepPopups, TheMarkdownSourceDialogIsKeptAsItIsDrawnInBothThemes) {
  NoteOnScreen n;
  ASSERT_NE(n.page(), nullptr);
  ShellController &ctl = n.s->controller();
  // The constructor's note stays as it is; this second one is created, given its Markdown text and
  // only then selected, so that it opens with its content in place.
  const NoteMeta md = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Workspace notes")));
  await(ctl.repo().notes()->updateNote(md.id, Json{{"markdown", "# Plan\n\nTomatoes along the fence\n"}}));
  await(ctl.selectNote(md));
  // A page with an editor is already there from the first note, so the id is compared too. Without
  // that the wait could end before the Markdown note is the selected one.
  ASSERT_TRUE(settleUntil(n.world.clock, 10, [&] { return n.page() && n.page()->editor() && ctl.selectedNote()->id == md.id; }));
  n.inBothLooks([&](const QString &look) {
    EditorFormatBar *bar = n.s->shell->editorPane()->formatBar();
    ASSERT_NE(bar, nullptr);
    QToolButton *source = nullptr;
    // The button is told by its tooltip and must be visible. The loop has no break, so with
    // several matches the last would be used.
    for (QToolButton *b : bar->buttons())
      if (b->toolTip() == QLatin1String("Markdown source") && b->isVisible()) source = b;
    ASSERT_NE(source, nullptr);
    // The dialog is asked for as a plain QDialog, so the text "Markdown source" at the end picks
    // it out.
    EXPECT_TRUE(whenModal<QDialog>(
        [&] { QTest::mouseClick(source, Qt::LeftButton); },
        [&](QDialog &d) {
          widget_inspector::saveInspection(&d, QStringLiteral("sweep_markdown_source_") + look);
          expectFigures(WindowInspection(&d), markdownSourceFigures);
          d.reject();
        },
        QStringLiteral("Markdown source")));
    n.s->frame();
  });
}

// ---- the note-link menu ----

TEST(ScreenSweepPopups, TheNoteLinkMenuIsKeptAsItIsDrawnInBothThemes) {
  NoteOnScreen n;
  ASSERT_NE(n.page(), nullptr);
  const NoteMeta target = await(n.s->controller().repo().createNote(std::nullopt, QStringLiteral("Harbour walk")));
  {
    // The link is put on characters 0 to 8, the word "Tomatoes", straight through a transaction
    // and without the link dialog. This happens once, before the looks, so both read the same
    // link. The transaction is moved into apply and is not used afterwards.
    Transaction link = n.state().transaction();
    link.formatText(n.state().getNodeAtPath(Path{0}), 0, 8, Json{{"href", noteLinkHref(target.id).toStdString()}});
    n.state().apply(std::move(link));
  }
  n.inBothLooks([&](const QString &look) {
    n.caretAt(0);
    // A right click on the linked word, as a person points at it.
    auto *text = dynamic_cast<TextBlockComponentView *>(NodeExtensions::context(*n.state().getNodeAtPath(Path{0}), n.state()));
    ASSERT_NE(text, nullptr);
    // Offset 3 lies between "Tom" and "atoes", well inside the linked 0 to 8, so the click does
    // not land on the edge of the link. The rectangle is optional and is tested before it is used.
    const std::optional<QRectF> caret = text->richText().getCursorRectInPosition(Position(Path{0}, 3));
    ASSERT_TRUE(caret.has_value());
    const QPoint at = text->richText().localToGlobal(caret->center()).toPoint();
    QTest::mouseClick(n.page()->editor()->viewport(), Qt::RightButton, {}, at);
    QMenu *menu = nullptr;
    // The menu is looked up by object name on each try, as it is made only after the click. Its
    // being visible is part of the condition, so a hidden one does not end the wait.
    ASSERT_TRUE(settleUntil(n.world.clock, 1, [&] {
      menu = n.window()->findChild<QMenu *>(QStringLiteral("noteLinkMenu"));
      return menu && menu->isVisible();
    }));
    n.s->frame();
    // A QMenu is a window of its own, so it is inspected directly; the context menu, by contrast,
    // is read as part of the home window.
    widget_inspector::saveInspection(menu, QStringLiteral("sweep_note_link_menu_") + look);
    const std::vector<menu_inspection::MenuRow> rows = menu_inspection::inspectMenu(*menu);
    QStringList texts;
    for (const menu_inspection::MenuRow &row : rows) {
      SCOPED_TRACE(row.text.toStdString());
      texts << row.text;
      // Rows 40 high, the icon 18 px, 12 px before the label (read off its first ink).
      EXPECT_EQ(row.geometry.height(), 40);
      EXPECT_EQ(row.iconBox.width(), 18);
      // A range and not exactly 12, because a letter's first ink does not start right at the edge
      // of its box and the offset differs from letter to letter.
      EXPECT_GE(row.gapBeforeLabel, 11);
      EXPECT_LE(row.gapBeforeLabel, 14);
    }
    // Without a way to change the target from a right click: open, open in a new tab, remove.
    ASSERT_EQ(texts.size(), 3);
    // The ASSERT on the size comes first because first() and last() may not be called on an empty
    // list.
    EXPECT_EQ(texts.first(), QStringLiteral("Open note"));
    EXPECT_EQ(texts.last(), QStringLiteral("Remove link"));
    // An open popup menu takes the mouse and keyboard input, so it has to be closed before the
    // next look can click in the editor.
    menu->close();
    n.s->frame();
  });
}

}  // namespace screen_sweep_popups_test
