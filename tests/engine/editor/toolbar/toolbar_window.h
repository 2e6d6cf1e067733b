/*
 * Gives the toolbar tests a working window whose time moves only when they ask for it. A selection
 * goes into the shared state, the toolbar answers it through the debouncer, and the bar appears
 * once the clock has been advanced far enough. The editor, scroll controller and toolbar are all
 * given the same state, so tests can change it or read it directly.
 */
#pragma once
// An editor with the standard blocks wrapped in a floating toolbar, on a fake clock, shown
// offscreen and laid out, so that selection rectangles and the bar's placement are real.
#include <QApplication>
#include <QImage>
#include <memory>

#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/block_component/standard_block_components.h"
#include "engine/editor/editor_component/service/focus_node.h"
#include "engine/editor/editor_component/service/scroll/editor_scroll_controller.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor/toolbar/debounce.h"
#include "engine/editor/toolbar/floating_toolbar.h"
#include "engine/editor/toolbar/floating_toolbar_widget.h"
#include "engine/editor/toolbar/items/standard_toolbar_items.h"
#include "engine/editor_state/editor_state.h"
#include "engine/toolkit_ext/overlay/overlay.h"
#include "tests/support/fake_clock.h"

// Quote, which has group 3, comes last, so the list is already in group order and arranging it
// only adds separators.
inline ToolbarItems standardItemsForTest() {
  ToolbarItems items{paragraphItem()};
  items.append(headingItems());
  items.append(markdownFormatItems());
  items.append(quoteItem());
  return items;
}

struct ToolbarWindow {
  FakeClock clock;
  Debounce debounce{clock};
  EditorState state;
  EditorScrollController controller{state};
  FocusNode focus;
  // Handed to the toolbar's constructor and not deleted by this struct.
  TesselEditor *editor = nullptr;
  std::unique_ptr<FloatingToolbar> toolbar;

  explicit ToolbarWindow(QList<NodePtr> blocks, bool editable = true, QSize size = QSize(700, 500),
                         ContextMenuBuilder contextMenu = {})
      : state(Document(pageNode(blocks)), &clock) {
    TesselEditorSettings settings;
    settings.editorState = &state;
    settings.editorScrollController = &controller;
    settings.focusNode = &focus;
    settings.clock = &clock;
    settings.editable = editable;
    settings.blockBuilders = standardBlockComponentBuilderMap();
    settings.contextMenuBuilder = std::move(contextMenu);
    auto style = std::make_shared<EditorStyle>();
    style->padding = QMarginsF(40, 0, 40, 0);
    style->cursorColor = Qt::blue;
    style->selectionColor = QColor(0, 120, 255, 70);
    settings.editorStyle = style;
    editor = new TesselEditor(std::move(settings));
    FloatingToolbar::Settings toolbarSettings;
    toolbarSettings.items = standardItemsForTest();
    toolbarSettings.editorState = &state;
    toolbarSettings.scrollController = &controller;
    toolbarSettings.debounce = &debounce;
    toolbar = std::make_unique<FloatingToolbar>(std::move(toolbarSettings), editor);
    toolbar->resize(size);
    toolbar->show();
    // Lays everything out once, so selection rectangles can be asked for straight after
    // construction.
    frame();
  }
  // The toolbar holds pointers to the state, controller and debouncer, so it has to go while they
  // still exist.
  ~ToolbarWindow() { toolbar.reset(); }

  void frame() {
    // Grabbing renders the editor, which forces its layout. The events this leaves queued are
    // handled next; the fake clock does not move.
    editor->grab();
    QCoreApplication::processEvents();
  }
  void select(const std::optional<Selection> &selection, Attributes extraInfo = nullptr) {
    state.updateSelectionWithReason(selection, SelectionUpdateReason::uiEvent, std::move(extraInfo));
  }
  // Null while no bar is shown.
  FloatingToolbarWidget *bar() const { return toolbar->toolbarWidget(); }
  // The bar's rectangle in the editor view's viewport coordinates (the editor's "global" ones).
  QRect barRectInViewport() const {
    // Needs a shown bar that sits inside the editor, as mapTo() works only towards an ancestor.
    // With the bar at y 40 and the viewport at y 8, the result is 32.
    const QPoint topLeft = bar()->mapTo(editor, QPoint(0, 0)) - editor->viewport()->mapTo(editor, QPoint(0, 0));
    return QRect(topLeft, bar()->size());
  }
  QImage grab() {
    frame();
    return toolbar->grab().toImage();
  }
};
