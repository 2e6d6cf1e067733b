/*
 * Opens a list of menu entries next to the caret and takes it down again. show() defers the work
 * to _show(), which computes the placement, puts the list into an overlay entry, switches off the
 * editor's keyboard and scroll services and starts watching the selection. A click outside, the
 * list's close request, a finished entry and a foreign selection change all lead to dismiss(),
 * which undoes those steps. _overlayEntry is the shared mark of an open popup: it is set before
 * the services are disabled and decides whether dismiss() enables them again.
 */
#include "engine/editor/selection_menu/selection_menu.h"

#include <QTimer>
#include <qcoro/qcorosignal.h>

#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor/editor_component/service/keyboard/tessel_keyboard_service.h"
#include "engine/editor/editor_component/service/scroll/tessel_scroll_service.h"
#include "engine/editor/editor_component/service/selection/tessel_selection_service.h"
#include "engine/editor/selection_menu/selection_menu_widget.h"
#include "engine/editor_state/editor_state.h"
#include "engine/toolkit_ext/overlay/overlay.h"
#include "engine/toolkit_ext/overlay/overlay_entry.h"
#include "engine/toolkit_ext/overlay/positioned_popup.h"
#include "engine/toolkit_ext/overlay/root_overlay.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

SelectionMenu::SelectionMenu(const BlockViewContext *anchorContext, bool removesSlash, EditorState &editorState,
                             SelectionMenuItems items, QObject *parent)
    : QObject(parent),
      _anchorContext(anchorContext),
      _editorState(editorState),
      _items(std::move(items)),
      _removesSlash(removesSlash) {}

// Null until a popup has been built and again once the list widget is destroyed.
SelectionMenuWidget *SelectionMenu::listWidget() const { return _list.data(); }

SelectionMenu::~SelectionMenu() {
  dismiss();
  // A caller still waiting for the popup is released.
  Q_EMIT showFinished();
}

QCoro::Task<> SelectionMenu::show() {
  QPointer<SelectionMenu> self(this);
  // The callback may run after the menu is gone, hence the guarded pointer. showFinished follows
  // even when _show() returned early, so it tells that the attempt ended, not that a popup is
  // visible.
  auto run = [self] {
    if (!self) return;
    self->_show();
    Q_EMIT self->showFinished();
  };
  if (_anchorContext && _anchorContext->addPostLayoutCallback)
    _anchorContext->addPostLayoutCallback(run);
  else
    QTimer::singleShot(0, this, run);
  // A signal sent before this wait begins would be missed, so `run` must not be called
  // synchronously; the zero timer ensures that by firing from the event loop.
  co_await qCoro(this, &SelectionMenu::showFinished);
}

void SelectionMenu::_show() {
  // A second show replaces an open popup instead of stacking another on it.
  dismiss();
  TesselSelectionService *selectionService = _editorState.selectionService();
  const QList<QRectF> rects = selectionService ? selectionService->selectionRects() : _editorState.selectionRects();
  if (rects.isEmpty()) return;
  QWidget *anchor = _anchorContext ? _anchorContext->widget.data() : nullptr;
  Overlay *overlay = rootOverlayOf(anchor);
  if (!overlay) return;

  // Has to come before getPosition(), which only reads the offset and alignment stored here.
  calculateSelectionMenuOffset(rects.first());
  const SelectionMenuPosition position = getPosition();
  QSizeF editorSize;
  if (const std::optional<QRectF> box = _editorState.renderBox()) editorSize = box->size();

  for (const SelectionMenuItemPtr &item : std::as_const(_items)) {
    item->removesSlash = _removesSlash;
    QPointer<SelectionMenu> self(this);
    // Entries are shared and can outlive this menu, so the callback must not hold it by a plain
    // pointer.
    item->afterSelect = [self] {
      if (self) self->dismiss();
    };
  }

  QRect area = overlayContentArea(*overlay);
  // The right and bottom distances are measured from the editor's far edges, so the area takes the
  // editor's size.
  area.setSize(editorSize.toSize());
  QPointer<SelectionMenu> self(this);
  _overlayEntry = new OverlayEntry([self, area, position](QWidget *layer) {
    if (!self) return;
    auto *popup = new PositionedPopup(layer, area, [self] {
      if (self) self->dismiss();
    });
    SelectionMenuWidget::Settings settings;
    settings.items = self->_items;
    settings.editorState = &self->_editorState;
    settings.menuService = self.data();
    settings.onClose = [self] {
      if (self) self->dismiss();
    };
    // Lets the list announce an edit of its own, so that the selection change it causes does not
    // close the menu.
    settings.onInnerEdit = [self] {
      if (self) self->_innerEdit = true;
    };
    settings.style = &self->style();
    settings.removesSlash = self->_removesSlash;
    settings.groupSize = 5;
    auto *list = new SelectionMenuWidget(std::move(settings));
    popup->setContent(list, {position.left, position.top, position.right, position.bottom});
    // A list anchored by its bottom or right edge has to move when its size changes.
    QObject::connect(list, &SelectionMenuWidget::contentResized, popup, &PositionedPopup::place);
    popup->show();
    list->show();
    self->_list = list;
  });
  _overlayEntry->setParent(this);
  _overlay = overlay;
  overlay->insertAll({_overlayEntry});

  // Paired with the enable() calls in dismiss(); a new early return between here and there must
  // not leave the services off.
  if (TesselKeyboardService *keyboard = _editorState.service().keyboardService) keyboard->disable();
  if (TesselScrollService *scroll = _editorState.service().scrollService) scroll->disable();
  if (_list) _list->setFocus(Qt::PopupFocusReason);

  // The editor's selection notifier: the selection service's own value follows gestures only.
  _lastSelection = _editorState.selection();
  // Connected after the snapshot above, so the first notification is compared with the selection
  // the menu opened on.
  _selectionConnection =
      connect(&_editorState, &EditorState::selectionChanged, this, &SelectionMenu::_onSelectionChange);
}

// May be called repeatedly: closing steps and the dismissed signal depend on an entry being
// present, while the selection is set again either way if there is a selection service.
void SelectionMenu::dismiss() {
  const bool wasShown = _overlayEntry != nullptr;
  if (wasShown) {
    if (TesselKeyboardService *keyboard = _editorState.service().keyboardService) keyboard->enable();
    if (TesselScrollService *scroll = _editorState.service().scrollService) scroll->enable();
  }
  // The member is cleared before the selection is set and dismissed is sent, so a nested call from
  // there finds nothing left to close.
  if (OverlayEntry *entry = std::exchange(_overlayEntry, nullptr)) {
    // The list may be running the key or click that closes it: its layer is hidden now and goes
    // with the entry from the event loop.
    if (_overlay)
      if (QWidget *layer = _overlay->layerOf(entry)) layer->hide();
    // Without this, destroying the menu would delete the entry at once as its child, ahead of the
    // deferred deletion.
    entry->setParent(nullptr);
    entry->deleteLater();
  }
  // Cut before the selection is set again, so that this cannot re-enter _onSelectionChange().
  disconnect(_selectionConnection);
  if (_editorState.selectionService()) _editorState.setSelection(_editorState.selection());
  if (wasShown) Q_EMIT dismissed();
}

void SelectionMenu::_onSelectionChange() {
  // Only real changes count, as for any value notifier.
  const std::optional<Selection> selection = _editorState.selection();
  if (selection == _lastSelection) return;
  // Stored before the early returns, so a selection that goes from A to none and back to A counts
  // as changed on its return and closes the menu.
  _lastSelection = selection;
  if (!selection) return;
  // The flag excuses one real change only; the next one closes the menu unless the list sets it
  // again.
  if (_innerEdit) {
    _innerEdit = false;
    return;
  }
  dismiss();
}

void SelectionMenu::calculateSelectionMenuOffset(const QRectF &rect) {
  QPointF origin(0, 0);
  QSizeF size;
  if (const std::optional<QRectF> box = _editorState.renderBox()) {
    origin = box->topLeft();
    size = box->size();
  }
  const double width = size.width();
  const double height = size.height();

  _alignment = SelectionMenuAlignment::topLeft;
  _offset = QPointF(rect.right(), rect.bottom() + caretGap);
  // In an editor at the origin and 600 high, a caret from 380 to 400 gives 410, and 410 + 300
  // passes 600. The menu then opens upwards with a bottom distance of 600 - 370 = 230, which puts
  // its lower edge 10 above the caret.
  if (_offset.y() + menuExtent >= origin.y() + height) {
    _alignment = SelectionMenuAlignment::bottomLeft;
    _offset = QPointF(rect.right(), origin.y() + height - (rect.top() - caretGap));
  }
  const double x = _offset.x();
  // Flips leftwards only if the menu fits there: at width 800 a caret at 700 gives a right
  // distance of 100, while at width 400 a caret at 200 stays left-aligned because 200 is not more
  // than 300.
  if (x + menuExtent >= origin.x() + width && x - origin.x() > menuExtent) {
    _alignment = _alignment == SelectionMenuAlignment::topLeft ? SelectionMenuAlignment::topRight
                                                               : SelectionMenuAlignment::bottomRight;
    _offset = QPointF(width - x + origin.x(), _offset.y());
  }
}

// Fills only the two sides the alignment names, since the offset means a distance from exactly
// those edges.
SelectionMenuPosition SelectionMenu::getPosition() const {
  SelectionMenuPosition position;
  switch (_alignment) {
    case SelectionMenuAlignment::topLeft:
      position.left = _offset.x();
      position.top = _offset.y();
      break;
    case SelectionMenuAlignment::bottomLeft:
      position.left = _offset.x();
      position.bottom = _offset.y();
      break;
    case SelectionMenuAlignment::topRight:
      position.right = _offset.x();
      position.top = _offset.y();
      break;
    case SelectionMenuAlignment::bottomRight:
      position.right = _offset.x();
      position.bottom = _offset.y();
      break;
  }
  return position;
}
