/*
 * Checks that new settings take effect on an editor that is already running. A test copies the
 * current settings, changes a field, hands them back with setSettings() and runs frames before
 * looking at the result. The same window is kept throughout, so text, scroll position and renderer
 * show what a change preserves and what it moves to another state.
 */
#include <gtest/gtest.h>

#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/editor_component/service/shortcuts/command_shortcut_event.h"
#include "tests/engine/editor/block_component/editor_window.h"

namespace {

Document lines(int count, const QString &prefix) {
  QList<NodePtr> blocks;
  for (int i = 0; i < count; ++i) blocks << paragraphNode(QStringLiteral("%1 %2").arg(prefix).arg(i));
  return Document(pageNode(blocks));
}

}  // namespace

TEST(EditorSettings, ReadOnlyAndBackWithoutRebuildingTheEditor) {
  EditorWindow w(lines(3, QStringLiteral("line")));
  w.caretAt({0}, 4);
  w.type(QStringLiteral("X"));
  ASSERT_EQ(w.text({0}), QStringLiteral("lineX 0"));

  // Starting from a copy of the current settings keeps the other fields as they were, so just the
  // editable flag differs.
  TesselEditorSettings readOnly = w.editor->settings();
  readOnly.editable = false;
  w.editor->setSettings(readOnly);
  w.frames();
  EXPECT_FALSE(w.state.editable());
  w.caretAt({0}, 5);
  // The same typing that worked above must now leave the text unchanged, even though a caret has
  // been set.
  w.type(QStringLiteral("Y"));
  EXPECT_EQ(w.text({0}), QStringLiteral("lineX 0"));

  TesselEditorSettings editable = w.editor->settings();
  editable.editable = true;
  w.editor->setSettings(editable);
  w.frames();
  w.caretAt({0}, 5);
  w.type(QStringLiteral("Y"));
  EXPECT_EQ(w.text({0}), QStringLiteral("lineXY 0"));
}

TEST(EditorSettings, NewShortcutListsTakeEffect) {
  EditorWindow w(lines(2, QStringLiteral("line")));
  int ran = 0;
  TesselEditorSettings settings = w.editor->settings();
  // Put at the front so that it stands ahead of any event already in the list for the same key.
  settings.commandShortcutEvents.prepend(std::make_shared<CommandShortcutEvent>(
      QStringLiteral("count"), QStringLiteral("ctrl+k"), [] { return QStringLiteral("count"); },
      [&ran](EditorState &) {
        ++ran;
        return KeyEventResult::handled;
      }));
  w.editor->setSettings(settings);
  w.frames();
  w.caretAt({1}, 0);
  // The text "\x0b" is the control character 11 that Ctrl+K produces, K being the eleventh letter.
  w.press(Qt::Key_K, QStringLiteral("\x0b"), Qt::ControlModifier);
  EXPECT_EQ(ran, 1);
}

TEST(EditorSettings, ADifferentEditorStateGetsARendererOfItsOwn) {
  EditorWindow w(lines(2, QStringLiteral("first")));
  EditorState other(lines(2, QStringLiteral("second")), &w.clock);
  EditorScrollController otherController(other);
  TesselEditorSettings settings = w.editor->settings();
  settings.editorState = &other;
  // The scroll controller belongs to one state, so it is replaced together with the state.
  settings.editorScrollController = &otherController;
  w.editor->setSettings(settings);
  w.frames();
  ASSERT_NE(other.renderer(), nullptr);
  // The renderer follows the shown state, so the one that was left has none.
  EXPECT_EQ(w.state.renderer(), nullptr);
  EXPECT_EQ(&w.editor->editorState(), &other);
  // The new document is the one shown and typed into.
  other.updateSelectionWithReason(Selection::single({1}, 0), SelectionUpdateReason::uiEvent);
  w.type(QStringLiteral("Z"));
  EXPECT_EQ(other.getNodeAtPath({1})->delta()->toPlainText(), QStringLiteral("Zsecond 1"));
  EXPECT_EQ(w.text({1}), QStringLiteral("first 1"));
  EXPECT_NE(other.renderer()->viewRegistry().viewOf(*other.getNodeAtPath({0})), nullptr);
  // Back to the first state before `other` goes away.
  settings.editorState = &w.state;
  settings.editorScrollController = &w.controller;
  // `other` and its controller are declared after the window and destroyed before it, so the
  // editor must stop using them while they still exist.
  w.editor->setSettings(settings);
  EXPECT_EQ(other.renderer(), nullptr);
}

TEST(EditorSettings, TheSameDocumentStaysWhereItWasShown) {
  EditorWindow w(lines(120, QStringLiteral("line")));
  w.controller.itemScrollController.jumpTo(60);
  w.frames();
  const int first = w.controller.visibleRange().first;
  // The first visible line need not be exactly 60 after the jump; the check ensures that the view
  // really left the top.
  ASSERT_GE(first, 55);
  TesselEditorSettings settings = w.editor->settings();
  // The style is held through a shared pointer, so a changed copy is made instead of altering the
  // one in use.
  auto style = std::make_shared<EditorStyle>(*settings.editorStyle);
  style->selectionColor = Qt::red;
  settings.editorStyle = style;
  w.editor->setSettings(settings);
  w.frames();
  EXPECT_EQ(w.state.editorStyle()->selectionColor, QColor(Qt::red));
  // The state and the controller are the same as before, so a change of style may not move the
  // view.
  EXPECT_EQ(w.controller.visibleRange().first, first);
}
