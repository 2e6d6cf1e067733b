/*
 * Runs a complete editor widget on a clock the test controls. The constructor fills the editor's
 * settings, shows the widget and runs a few frames, so views have their geometry when it returns.
 * A test then sends input through the helpers, which deliver events at once, and calls frame(),
 * frames() or grab() to bring layout and painting up to date before it reads positions or pixels.
 * Keys go to the editor itself and pointer events to its viewport.
 */
#pragma once
// One real editor window in a test: a TesselEditor with the standard builders and shortcut lists
// over a document, on a fake clock, with helpers that send keys, pointer events and frames the
// way the platform does.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <memory>

#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "tests/support/editor_frame.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/block_component/standard_block_components.h"
#include "engine/editor/editor_component/service/focus_node.h"
#include "engine/editor/editor_component/service/scroll/editor_scroll_controller.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor_state/editor_state.h"
#include "tests/support/fake_clock.h"

// The order of the fields matters: the state takes the clock's address, the controller takes the
// state, and the editor is given pointers to all of them, so it comes last.
struct EditorWindow {
  FakeClock clock;
  EditorState state;
  EditorScrollController controller{state};
  FocusNode focus;
  std::unique_ptr<TesselEditor> editor;

  explicit EditorWindow(Document document, bool editable = true, QSize size = QSize(700, 560),
                        BlockComponentBuilderMap builders = standardBlockComponentBuilderMap())
      : state(std::move(document), &clock) {
    TesselEditorSettings settings;
    settings.editorState = &state;
    settings.editorScrollController = &controller;
    settings.focusNode = &focus;
    settings.clock = &clock;
    settings.editable = editable;
    settings.blockBuilders = std::move(builders);
    settings.characterShortcutEvents = standardCharacterShortcutEvents();
    settings.commandShortcutEvents = standardCommandShortcutEvents();
    auto style = std::make_shared<EditorStyle>();
    style->padding = QMarginsF(40, 16, 40, 16);
    style->cursorColor = QColor(0x00, 0xBC, 0xF0);
    style->selectionColor = QColor(0x00, 0xBC, 0xF0, 0x40);
    QTextCharFormat base;
    base.setFontFamilies(QStringList{QStringLiteral("DejaVu Sans")});
    base.setProperty(QTextFormat::FontPixelSize, 14);
    base.setForeground(QColor(0x33, 0x33, 0x33));
    style->textStyleConfiguration.text = base;
    settings.editorStyle = style;
    editor = std::make_unique<TesselEditor>(std::move(settings));
    // Sized before it is shown, so that the first frame already lays out at the requested width.
    editor->resize(size);
    editor->show();
    frames();
  }
  // The editor must go while the state, controller, focus node and clock it points to are still
  // alive.
  ~EditorWindow() { editor.reset(); }

  QWidget *viewport() const { return editor->viewport(); }

  // One frame: paint (lays out), then the queued after-frame work.
  void frame() { runEditorFrame(viewport()); }
  // Enough frames for measured heights to settle.
  void frames(int count = 4) {
    for (int i = 0; i < count; ++i) frame();
  }
  // The frame comes first so that the picture includes changes made since the last one.
  QImage grab() {
    frame();
    return editor->grab().toImage();
  }

  BlockView *viewOf(const Path &path) const {
    const NodePtr node = state.getNodeAtPath(path);
    return node ? editor->renderer().viewRegistry().viewOf(*node) : nullptr;
  }
  // The path must lead to a node with text; neither the node nor its delta is checked for null.
  QString text(const Path &path) const { return state.getNodeAtPath(path)->delta()->toPlainText(); }
  // No frame is run here, so call frame() before reading the caret's rectangle.
  void caretAt(const Path &path, int offset) {
    state.updateSelectionWithReason(Selection::single(path, offset), SelectionUpdateReason::uiEvent);
  }

  void press(int key, const QString &text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(editor.get(), &event);
  }
  void type(const QString &text) {
    // Qt's key codes for Latin letters are those of the capitals: "a" is sent as key 0x41 with the
    // text "a". No Shift is added for a capital, and a character outside the 16-bit range would
    // arrive as two halves.
    for (QChar c : text) press(c.toUpper().unicode(), QString(c));
  }

  // Pointer events at viewport (the editor's global) coordinates.
  void mouse(QEvent::Type type, const QPointF &at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, viewport()->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &event);
  }
  void hover(const QPointF &at) { mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }
  void click(const QPointF &at) {
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    // On a release, Qt's set of held buttons no longer contains the released one, hence NoButton.
    mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  }
  void drag(const QPointF &from, const QPointF &to, int steps = 4) {
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // The moves are evenly spaced and the last one lands on the end point before the release: 50
    // pixels in four steps gives 12.5, 25, 37.5 and 50. The cast avoids integer division, which
    // would make all but the last move zero.
    for (int i = 1; i <= steps; ++i)
      mouse(QEvent::MouseMove, from + (to - from) * (double(i) / steps), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  }
};
