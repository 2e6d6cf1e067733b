/*
 * Builds a complete editor around a JSON document, so that a test can place a caret, send keys and
 * read back block views or the serialised document. The constructor wires one state, scroll
 * controller, focus node and clock into the editor and shows its window. Caret moves and key
 * presses end by running a frame, so the views are current when those helpers return. Code that
 * changes the state directly has to call frame() before it looks at views.
 */
#pragma once
// An offscreen editor with the engine's standard blocks and the application's own blocks, the
// spanning table's Enter and Tab commands first, in a window that holds a localisation scope.
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "app/blocks/app_block_builders.h"
#include "app/blocks/code_block.h"
#include "app/blocks/marl_table_commands.h"
#include "app/editing/span_decorator.h"
#include "app/l10n/localization_scope.h"
#include "engine/editor/block_component/standard_block_components.h"
#include "engine/editor/editor_component/service/focus_node.h"
#include "engine/editor/editor_component/service/scroll/editor_scroll_controller.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/editor_state/editor_state.h"
#include "tests/support/editor_frame.h"
#include "tests/support/fake_clock.h"

struct AppBlockEditor {
  // Members are built from top to bottom: state is given the clock's address and controller is
  // given state, so both must stay below what they use.
  FakeClock clock;
  EditorState state;
  EditorScrollController controller{state};
  FocusNode focus;
  QWidget window;
  TesselEditor *editor = nullptr;

  explicit AppBlockEditor(const Json &document, QSize size = QSize(900, 700))
      : AppBlockEditor(document, SpanDecoratorSettings(), AppBlockOptions(), size) {}
  // With the application's span decorator and block options.
  AppBlockEditor(const Json &document, SpanDecoratorSettings decorator, AppBlockOptions options = {},
                 QSize size = QSize(900, 700))
      : state(Document::fromJson(document), &clock) {
    new LocalizationScope(LocaleId(QStringLiteral("en")), &window);
    TesselEditorSettings settings;
    settings.editorState = &state;
    settings.editorScrollController = &controller;
    settings.focusNode = &focus;
    settings.blockBuilders = standardBlockComponentBuilderMap();
    const BlockComponentBuilderMap app = appBlockBuilders(options);
    for (const auto &[type, builder] : app.entries()) settings.blockBuilders.insert(type, builder);
    // A command that answers ignored passes the key on, so the standard commands appended below
    // get Enter and Tab only after these have declined.
    settings.commandShortcutEvents = {marlTableEnterCommand(), codeBlockEnterCommand(), codeBlockTabCommand(),
                                      marlTableTabCommand(), marlTableShiftTabCommand()};
    settings.commandShortcutEvents.append(standardCommandShortcutEvents());
    settings.characterShortcutEvents = standardCharacterShortcutEvents();
    settings.clock = &clock;
    settings.editable = true;
    auto style = std::make_shared<EditorStyle>();
    style->padding = QMarginsF(40, 24, 40, 24);
    style->selectionColor = QColor(0x00, 0xBC, 0xF0, 0x40);
    style->textSpanDecorator = tesselTextSpanDecorator(std::move(decorator));
    settings.editorStyle = style;
    editor = new TesselEditor(std::move(settings), &window);
    window.resize(size);
    editor->resize(size);
    window.show();
    frame();
  }
  ~AppBlockEditor() {
    // Deleting the editor here takes it out of the window's children, so the window's own
    // destructor does not delete it again.
    delete editor;
    // Objects released with deleteLater() wait for an event loop, so they are flushed here and do
    // not linger into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void frame() { runEditorFrame(editor->viewport()); }
  void caret(const Path &path, int offset) {
    state.updateSelectionWithReason(Selection::collapsed(Position(path, offset)), SelectionUpdateReason::uiEvent);
    frame();
  }
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {}) {
    // Typed characters need the text argument as well as the key code.
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(editor, &event);
    frame();
  }
  std::string json() const { return state.document().toJsonText(); }
  // The live view of the block at a path.
  BlockView *viewOf(const Path &path) const {
    NodePtr node = state.getNodeAtPath(path);
    // Null when the path leads to no node.
    return node ? NodeExtensions::context(*node, state) : nullptr;
  }
};

inline Json pageWith(const Json &blocks) { return Json{{"document", {{"type", "page"}, {"children", blocks}}}}; }
inline Json paragraphJson(const std::string &text) {
  // Empty text gives "delta":[] and not an insert of an empty string; "text" gives
  // "delta":[{"insert":"text"}].
  return Json{{"type", "paragraph"}, {"data", {{"delta", text.empty() ? Json::array() : Json::array({{{"insert", text}}})}}}};
}
