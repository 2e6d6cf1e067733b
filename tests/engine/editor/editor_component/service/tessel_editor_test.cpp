/*
 * Drives a complete editor widget with Qt key and input-method events and checks what becomes of
 * the document, the selection and the text the input platform holds. A pressed key goes to the
 * command shortcuts, and if none takes it, its text is treated as typing, which a character
 * shortcut may take in turn. While a composition is open, both kinds of shortcut stand back and
 * the composed text goes straight into the document. Most tests go through ServiceEditorWindow,
 * which owns the state and the editor; those near the end build their own widgets for drawing and
 * for focus between tabs.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/editor_component/service/focus_node.h"
#include "engine/editor/editor_component/service/ime/qt_text_input_platform.h"
#include "engine/editor/editor_component/service/keep_editor_focus_notifier.h"
#include "engine/editor/editor_component/service/keyboard/keyboard_service_widget.h"
#include "engine/editor/editor_component/service/scroll/editor_scroll_controller.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor_state/editor_state.h"
#include "tests/support/editor_frame.h"
#include "tests/support/fake_clock.h"

namespace {

// An editor together with what it depends on. The editor keeps plain pointers to the clock, state,
// controller and focus node, and the controller is built on the state, so the order of the members
// matters: they are destroyed from the bottom up, users before what they use.
struct ServiceEditorWindow {
  FakeClock clock;
  EditorState state;
  EditorScrollController controller{state};
  FocusNode focus;
  std::unique_ptr<TesselEditor> editor;

  // The blocks become children of one page node, so the first lies at path {0}. By default the
  // editor is editable, has no shortcuts and does not take a caret at the start, so a test places
  // one with caretAt before it types.
  explicit ServiceEditorWindow(QList<NodePtr> blocks, CommandShortcutEvents commands = {},
                        CharacterShortcutEvents characters = {}, bool editable = true, bool autoFocus = false)
      : state(Document(pageNode(blocks)), &clock) {
    TesselEditorSettings settings;
    settings.editorState = &state;
    settings.editorScrollController = &controller;
    settings.focusNode = &focus;
    settings.commandShortcutEvents = std::move(commands);
    settings.characterShortcutEvents = std::move(characters);
    settings.editable = editable;
    settings.autoFocus = autoFocus;
    settings.clock = &clock;
    editor = std::make_unique<TesselEditor>(std::move(settings));
    editor->resize(600, 400);
    editor->show();
  }
  // The editor goes first, while everything it points to is still alive. Written out, this does
  // not depend on the order of the members.
  ~ServiceEditorWindow() { editor.reset(); }

  // The delta is dereferenced without a check, so the path must lead to a block that holds text.
  QString text(const Path &path = {0}) { return state.getNodeAtPath(path)->delta()->toPlainText(); }
  void caretAt(const Path &path, int offset) {
    state.updateSelectionWithReason(Selection::single(path, offset), SelectionUpdateReason::uiEvent);
  }
  void press(int key, const QString &text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    // sendEvent delivers the event before it returns, so a test can check the result on its next
    // line.
    QApplication::sendEvent(editor.get(), &event);
  }
  void type(const QString &text) {
    // Qt numbers its letter keys by the upper-case character, so "h" goes out as Key_H with the
    // text "h". Shift is not set, not even for a capital.
    for (QChar c : text) press(c.toUpper().unicode(), QString(c));
  }
  void compose(const QString &preedit, const QString &commit = {}) {
    QInputMethodEvent event(preedit, {});
    // Preedit text alone carries on the composition. An empty preedit ends it, with the commit
    // text as its outcome.
    if (!commit.isEmpty() || preedit.isEmpty()) event.setCommitString(commit);
    QApplication::sendEvent(editor.get(), &event);
  }
  // Lets queued work and one frame happen.
  void frame() {
    runEditorFrame(editor->viewport());
  }
};

// Makes a command that notes its key in the log and gives a fixed answer, so the log shows which
// commands ran and in what order. The handler keeps both pointers: the log must outlive the
// editor, which is why tests declare it before the window, and the key should be a string literal.
CommandShortcutEventPtr command(const char *key, const char *binding, KeyEventResult result, QStringList *log) {
  return std::make_shared<CommandShortcutEvent>(
      QString::fromLatin1(key), QString::fromLatin1(binding), [] { return QString(); },
      [result, log, key](EditorState &) {
        log->append(QString::fromLatin1(key));
        return result;
      });
}

TEST(TesselEditorTyping, helloIntoAnEmptyParagraph) {
  ServiceEditorWindow w({paragraphNode()});
  w.caretAt({0}, 0);
  w.type(QStringLiteral("hello"));
  EXPECT_EQ(w.text(), QStringLiteral("hello"));
  EXPECT_EQ(w.state.selection(), Selection::single({0}, 5));
  // The platform's copy followed, with its leading blank.
  EXPECT_EQ(w.editor->textInputPlatform().value().text, QStringLiteral(" hello"));
}

TEST(TesselEditorTyping, backspaceInsideTextAndCaretMoves) {
  ServiceEditorWindow w({paragraphNode(QStringLiteral("abc"))});
  w.caretAt({0}, 3);
  // The window has no command shortcuts, so Left, Backspace and End must work without them. Left
  // takes the caret from 3 to 2, and Backspace then removes the "b" before it and leaves the caret
  // at 1.
  w.press(Qt::Key_Left);
  w.press(Qt::Key_Backspace);
  EXPECT_EQ(w.text(), QStringLiteral("ac"));
  EXPECT_EQ(w.state.selection(), Selection::single({0}, 1));
  w.press(Qt::Key_End);
  w.type(QStringLiteral("d"));
  EXPECT_EQ(w.text(), QStringLiteral("acd"));
}

TEST(TesselEditorKeys, firstCommandThatDoesNotIgnoreWins) {
  QStringList log;
  ServiceEditorWindow w({paragraphNode(QStringLiteral("abc"))},
                 {command("first", "ctrl+b", KeyEventResult::ignored, &log),
                  command("second", "ctrl+b", KeyEventResult::handled, &log),
                  command("third", "ctrl+b", KeyEventResult::handled, &log),
                  command("eatsX", "x", KeyEventResult::handled, &log)});
  w.caretAt({0}, 3);
  // With Ctrl held, a key event can carry a control character as its text, and that must not end
  // up in the document.
  w.press(Qt::Key_B, QStringLiteral("\x02"), Qt::ControlModifier);
  w.type(QStringLiteral("x"));
  // "third" is absent because the walk ended at "second". "eatsX" shows that a binding without
  // modifiers can take a key that would otherwise type.
  EXPECT_EQ(log, (QStringList{"first", "second", "eatsX"}));
  EXPECT_EQ(w.text(), QStringLiteral("abc"));  // a handled key types nothing
}

TEST(TesselEditorKeys, disabledShortcutsIgnoreEveryKey) {
  QStringList log;
  ServiceEditorWindow w({paragraphNode(QStringLiteral("abc"))}, {command("eatsX", "x", KeyEventResult::handled, &log)});
  w.caretAt({0}, 3);
  w.editor->keyboardService().disableShortcuts();
  // 0x78 is the code of "x", so this event would match the command if shortcuts were enabled.
  EXPECT_EQ(w.editor->keyboardService().onKeyEvent(KeyEvent{KeyEventKind::down, 0x78, {}, QStringLiteral("x")}),
            KeyEventResult::ignored);
  // The same key again, this time by way of the widget. The log is what counts here; whether the
  // "x" is inserted is not checked.
  w.type(QStringLiteral("x"));
  EXPECT_TRUE(log.isEmpty());
}

TEST(TesselEditorKeys, withoutCommandsThereIsNoKeyHandler) {
  ServiceEditorWindow w({paragraphNode(QStringLiteral("abc"))});
  // An empty command list installs no key handler at all, as opposed to one that ignores what it
  // gets.
  EXPECT_FALSE(w.editor->keyboardService().hasKeyHandler());
}

TEST(TesselEditorComposing, compositionGoesInAsTextAndGatesCommands) {
  QStringList log;
  CharacterShortcutEvents characters{std::make_shared<CharacterShortcutEvent>(
      QStringLiteral("star"), QStringLiteral("*"), [&log](EditorState &) -> QCoro::Task<bool> {
        log << QStringLiteral("star");
        co_return true;
      })};
  ServiceEditorWindow w({paragraphNode(QStringLiteral("ab"))}, {command("b", "ctrl+b", KeyEventResult::handled, &log)},
                 characters);
  w.caretAt({0}, 2);
  KeyboardServiceWidgetState &keyboard = w.editor->keyboardService();

  w.compose(QStringLiteral("*"));  // composing: no character shortcut, the text goes in
  EXPECT_EQ(w.text(), QStringLiteral("ab*"));
  EXPECT_FALSE(keyboard.keyCommandsAllowed);
  const KeyEvent ctrlB{KeyEventKind::down, 0x62, Qt::ControlModifier, {}};
  // During a composition the answer is skipRemainingHandlers for key-down and key-up alike, so the
  // command does not run although its binding matches.
  EXPECT_EQ(keyboard.onKeyEvent(ctrlB), KeyEventResult::skipRemainingHandlers);
  EXPECT_EQ(keyboard.onKeyEvent(KeyEvent{KeyEventKind::up, 0x62, {}, {}}), KeyEventResult::skipRemainingHandlers);

  w.compose(QStringLiteral("*x"));  // the composed text grows in place
  EXPECT_EQ(w.text(), QStringLiteral("ab*x"));
  // The commit replaces the composed "*x" instead of being added behind it, so "ab*x" becomes
  // "ab*y".
  w.compose(QString(), QStringLiteral("*y"));  // committed
  EXPECT_EQ(w.text(), QStringLiteral("ab*y"));
  EXPECT_TRUE(keyboard.keyCommandsAllowed);
  // The same key-up is now ignored, so the earlier answer was due to the composition and not to
  // the key.
  EXPECT_EQ(keyboard.onKeyEvent(KeyEvent{KeyEventKind::up, 0x62, {}, {}}), KeyEventResult::ignored);
  EXPECT_EQ(keyboard.onKeyEvent(ctrlB), KeyEventResult::handled);

  w.type(QStringLiteral("*"));  // typed outside a composition: the shortcut takes it
  EXPECT_EQ(w.text(), QStringLiteral("ab*y"));
  // "b" appears once although Ctrl+B was sent twice, and "star" once although the composition also
  // brought in a "*".
  EXPECT_EQ(log, (QStringList{"b", "star"}));
}

// Answers true to an insertion, which tells the keyboard service that it has been dealt with and
// must not be applied.
struct ConsumeInsertions : TesselKeyboardServiceInterceptor {
  QCoro::Task<bool> interceptInsert(const TextEditingDeltaInsertion &, EditorState &) override { co_return true; }
};

TEST(TesselEditorInterceptors, consumedInsertionLeavesTheDocumentAndSetsThePlatformBack) {
  ServiceEditorWindow w({paragraphNode(QStringLiteral("ab"))});
  w.caretAt({0}, 2);
  w.editor->keyboardService().registerInterceptor(std::make_shared<ConsumeInsertions>());
  w.type(QStringLiteral("x"));
  EXPECT_EQ(w.text(), QStringLiteral("ab"));
  // The platform had already put the "x" into its own copy. Without being set back, that copy
  // would differ from the document and the next edit would be worked out from the wrong text.
  EXPECT_EQ(w.editor->textInputPlatform().value().text, QStringLiteral(" ab"));
}

TEST(TesselEditorStart, autoFocusPutsTheCaretIntoTheFirstBlockAfterTheFirstFrame) {
  ServiceEditorWindow w({paragraphNode(QStringLiteral("ab")), paragraphNode(QStringLiteral("cd"))}, {}, {}, true, true);
  // Showing the editor does not place the caret; that waits for a frame.
  EXPECT_FALSE(w.state.selection().has_value());
  w.frame();
  EXPECT_EQ(w.state.selection(), Selection::single({0}, 0));
  EXPECT_EQ(w.state.selectionUpdateReason(), SelectionUpdateReason::uiEvent);
  EXPECT_EQ(w.state.selectionType(), SelectionType::inline_);
}

// Keys typed while the editor was still waiting for its first frame leave the caret where they put
// it; the start's caret is for an editor nobody has typed into yet.
TEST(TesselEditorStart, autoFocusLeavesACaretTypedWithBeforeTheFirstFrame) {
  ServiceEditorWindow w({paragraphNode(QStringLiteral("ab")), paragraphNode(QStringLiteral("cd"))}, {}, {}, true, true);
  w.caretAt({1}, 1);
  w.type(QStringLiteral("x"));
  w.frame();
  // The "x" typed at offset 1 of "cd" moves the caret to 2. Had the start's caret been applied in
  // the frame, it would be at offset 0 of the first block, and the "y" below would land there.
  EXPECT_EQ(w.state.selection(), Selection::single({1}, 2));
  w.type(QStringLiteral("y"));
  EXPECT_EQ(w.text({1}), QStringLiteral("cxyd"));
  EXPECT_EQ(w.text({0}), QStringLiteral("ab"));
}

TEST(TesselEditorStart, readOnlyEditorGetsNoCaretAndNoCharacterShortcuts) {
  CharacterShortcutEvents characters{std::make_shared<CharacterShortcutEvent>(
      QStringLiteral("star"), QStringLiteral("*"), [](EditorState &) -> QCoro::Task<bool> { co_return true; })};
  // Auto focus is on as well, but a read-only editor must not get a caret from it.
  ServiceEditorWindow w({paragraphNode(QStringLiteral("ab"))}, {}, characters, false, true);
  w.frame();
  EXPECT_FALSE(w.state.selection().has_value());
  // Although the event was passed in, the keyboard widget of a read-only editor receives an empty
  // list.
  EXPECT_TRUE(w.editor->keyboardService().widget().characterShortcutEvents.isEmpty());
}

TEST(TesselEditorStart, servicesAreReachableThroughTheStateAndGoneAfterwards) {
  auto w = std::make_unique<ServiceEditorWindow>(QList<NodePtr>{paragraphNode()});
  EXPECT_TRUE(w->state.selectionService());
  EXPECT_TRUE(w->state.scrollService());
  EXPECT_TRUE(w->state.service().keyboardService);
  EXPECT_TRUE(w->state.renderer());
  // This destroys the editor while the state lives on. The state must let go of the services at
  // that point, or a later call through it would reach a destroyed object.
  w->editor.reset();
  EXPECT_FALSE(w->state.selectionService());
  EXPECT_FALSE(w->state.scrollService());
  EXPECT_FALSE(w->state.service().keyboardService);
}

TEST(KeepEditorFocusNotifierTest, neverBelowZero) {
  KeepEditorFocusNotifier notifier;
  // A decrease at zero must leave no debt behind. Otherwise the two increases and one decrease
  // that follow would give 0 instead of 1.
  notifier.decrease();
  EXPECT_EQ(notifier.value(), 0);
  notifier.increase();
  notifier.increase();
  notifier.decrease();
  EXPECT_EQ(notifier.value(), 1);
  EXPECT_TRUE(notifier.shouldKeepFocus());
  // Setting the value directly has the same floor, so -4 is stored as 0.
  notifier.setValue(-4);
  EXPECT_EQ(notifier.value(), 0);
}

}  // namespace

#include "engine/editor/block_component/standard_block_components.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor_state/editor_view_bridge.h"
#include "tests/support/fixtures.h"

namespace {

TEST(TesselEditorWindow, typedTextIsDrawnWithTheStandardBlocks) {
  // The clock, state, controller and focus node are declared ahead of the editor because it points
  // to them and has to be destroyed first.
  FakeClock clock;
  Delta heading;
  heading.insert(QStringLiteral("Boodschappen"));
  Delta item;
  item.insert(QStringLiteral("melk"));
  Delta quote;
  quote.insert(QStringLiteral("Een citaat"));
  // The empty paragraph at path {1}, set among other kinds of block, is the one that gets the
  // text.
  EditorState state(Document(pageNode({headingNode(1, heading), paragraphNode(), bulletedListNode(item),
                                       numberedListNode(std::nullopt, item), todoListNode(true, item), quoteNode(quote),
                                       dividerNode(), paragraphNode(QStringLiteral("slot"))})),
                    &clock);
  EditorScrollController controller(state);
  FocusNode focus;
  TesselEditorSettings settings;
  settings.editorState = &state;
  settings.editorScrollController = &controller;
  settings.focusNode = &focus;
  settings.clock = &clock;
  settings.blockBuilders = standardBlockComponentBuilderMap();
  // With the standard shortcuts in force, plain letters must still get past them and arrive as
  // text.
  settings.characterShortcutEvents = standardCharacterShortcutEvents();
  settings.commandShortcutEvents = standardCommandShortcutEvents();
  auto style = std::make_shared<EditorStyle>();
  // The left padding of 40 is the bound the caret is measured against at the end.
  style->padding = QMarginsF(40, 0, 40, 0);
  style->cursorColor = Qt::blue;
  style->selectionColor = QColor(0, 0, 255, 60);
  settings.editorStyle = style;
  TesselEditor editor(std::move(settings));
  editor.resize(700, 500);
  editor.show();
  // Drawing once and then running the queued events gives the blocks a layout before the selection
  // is set.
  editor.grab();
  QCoreApplication::processEvents();
  state.updateSelectionWithReason(Selection::single({1}, 0), SelectionUpdateReason::uiEvent);
  for (QChar c : QStringLiteral("hello")) {
    QKeyEvent event(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
    QApplication::sendEvent(&editor, &event);
  }
  EXPECT_EQ(state.getNodeAtPath({1})->delta()->toPlainText(), QStringLiteral("hello"));
  // Two presses turn "hello" into "hel", which puts the caret at offset 3, the position measured
  // below.
  for (int i = 0; i < 2; ++i) {
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(&editor, &event);
  }
  EXPECT_EQ(state.getNodeAtPath({1})->delta()->toPlainText(), QStringLiteral("hel"));
  QCoreApplication::processEvents();
  editor.grab();
  QCoreApplication::processEvents();
  const QImage image = editor.grab().toImage();
  // The picture is saved but not compared; the test's verdict comes from the caret.
  image.save(testOutputPath(QStringLiteral("tessel_editor_window.png")));
  // Something besides the background is drawn in the typed block's row.
  const std::optional<QRectF> caret = state.service().view->cursorRectInGlobal(*state.getNodeAtPath({1}), Position({1}, 3));
  ASSERT_TRUE(caret.has_value());
  // The caret stands behind three letters, so its left edge must lie beyond the padding. 500 is
  // the height given to the editor.
  EXPECT_GT(caret->left(), 40);
  EXPECT_LT(caret->top(), 500);
}

// Every editor hears when a popup gives up the keyboard; the editor of a tab that is not on screen
// must not answer, or the next key goes to the hidden page and the shown one loses its caret.
TEST(FocusNodeFocus, AnEditorHiddenInAShownWindowDoesNotTakeTheKeyboard) {
  QWidget window;
  auto *layout = new QVBoxLayout(&window);
  // The widgets have parents that delete them, so these plain pointers need no clean-up.
  auto *shown = new QLineEdit(&window);
  auto *otherTab = new QWidget(&window);
  auto *hiddenEditor = new QLineEdit(otherTab);
  layout->addWidget(shown);
  layout->addWidget(otherTab);
  // Just the tab is hidden; the line edit in it was not hidden itself. The request must therefore
  // notice a hidden ancestor.
  otherTab->hide();
  // Declared after the window, so the nodes are gone before the widgets they refer to.
  FocusNode shownNode, hiddenNode;
  shownNode.setWidget(shown);
  hiddenNode.setWidget(hiddenEditor);
  window.show();
  window.activateWindow();
  // focusWidget reports a widget only while a window of the application is active, so the test
  // cannot go on without activation.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  shownNode.requestFocus();
  ASSERT_EQ(QApplication::focusWidget(), shown);
  int lost = 0;
  // Counts the times the shown editor loses the keyboard. A loss followed by a quick return would
  // escape the check of focusWidget but not this one.
  QObject::connect(&shownNode, &FocusNode::focusChanged, [&](bool has) { lost += !has; });
  hiddenNode.requestFocus();
  EXPECT_EQ(QApplication::focusWidget(), shown);
  EXPECT_EQ(lost, 0);
  // Once its tab is shown, the same request does move the keyboard there.
  otherTab->show();
  hiddenNode.requestFocus();
  EXPECT_EQ(QApplication::focusWidget(), hiddenEditor);
}

}  // namespace
