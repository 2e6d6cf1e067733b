/*
 * Builds a complete editor window over a given list of blocks and offers helpers that place the
 * caret, send keys and let the editor run a frame. Keys for the editor and keys for the open menu
 * go through separate helpers, because they are sent straight to the chosen widget and not to
 * whatever has focus. A test normally sets the caret, opens the menu, types into it and then reads
 * the state. A stand-alone fake service serves tests that need no window.
 */
#pragma once
// An editor window with the standard blocks and the slash command, shown offscreen, and the keys
// a person would press.
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/block_component/standard_block_components.h"
#include "engine/editor/editor_component/service/focus_node.h"
#include "engine/editor/editor_component/service/keep_editor_focus_notifier.h"
#include "engine/editor/editor_component/service/scroll/editor_scroll_controller.h"
#include "engine/editor/editor_component/service/shortcuts/character/slash_command.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor/selection_menu/selection_menu_service.h"
#include "engine/editor/selection_menu/selection_menu_widget.h"
#include "engine/editor_state/editor_state.h"
#include "engine/toolkit_ext/overlay/overlay.h"
#include "tests/support/fake_clock.h"
#include "tests/support/editor_frame.h"

struct SlashWindow {
  FakeClock clock;
  EditorState state;
  // Member order matters here: state is built with the address of clock and controller with state,
  // so both must come after what they use.
  EditorScrollController controller{state};
  FocusNode focus;
  std::unique_ptr<TesselEditor> editor;

  explicit SlashWindow(QList<NodePtr> blocks, QSize size = QSize(700, 500))
      : state(Document(pageNode(blocks)), &clock) {
    TesselEditorSettings settings;
    settings.editorState = &state;
    settings.editorScrollController = &controller;
    settings.focusNode = &focus;
    settings.blockBuilders = standardBlockComponentBuilderMap();
    settings.characterShortcutEvents = standardCharacterShortcutEvents();
    settings.commandShortcutEvents = standardCommandShortcutEvents();
    settings.clock = &clock;
    auto style = std::make_shared<EditorStyle>();
    style->padding = QMarginsF(40, 0, 40, 0);
    style->cursorColor = QColor(0xFF00BCF0);
    settings.editorStyle = style;
    editor = std::make_unique<TesselEditor>(std::move(settings));
    editor->resize(size);
    editor->show();
    frame();
  }
  ~SlashWindow() {
    // The editor goes first, while the state, controller, focus node and clock it points to still
    // exist. Objects queued with deleteLater are then flushed explicitly, since processEvents()
    // alone does not reliably delete them outside a running event loop.
    editor.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

  // The path must name an existing block that holds text; a divider or table has no delta to read.
  QString text(const Path &path = {0}) { return state.getNodeAtPath(path)->delta()->toPlainText(); }
  QString type(const Path &path) { return state.getNodeAtPath(path)->type(); }
  void caretAt(const Path &path, int offset) {
    state.updateSelectionWithReason(Selection::single(path, offset), SelectionUpdateReason::uiEvent);
    frame();
  }
  void frame() {
    runEditorFrame(editor->viewport());
  }
  // The open menu's list, or null.
  SelectionMenuWidget *list() {
    // The visibility check leaves out a list that is still a child of the overlay but hidden.
    for (SelectionMenuWidget *w : editor->overlay()->findChildren<SelectionMenuWidget *>())
      if (w->isVisible()) return w;
    return nullptr;
  }
  // sendEvent delivers at once, so the effects of the key handler are in place on return. No key
  // release follows.
  static void send(QWidget *target, int key, const QString &text = {}, bool autoRepeat = false) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text, autoRepeat);
    QApplication::sendEvent(target, &event);
  }
  // Keys typed into the editor itself.
  void typeInEditor(const QString &text) {
    for (QChar c : text) send(editor.get(), c.toUpper().unicode(), QString(c));
  }
  // Typing "/" and letting the popup appear.
  SelectionMenuWidget *openMenu() {
    typeInEditor(QStringLiteral("/"));
    // The popup may need several frames to appear. The loop stops as soon as it is there and gives
    // up after four, returning null.
    for (int i = 0; i < 4 && !list(); ++i) frame();
    return list();
  }
  // Keys that reach the open list.
  void typeInMenu(const QString &text) {
    for (QChar c : text) {
      // Looked up again for each character, because the previous one may have closed the menu. The
      // rest is then dropped, and this early return runs no frame.
      SelectionMenuWidget *target = list();
      if (!target) return;
      send(target, c.toUpper().unicode(), QString(c));
    }
    frame();
  }
  void pressInMenu(int key) {
    if (SelectionMenuWidget *target = list()) send(target, key);
    frame();
  }
};

// A menu service that only counts.
struct FakeMenuService final : SelectionMenuService {
  int dismissed = 0;
  // Finishes without suspending, so a caller that awaits it carries on at once.
  QCoro::Task<> show() override { co_return; }
  void dismiss() override { ++dismissed; }
  SelectionMenuPosition getPosition() const override { return {}; }
  const SelectionMenuStyle &style() const override { return SelectionMenuStyle::light(); }
};
