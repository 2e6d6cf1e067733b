#include "app/widgets/editor_dialog_scope.h"

#include <QApplication>

#include "engine/core/document/document.h"
#include "engine/core/location/selection.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/toolkit_ext/editor_view_widget.h"

QWidget *editorWidgetOf(const EditorState &state) {
  if (state.isDisposed()) return nullptr;
  // Every block's view knows the widget it is shown in: the caret's block, else the first one.
  NodePtr node = state.selection() ? state.getNodeAtPath(state.selection()->start().path()) : nullptr;
  if (!node && state.document().root()->childCount() > 0) node = state.document().root()->childAtIndexOrNull(0);
  BlockView *view = node ? NodeExtensions::context(*node, state) : nullptr;
  return view && view->context() ? editorWidgetAround(view->context()->widget.data()) : nullptr;
}

QWidget *editorWidgetAround(QWidget *widget) {
  for (QWidget *at = widget; at; at = at->parentWidget())
    if (qobject_cast<EditorViewWidget *>(at)) return at;
  return nullptr;
}

void giveKeyboardBack(QWidget *view) {
  if (!view || !view->isVisible()) return;
  // The dialog held the active window: with none active now (or still the dialog, hidden), the
  // note's window takes it back.
  const QWidget *active = QApplication::activeWindow();
  if (!active || (active != view->window() && !active->isVisible())) view->window()->activateWindow();
  view->setFocus(Qt::OtherFocusReason);
}
