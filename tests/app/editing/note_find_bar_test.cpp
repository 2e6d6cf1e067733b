/*
 * Drives the find and replace bar with simulated keys and clicks in a real editor widget, then
 * checks the counter, the selection and the document it leaves behind. FindWindow builds a new
 * state, editor and window per test around one fake clock, so undo grouping and the size animation
 * move on only when a test advances time. Tests reach the bar through openNoteFindBar(), which,
 * like keepEditorFocusNotifier(), is shared by the whole process. The fixture therefore resets the
 * notifier on entry and dismisses the bar on exit, so that one test leaves nothing open for the
 * next.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include "app/editing/note_find_bar.h"
#include "app/l10n/localization_scope.h"
#include "app/l10n/lookup_app_localizations.h"
#include "app/theme/app_theme.h"
#include "app/theme/material_icons.h"
#include "app/theme/theme_style.h"
#include "engine/editor/block_component/standard_block_components.h"
#include "engine/editor/editor_component/service/focus_node.h"
#include "engine/editor/editor_component/service/keep_editor_focus_notifier.h"
#include "engine/editor/editor_component/service/scroll/editor_scroll_controller.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor/find_replace/search_service_v3.h"
#include "engine/editor_state/editor_state.h"
#include "engine/toolkit_ext/overlay/overlay.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fixtures.h"
#include "tests/support/editor_frame.h"

namespace {

// "The cat sat.", a list item holding a nested item with "a cat", and "CAT and cat.".
Json findDocument() {
  // Searching "cat" finds four matches in document order: {0} 4 to 7, {1, 0} 2 to 5, {2} 0 to 3
  // and {2} 8 to 11. "CAT" counts because the search ignores case, and the last match is a bold
  // run of its own. The expected counters and selections in the tests rest on these offsets, so a
  // change to the text changes them too.
  return Json::parse(R"({"document": {"type": "page", "children": [
    {"type": "paragraph", "data": {"delta": [{"insert": "The cat sat."}]}},
    {"type": "bulleted_list", "data": {"delta": [{"insert": "pets"}]}, "children": [
      {"type": "bulleted_list", "data": {"delta": [{"insert": "a cat"}]}}]},
    {"type": "paragraph", "data": {"delta": [{"insert": "CAT and "}, {"insert": "cat", "attributes": {"bold": true}}, {"insert": "."}]}}]}})");
}

// Member order matters here: the state is given the clock's address and the controller is built
// from the state, so both must be declared after what they use. Destruction runs the other way
// round, and the clock outlives everything that reads it.
struct FindWindow {
  FakeClock clock;
  EditorState state;
  EditorScrollController controller{state};
  FocusNode focus;
  QWidget window;
  // Null until the constructor body creates the editor, so code that runs earlier may hold a way
  // to read this pointer but must not follow it.
  TesselEditor *editor = nullptr;

  FindWindow() : state(Document::fromJson(findDocument()), &clock) {
    // A count left over from an earlier test would upset the checks below that expect exactly 1 or
    // 0.
    keepEditorFocusNotifier().reset();
    new LocalizationScope(LocaleId(QStringLiteral("en")), &window);
    TesselEditorSettings settings;
    settings.editorState = &state;
    settings.editorScrollController = &controller;
    settings.focusNode = &focus;
    settings.blockBuilders = standardBlockComponentBuilderMap();
    settings.commandShortcutEvents = standardCommandShortcutEvents();
    // The lambda reads the editor when a command runs, not now: at this point the pointer is still
    // null, and copying its value would fix it at null.
    settings.commandShortcutEvents.append(noteFindCommands([this] { return editor; }));
    // The same clock as the state's, so one advance() moves the editor's animations and the undo
    // timing together.
    settings.clock = &clock;
    auto style = std::make_shared<EditorStyle>();
    style->padding = QMarginsF(40, 24, 40, 24);
    style->selectionColor = QColor(0x00, 0xBC, 0xF0, 0x40);
    settings.editorStyle = style;
    editor = new TesselEditor(std::move(settings), &window);
    window.resize(760, 420);
    // The window has no layout, so the editor does not follow the window's size and is given it by
    // hand.
    editor->resize(760, 420);
    window.show();
    frame();
  }
  // The bar is dismissed while its editor still exists, and the editor goes before the state,
  // controller and focus node it was given pointers to.
  ~FindWindow() {
    dismissNoteFindBar();
    delete editor;
    // Objects released with deleteLater() wait for an event loop, and none runs between tests.
    // Delivering the deferred deletes here keeps them from living on into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void frame() {

    runEditorFrame(editor->viewport());
  }
  // Sends the key straight to the editor, whichever widget has the focus, and runs a frame so that
  // the checks see its outcome. The event carries no text, so this suits shortcuts; typing into
  // the bar's fields goes through QTest instead.
  void press(int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(editor, &event);
    frame();
  }
  // Looks the bar up anew on every call and dereferences it unchecked, so a test must know that
  // one is open, hence the ASSERT_NE on openNoteFindBar() after a shortcut.
  NoteFindBar &bar() { return *openNoteFindBar(); }
  // The path must lead to a node that has a delta, since neither lookup is checked.
  QString text(const Path &path) const { return state.getNodeAtPath(path)->delta()->toPlainText(); }
};

TEST(NoteFindBar, CtrlFSearchesEveryBlockAndStepsAround) {
  FindWindow w;
  w.state.updateSelectionWithReason(Selection::collapsed(Position({0}, 0)), SelectionUpdateReason::uiEvent);
  w.press(Qt::Key_F, Qt::ControlModifier);
  ASSERT_NE(openNoteFindBar(), nullptr);
  EXPECT_FALSE(w.bar().replaceRowShown());
  EXPECT_EQ(keepEditorFocusNotifier().value(), 1);
  // An empty query leaves the counter blank, which differs from the "No results" of a query that
  // finds nothing.
  EXPECT_TRUE(w.bar().counter()->text().isEmpty());

  // The search follows the typing without Enter, and the first match becomes the editor's
  // selection: in "The cat sat." the word starts after four characters.
  QTest::keyClicks(w.bar().findField(), QStringLiteral("cat"));
  EXPECT_EQ(w.bar().counter()->text(), QStringLiteral("1 of 4"));
  EXPECT_EQ(w.state.selection(), Selection::single({0}, 4, 7));

  struct Step {
    bool up;
    const char *counter;
    Selection selection;
  };
  // The walk starts at 1 of 4. Three steps down reach the last match, passing through the nested
  // item, the fourth wraps to the first, and one step up from there wraps back to the last.
  const Step steps[] = {
      {false, "2 of 4", Selection::single({1, 0}, 2, 5)},
      {false, "3 of 4", Selection::single({2}, 0, 3)},
      {false, "4 of 4", Selection::single({2}, 8, 11)},
      {false, "1 of 4", Selection::single({0}, 4, 7)},
      {true, "4 of 4", Selection::single({2}, 8, 11)},
  };
  for (const Step &s : steps) {
    (s.up ? w.bar().previousButton() : w.bar().nextButton())->click();
    EXPECT_EQ(w.bar().counter()->text(), QString::fromLatin1(s.counter));
    EXPECT_EQ(w.state.selection(), s.selection) << s.counter;
  }
  // Enter in the find field goes to the next match.
  QTest::keyClick(w.bar().findField(), Qt::Key_Return);
  // The last step above ended on 4 of 4, so Enter wraps to the first match.
  EXPECT_EQ(w.bar().counter()->text(), QStringLiteral("1 of 4"));

  // The field now holds "catx". The selection is cleared rather than left on the last match found.
  QTest::keyClicks(w.bar().findField(), QStringLiteral("x"));
  EXPECT_EQ(w.bar().counter()->text(), QStringLiteral("No results"));
  EXPECT_FALSE(w.state.selection().has_value());
}

TEST(NoteFindBar, ReplaceAllIsOneUndoStepAndReplaceTakesTheCurrentMatch) {
  FindWindow w;
  w.press(Qt::Key_H, Qt::ControlModifier);
  ASSERT_NE(openNoteFindBar(), nullptr);
  EXPECT_TRUE(w.bar().replaceRowShown());
  w.bar().findField()->setText(QStringLiteral("cat"));
  w.bar().replaceField()->setText(QStringLiteral("dog"));
  w.frame();
  // The two pictures are written out for looking at; no check reads them.
  w.bar().grab().save(testOutputPath(QStringLiteral("note_find_bar.png")));
  w.window.grab().save(testOutputPath(QStringLiteral("note_find_bar_in_editor.png")));

  // The second match: the nested item.
  w.bar().nextButton()->click();
  // Replaces only the current match, 2 of 4. Three matches remain, and the one that followed moves
  // up into second place, so the counter reads 2 of 3 and {2} 0 to 3 is selected.
  w.bar().replaceButton()->click();
  EXPECT_EQ(w.text({1, 0}), QStringLiteral("a dog"));
  EXPECT_EQ(w.bar().counter()->text(), QStringLiteral("2 of 3"));
  EXPECT_EQ(w.state.selection(), Selection::single({2}, 0, 3));

  w.clock.advance(5000);  // the replacement is its own undo step
  w.bar().replaceAllButton()->click();
  EXPECT_EQ(w.text({0}), QStringLiteral("The dog sat."));
  // "CAT" becomes "dog" as well: the replacement goes in as typed and does not take over the
  // capitals of the match.
  EXPECT_EQ(w.text({2}), QStringLiteral("dog and dog."));
  EXPECT_EQ(w.bar().counter()->text(), QStringLiteral("No results"));
  // The replaced run keeps its formatting.
  EXPECT_EQ(w.state.getNodeAtPath({2})->delta()->toJson()[1]["attributes"]["bold"], true);

  // One undo brings back the three matches in both blocks, while {1, 0} keeps "a dog". Had the
  // clock not moved on, the single replacement could have been grouped with this step and undone
  // along with it.
  w.state.undoManager().undo();
  EXPECT_EQ(w.text({0}), QStringLiteral("The cat sat."));
  EXPECT_EQ(w.text({2}), QStringLiteral("CAT and cat."));
  EXPECT_EQ(w.text({1, 0}), QStringLiteral("a dog"));
}

TEST(NoteFindBar, EmptyReplacementChangesNothing) {
  FindWindow w;
  // Opened directly with a query, the bar has already searched by the time the call returns.
  NoteFindBar *bar = showNoteFindBar(*w.editor, w.state, QStringLiteral("cat"), true);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->counter()->text(), QStringLiteral("1 of 4"));
  // The query stands selected in the field, so typing at once would overwrite it.
  EXPECT_EQ(bar->findField()->selectedText(), QStringLiteral("cat"));
  const std::string before = w.state.document().toJsonText();
  // The replace field has not been filled. Neither button may then delete the matches, and
  // comparing the document's JSON text also catches changes in structure or formatting.
  bar->replaceAllButton()->click();
  bar->replaceButton()->click();
  EXPECT_EQ(w.state.document().toJsonText(), before);
}

TEST(NoteFindBar, EscapeClosesItClearsTheMatchAndReleasesTheFocusHolder) {
  FindWindow w;
  showNoteFindBar(*w.editor, w.state, QStringLiteral("sat"));
  ASSERT_TRUE(w.state.selection().has_value());
  QTest::keyClick(w.bar().findField(), Qt::Key_Escape);
  w.frame();
  EXPECT_EQ(openNoteFindBar(), nullptr);
  EXPECT_FALSE(w.state.selection().has_value());
  EXPECT_EQ(keepEditorFocusNotifier().value(), 0);
  // A bar that was merely hidden would still be found among the window's children.
  EXPECT_TRUE(w.window.findChildren<NoteFindBar *>().isEmpty());
}

// The panel is the high surface container darkened by black (more in the dark theme), every
// button is an icon of the app's own icon font with its word as the tooltip, and a change of the
// panel's size plays out over 200 ms on the editor's clock while the panel keeps its corner.
TEST(NoteFindBar, ItsPanelAndIconsComeFromTheThemeAndItsSizeChangesOnTheClock) {
  // Without the icon font, the comparisons below could set two pictures lacking the glyph side by
  // side and still pass.
  ASSERT_TRUE(hasMaterialIcon(QStringLiteral("arrow_upward")));
  struct Case {
    Brightness brightness;
    double black;
  };
  for (const Case &c : {Case{Brightness::light, 0.06}, Case{Brightness::dark, 0.14}}) {
    SCOPED_TRACE(c.brightness == Brightness::dark ? "dark" : "light");
    FindWindow w;
    const AppTheme theme = buildAppTheme(c.brightness);
    applyAppTheme(&w.window, theme);
    w.press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(openNoteFindBar(), nullptr);
    NoteFindBar &bar = w.bar();
    w.frame();

    const QColor high = QColor::fromRgba(theme.scheme.surfaceContainerHigh);
    // Laying black over a colour at share b multiplies each channel by 1 - b: a channel of 200
    // becomes 188 at 0.06 and 172 at 0.14.
    const QColor expected = QColor::fromRgbF(float(high.redF() * (1 - c.black)), float(high.greenF() * (1 - c.black)),
                                             float(high.blueF() * (1 - c.black)));
    const QColor panel = bar.grab().toImage().pixelColor(bar.width() / 2, 3);
    // One step of difference per channel is allowed, because the blend is rounded to whole colour
    // values.
    EXPECT_LE(std::abs(panel.red() - expected.red()), 1) << panel.name().toStdString();
    EXPECT_LE(std::abs(panel.green() - expected.green()), 1) << panel.name().toStdString();
    EXPECT_LE(std::abs(panel.blue() - expected.blue()), 1) << panel.name().toStdString();

    struct Button {
      QToolButton *button;
      const char *icon;
      const char *tooltip;
    };
    const QColor ink = QColor::fromRgba(theme.scheme.onSurfaceVariant);
    const Button buttons[] = {
        {bar.replaceToggle(), "expand_more", "Replace"},  {bar.previousButton(), "arrow_upward", "Previous"},
        {bar.nextButton(), "arrow_downward", "Next"},     {bar.closeButton(), "close", "Close"},
        {bar.replaceButton(), "find_replace", "Replace"}, {bar.replaceAllButton(), "change_circle", "Replace all"},
    };
    for (const Button &b : buttons) {
      SCOPED_TRACE(b.icon);
      EXPECT_TRUE(b.button->text().isEmpty());
      EXPECT_EQ(b.button->toolTip(), QString::fromLatin1(b.tooltip));
      EXPECT_EQ(b.button->size(), QSize(30, 30));
      // Compared pixel by pixel with an icon made here, so a wrong glyph, colour or size would
      // each show.
      EXPECT_EQ(b.button->icon().pixmap(18).toImage(),
                materialIcon(QString::fromLatin1(b.icon), ink, 18).pixmap(18).toImage());
    }

    // Opening the replace row: the panel grows to it over 200 ms, its top right corner in place.
    const QRect closed = bar.geometry();
    EXPECT_EQ(closed.top(), NoteFindBar::topMargin);
    // QRect::right() is the last column inside the rectangle, hence the extra 1: in a window 760
    // wide, a right() of 749 leaves 760 - 749 - 1 = 10 pixels.
    EXPECT_EQ(w.window.width() - closed.right() - 1, NoteFindBar::rightMargin);
    QTest::mouseClick(bar.replaceToggle(), Qt::LeftButton);
    // The content's wanted size changes first and the panel's height follows on the clock, so the
    // wait is on contentSize(), not on height().
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.contentSize().height() > closed.height(); }));
    QCoreApplication::processEvents();
    const int open = bar.contentSize().height();
    EXPECT_EQ(bar.height(), closed.height()) << "no time has passed";
    EXPECT_EQ(bar.replaceToggle()->icon().pixmap(18).toImage(),
              materialIcon(QStringLiteral("expand_less"), ink, 18).pixmap(18).toImage());
    // Halfway, the height is only required to lie strictly between closed and open, which leaves
    // the easing curve free; the second half must land exactly on the open height.
    w.clock.advance(NoteFindBar::sizeAnimationMs / 2);
    EXPECT_GT(bar.height(), closed.height());
    EXPECT_LT(bar.height(), open);
    w.clock.advance(NoteFindBar::sizeAnimationMs / 2);
    EXPECT_EQ(bar.height(), open);
    EXPECT_EQ(bar.geometry().topRight(), closed.topRight());
    EXPECT_TRUE(bar.replaceField()->isVisible());
  }
}

// A language chosen while the bar is open reaches its counter, tooltips and hints at once.
TEST(NoteFindBar, ItsWordsFollowALanguageChosenWhileItIsOpen) {
  FindWindow w;
  w.press(Qt::Key_H, Qt::ControlModifier);
  ASSERT_NE(openNoteFindBar(), nullptr);
  NoteFindBar &bar = w.bar();
  QTest::keyClicks(bar.findField(), QStringLiteral("cat"));
  ASSERT_EQ(bar.counter()->text(), QStringLiteral("1 of 4"));
  // Finds, starting from the editor, the scope that the fixture created for the window.
  LocalizationScope *scope = LocalizationScope::of(w.editor);
  ASSERT_NE(scope, nullptr);
  scope->setLocale(LocaleId(QStringLiteral("de")));
  // The expected words come from the lookup instead of being written out, so a reworded
  // translation does not break the test. The last check makes sure that German and English differ,
  // as otherwise the tooltip check could pass without a switch.
  const std::unique_ptr<AppLocalizations> german = lookupAppLocalizations(LocaleId(QStringLiteral("de")));
  EXPECT_EQ(bar.counter()->text(), german->findCounter(1, 4));
  EXPECT_EQ(bar.nextButton()->toolTip(), german->findNext());
  EXPECT_EQ(bar.previousButton()->toolTip(), german->findPrev());
  EXPECT_EQ(bar.replaceAllButton()->toolTip(), german->replaceAll());
  EXPECT_EQ(bar.findField()->placeholderText(), german->search());
  EXPECT_EQ(bar.replaceField()->placeholderText(), german->replace());
  EXPECT_NE(german->findNext(), QStringLiteral("Next"));
}

// A note that may only be read offers finding only: no replace toggle, no replace row, also when
// opened for replacing; once it may be written again, the replace row comes back as asked.
TEST(NoteFindBar, ANoteThatMayOnlyBeReadOffersNoReplacing) {
  FindWindow w;
  w.state.setEditable(false);
  w.press(Qt::Key_H, Qt::ControlModifier);
  ASSERT_NE(openNoteFindBar(), nullptr);
  NoteFindBar &bar = w.bar();
  w.frame();
  EXPECT_TRUE(bar.findField()->isVisible());
  EXPECT_FALSE(bar.replaceToggle()->isVisible());
  EXPECT_FALSE(bar.replaceField()->isVisible());
  EXPECT_FALSE(bar.replaceAllButton()->isVisible());
  QTest::keyClicks(bar.findField(), QStringLiteral("cat"));
  EXPECT_EQ(bar.counter()->text(), QStringLiteral("1 of 4"));

  // No frame or event processing follows, so the bar has to react within setEditable() itself. The
  // row returns without a click because Ctrl+H had asked for it.
  w.state.setEditable(true);
  EXPECT_TRUE(bar.replaceToggle()->isVisible());
  EXPECT_TRUE(bar.replaceField()->isVisible());
  QTest::mouseClick(bar.replaceToggle(), Qt::LeftButton);
  EXPECT_FALSE(bar.replaceField()->isVisible());
}

TEST(NoteFindBar, OpeningAgainReplacesTheOpenBarAndDisposalClosesIt) {
  FindWindow w;
  showNoteFindBar(*w.editor, w.state, QStringLiteral("cat"));
  NoteFindBar *first = openNoteFindBar();
  // QPointer turns null when its object is destroyed, so it can still be asked about the first bar
  // after that bar is gone.
  QPointer<NoteFindBar> watch = first;
  showNoteFindBar(*w.editor, w.state, QStringLiteral("sat"));
  EXPECT_TRUE(watch.isNull());
  // The count stays at 1 because the first bar gives up its hold; two holds would keep the
  // notifier above zero after the last bar closes.
  EXPECT_EQ(keepEditorFocusNotifier().value(), 1);
  EXPECT_EQ(w.window.findChildren<NoteFindBar *>().size(), 1);
  // Disposing the state closes the bar by itself, so the fixture's destructor then calls
  // dismissNoteFindBar() with none open.
  w.state.dispose();
  EXPECT_EQ(openNoteFindBar(), nullptr);
  EXPECT_EQ(keepEditorFocusNotifier().value(), 0);
}

}  // namespace
