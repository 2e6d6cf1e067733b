/*
 * Turns recognised pointer gestures into editor selections and keeps a service-side copy of the
 * selection next to the editor's own. Every gesture first looks up the block under the pointer
 * through the hit test, then asks that block's selectable for a position, word or range. Taps and
 * drags publish the result through updateSelection, while a secondary click writes to the editor
 * directly and then opens the menu. Dragging, auto-scroll and shift-clicks share the anchor and
 * the pan fields, which clearSelection resets. An open menu holds the keyboard disabled until
 * _clearContextMenu gives it back.
 */
#include "engine/editor/editor_component/service/selection/desktop_selection_service.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include "engine/editor/block_component/base_component/selectable_mixin.h"
#include "engine/editor/editor_component/service/keyboard/context_menu_keyboard_interceptor.h"
#include "engine/editor/editor_component/service/scroll/auto_scroller.h"
#include "engine/editor/editor_component/service/scroll/editor_scroll_controller.h"
#include "engine/editor/editor_component/service/scroll/tessel_scroll_service.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/clock.h"
#include "engine/toolkit_ext/overlay/overlay.h"
#include "engine/toolkit_ext/overlay/overlay_entry.h"
#include "engine/toolkit_ext/overlay/popup_barrier.h"

// Fills in the dependencies that have a default. The scroll controller, overlay and menu builder
// have none and may stay empty, so the code that uses them checks them first.
DesktopSelectionService::DesktopSelectionService(EditorState &editorState, Dependencies dependencies)
    : _editorState(editorState), _deps(std::move(dependencies)) {
  if (!_deps.clock) _deps.clock = &Clock::system();
  if (!_deps.geometry.rect)
    _deps.geometry.rect = [this](const Node &node) { return NodeExtensions::rect(node, _editorState); };
  if (!_deps.geometry.isHidden)
    _deps.geometry.isHidden = [this](const Node &node) { return NodeExtensions::isHidden(node, _editorState); };
  if (!_deps.selectable)
    _deps.selectable = [this](const Node &node) { return NodeExtensions::selectable(node, _editorState); };
  if (!_deps.keyboardModifiers) _deps.keyboardModifiers = [] { return QGuiApplication::queryKeyboardModifiers(); };
  // The callback is queued with this object as its context, so Qt drops it if the service is
  // destroyed before the event loop gets to it.
  if (!_deps.afterFrame)
    _deps.afterFrame = [this](std::function<void()> callback) {
      QMetaObject::invokeMethod(this, std::move(callback), Qt::QueuedConnection);
    };

  // The callbacks are matched by position. Several take the same TapDownDetails, so swapping two
  // of them would still compile and send taps to the wrong handler.
  _detector = std::make_unique<SelectionGestureDetector>(
      *_deps.clock, SelectionGestureDetector::Callbacks{
                        [this](const TapDownDetails &d) { _onTapDown(d); },
                        [this](const TapDownDetails &d) { _onDoubleTapDown(d); },
                        [this](const TapDownDetails &d) { _onTripleTapDown(d); },
                        [this](const TapDownDetails &d) { _onSecondaryTapDown(d); },
                        [this](const DragStartDetails &d) { _onPanStart(d); },
                        [this](const DragUpdateDetails &d) { _onPanUpdate(d); },
                        [this](const DragEndDetails &d) { _onPanEnd(d); },
                    });
  _selectionConnection =
      connect(&_editorState, &EditorState::selectionChanged, this, &DesktopSelectionService::_onEditorSelectionChanged);
  // The listener captures this object, and the returned id is the handle with which the destructor
  // removes it.
  _scrolledListener = _editorState.addScrollViewScrolledListener([this] { _handleAutoScrollWhileDragging(); });
}

DesktopSelectionService::~DesktopSelectionService() {
  *_alive = false;
  // Closing the menu here, while the members still exist, also hands the keyboard back to the
  // editor.
  clearSelection();
  // Without this the connection would last until the QObject base is destroyed, when the members
  // that the slot uses are already gone.
  disconnect(_selectionConnection);
  _editorState.removeScrollViewScrolledListener(_scrolledListener);
}

// Resolves the service's own selection, which can differ from the editor's after a change made
// elsewhere.
QList<NodePtr> DesktopSelectionService::currentSelectedNodes() const {
  return _editorState.getSelectedNodes(_currentSelection.value());
}

// The service's copy is set before the editor's, so whatever reacts to the editor's change already
// finds the new value here.
void DesktopSelectionService::updateSelection(const std::optional<Selection> &selection) {
  _currentSelection.setValue(selection);
  _editorState.updateSelectionWithReason(selection, SelectionUpdateReason::uiEvent);
}

// Drops only the service's side: the drag state with the anchor, its copy of the selection and the
// menu. The editor's selection keeps its value.
void DesktopSelectionService::clearSelection() {
  _resetPanState();
  _currentSelection.setValue(std::nullopt);
  _clearContextMenu();
}

NodePtr DesktopSelectionService::getNodeInOffset(const QPointF &globalOffset) const {
  if (!_deps.scrollController) return nullptr;
  QList<NodePtr> nodes = getVisibleNodes(_editorState, *_deps.scrollController);
  // Folded-away blocks take no room: the search runs over the blocks that are shown.
  if (_deps.geometry.isHidden) nodes.removeIf([this](const NodePtr &node) { return _deps.geometry.isHidden(*node); });
  if (nodes.isEmpty()) return nullptr;
  // The leading :: is needed because the member of the same name hides the free function.
  return ::getNodeInOffset(nodes, globalOffset, int(nodes.size()) - 1, _deps.geometry);
}

SelectableMixin *DesktopSelectionService::_selectableAt(const QPointF &point) const {
  NodePtr node = getNodeInOffset(point);
  return node ? _deps.selectable(*node) : nullptr;
}

// A miss is more than an empty answer: it also clears the service's selection and closes the menu.
// Use getNodeInOffset for a lookup without side effects.
std::optional<Position> DesktopSelectionService::getPositionInOffset(const QPointF &globalOffset) {
  SelectableMixin *selectable = _selectableAt(globalOffset);
  if (!selectable) {
    clearSelection();
    return std::nullopt;
  }
  return selectable->getPositionInOffset(globalOffset);
}

QList<QRectF> DesktopSelectionService::selectionRects() const { return _editorState.selectionRects(); }

void DesktopSelectionService::registerGestureInterceptor(const SelectionGestureInterceptor &interceptor) {
  _interceptors.append(interceptor);
}

// Removes every interceptor registered under the key; an unknown key changes nothing.
void DesktopSelectionService::unregisterGestureInterceptor(const QString &key) {
  _interceptors.removeIf([&key](const SelectionGestureInterceptor &i) { return i.key == key; });
}

void DesktopSelectionService::_onTapDown(const TapDownDetails &details) {
  _clearContextMenu();
  // The loop runs over a copy, so a filter may register or unregister interceptors while it is
  // being asked.
  const auto interceptors = _interceptors;
  for (const SelectionGestureInterceptor &interceptor : interceptors) {
    if (interceptor.canTap && !interceptor.canTap(details)) {
      // The first refusal ends the tap and removes the selection from both the service and the
      // editor; later interceptors are not asked.
      updateSelection(std::nullopt);
      return;
    }
  }
  SelectableMixin *selectable = _selectableAt(details.globalPosition);
  if (!selectable) {
    clearSelection();
    return;
  }
  const Position position = selectable->getPositionInOffset(details.globalPosition);
  Selection selection;
  // With shift the anchor stays put and only the other end moves. After a click at offset 4,
  // shift-clicks at 10 and then 2 select 4 to 10 and then 4 to 2. Without an anchor a shift-click
  // acts as a plain click.
  if ((_deps.keyboardModifiers() & Qt::ShiftModifier) && _selectionAnchor) {
    selection = Selection(*_selectionAnchor, position);
  } else {
    // Blocks with a vertical-line cursor get a caret; others are selected whole. The anchor is the
    // tapped position in both cases.
    selection = selectable->cursorStyle() == CursorStyle::verticalLine ? Selection::collapsed(position)
                                                                        : Selection(selectable->start(), selectable->end());
    _selectionAnchor = position;
  }
  updateSelection(selection);
}

// Selects the word under the pointer. A successful double tap leaves the anchor alone, so a later
// shift-click still extends from the earlier one.
void DesktopSelectionService::_onDoubleTapDown(const TapDownDetails &details) {
  SelectableMixin *selectable = _selectableAt(details.globalPosition);
  const std::optional<Selection> word =
      selectable ? selectable->getWordBoundaryInOffset(details.globalPosition) : std::nullopt;
  if (word) updateSelection(*word);
  else clearSelection();
}

void DesktopSelectionService::_onTripleTapDown(const TapDownDetails &details) {
  SelectableMixin *selectable = _selectableAt(details.globalPosition);
  if (selectable) updateSelection(Selection(selectable->start(), selectable->end()));
  else clearSelection();
}

void DesktopSelectionService::_onSecondaryTapDown(const TapDownDetails &details) {
  std::optional<Selection> selection = _editorState.selection();
  NodePtr node = getNodeInOffset(details.globalPosition);
  SelectableMixin *selectable = node ? _deps.selectable(*node) : nullptr;
  if (!selectable) {
    clearSelection();
    return;
  }
  const Position position = selectable->getPositionInOffset(details.globalPosition);
  // Outside a range the caret goes where the menu opens, so that its Paste lands there (and the
  // view does not run off to a caret elsewhere).
  if (!selection || selection->isCollapsed()) {
    selection = Selection::collapsed(position);
  } else {
    const QList<NodePtr> nodes = _editorState.getNodesInSelection(*selection);
    // Nodes are compared by pointer, so a click on any block that the range touches keeps the
    // whole range, even if it lands outside the selected text of that block.
    const bool inside = std::any_of(nodes.begin(), nodes.end(), [&node](const NodePtr &n) { return n == node; });
    if (!inside) selection = Selection::collapsed(position);
  }
  _editorState.updateSelectionWithReason(selection, SelectionUpdateReason::transaction,
                                         Json{{EditorState::selectionExtraInfoDisableToolbar, true}});
  // The selection must be in place first, because the menu does not open without selection
  // rectangles.
  _showContextMenu(details);
}

void DesktopSelectionService::_showContextMenu(const TapDownDetails &details) {
  // Closing an earlier menu first leaves at most one open and keeps each disabling of the keyboard
  // paired with an enabling.
  _clearContextMenu();
  if (selectionRects().isEmpty()) return;
  const QList<NodePtr> nodes = currentSelectedNodes();
  if (std::any_of(nodes.begin(), nodes.end(), [](const NodePtr &n) { return !n || !n->delta(); })) return;
  if (!_deps.overlay || !_deps.contextMenuBuilder) return;

  // The menu opens 10 pixels right of and below the pointer, shifted by the render box's origin. A
  // click at local (100, 50) in a box at (20, 30) gives (130, 90).
  QPointF position = details.localPosition + QPointF(10, 10);
  if (const std::optional<QRectF> box = _editorState.renderBox()) position += box->topLeft();

  // A widget in the overlay may call close after the service is gone; the weak pointer has expired
  // by then and the call does nothing.
  std::weak_ptr<bool> alive = _alive;
  auto close = [this, alive] {
    if (!alive.expired()) _clearContextMenu();
  };
  auto *barrier = new OverlayEntry([close](QWidget *layer) {
    auto *widget = new PopupBarrier(layer, close);
    widget->show();
  });
  ContextMenuBuilder builder = _deps.contextMenuBuilder;
  EditorState *editorState = &_editorState;
  auto *menu = new OverlayEntry([builder, position, editorState, close](QWidget *layer) {
    if (QWidget *widget = builder(layer, position, *editorState, close)) {
      widget->move(position.toPoint());
      widget->show();
    }
  });
  // The service owns both entries as their parent, so they are deleted with it if nothing has
  // removed them before.
  barrier->setParent(this);
  menu->setParent(this);
  _contextMenuOverlays = {barrier, menu};
  _deps.overlay->insertAll(_contextMenuOverlays);

  if (TesselKeyboardService *keyboard = _editorState.service().keyboardService) {
    _contextMenuInterceptor = std::make_shared<_ContextMenuKeyboardInterceptor>();
    keyboard->registerInterceptor(_contextMenuInterceptor);
    keyboard->disableShortcuts();
    keyboard->disable();
  }
}

void DesktopSelectionService::_clearContextMenu() {
  if (_contextMenuOverlays.isEmpty()) return;
  // Emptying the list before anything else makes a nested call return at the check above, for
  // example when the selection passes through none below.
  const QList<OverlayEntry *> entries = std::exchange(_contextMenuOverlays, {});
  for (OverlayEntry *entry : entries) {
    if (_deps.overlay) _deps.overlay->remove(entry);
    // Deletion is deferred because the close callback can be running from a widget that this very
    // entry built.
    entry->deleteLater();
  }
  TesselKeyboardService *keyboard = _editorState.service().keyboardService;
  if (_contextMenuInterceptor) {
    if (keyboard) keyboard->unregisterInterceptor(_contextMenuInterceptor);
    _contextMenuInterceptor.reset();
  }
  if (keyboard) {
    keyboard->enableShortcuts();
    keyboard->enable();
  }
  // A local copy is needed, since the first update below sets the editor's selection to none.
  if (const std::optional<Selection> selection = _editorState.selection()) {
    // Every observer of the selection sees it again (the text input is attached anew).
    _editorState.updateSelectionWithReason(std::nullopt, SelectionUpdateReason::uiEvent);
    _editorState.updateSelectionWithReason(selection, SelectionUpdateReason::uiEvent);
  }
}

std::optional<double> DesktopSelectionService::_scrollDy() const {
  TesselScrollService *scroll = _editorState.scrollService();
  return scroll ? std::optional<double>(scroll->dy()) : std::nullopt;
}

// The anchor is shared with taps, so after a drag a shift-click starts afresh instead of
// extending.
void DesktopSelectionService::_resetPanState() {
  _isPanning = false;
  _panStartPoint.reset();
  _panStartScrollY.reset();
  _selectionAnchor.reset();
  _panLastPoint.reset();
}

void DesktopSelectionService::_onPanStart(const DragStartDetails &details) {
  // This has to come before the assignments below, because it resets the same pan fields.
  clearSelection();
  _panStartPoint = details.globalPosition;
  _panStartScrollY = _scrollDy();
  SelectableMixin *selectable = _selectableAt(details.globalPosition);
  // A drag that starts over nothing selectable never becomes a pan, and its later updates are
  // ignored.
  if (!selectable) {
    _resetPanState();
    return;
  }
  _selectionAnchor = selectable->getPositionInOffset(details.globalPosition);
  _panLastPoint = details.globalPosition;
  _isPanning = true;
}

void DesktopSelectionService::_onPanUpdate(const DragUpdateDetails &details) {
  if (!_isPanning || !_panStartPoint || !_selectionAnchor) return;
  _panLastPoint = details.globalPosition;
  _updateSelectionDuringDrag(details.globalPosition);
  if (TesselScrollService *scroll = _editorState.scrollService()) scroll->startAutoScroll(*_panLastPoint, 200, 2);
}

// Scrolling stops before the state goes. The selection made by the drag stays, but its anchor does
// not.
void DesktopSelectionService::_onPanEnd(const DragEndDetails &) {
  if (TesselScrollService *scroll = _editorState.scrollService()) scroll->stopAutoScroll();
  _resetPanState();
}

void DesktopSelectionService::_updateSelectionDuringDrag(const QPointF &point) {
  if (!_isPanning || !_selectionAnchor || !_panStartPoint) return;
  QPointF start = *_panStartPoint;
  // Moves the start point along with the scrolled content. A drag begun at y 300 with scroll
  // offset 100 has its start at 300 + 100 - 160 = 240 once the offset is 160.
  if (const std::optional<double> dy = _scrollDy(); dy && _panStartScrollY) start.ry() += *_panStartScrollY - *dy;
  SelectableMixin *selectable = _selectableAt(point);
  if (!selectable) return;
  const Selection range = selectable->getSelectionInRange(start, point);
  // Only the moving end comes from the block under the pointer; the fixed end is the anchor, which
  // may lie in another block.
  const Selection selection(*_selectionAnchor, range.end());
  if (_currentSelection.value() != selection) updateSelection(selection);
}

// While the view scrolls under a still pointer no drag update arrives, so each scroll extends the
// selection to the last known point.
void DesktopSelectionService::_handleAutoScrollWhileDragging() {
  if (!_isPanning || !_panLastPoint) return;
  std::weak_ptr<bool> alive = _alive;
  // Waiting for the frame lets the block rectangles reflect the new scroll offset. The drag may
  // end in the meantime, so its state is checked again inside.
  _deps.afterFrame([this, alive] {
    if (alive.expired()) return;
    if (!_isPanning || !_panLastPoint || !_panStartPoint || !_selectionAnchor) return;
    _updateSelectionDuringDrag(*_panLastPoint);
    if (AutoScroller *scroller = _editorState.autoScroller()) scroller->continueToAutoScroll();
  });
}

// Only the loss of the selection is taken over; other changes made elsewhere do not reach the
// service's copy.
void DesktopSelectionService::_onEditorSelectionChanged() {
  if (!_editorState.selection()) clearSelection();
}

void DesktopSelectionService::didChangeMetrics() {
  if (!_editorState.selection()) return;
  // The timer is created on first use and then reused, so its timeout is connected only once.
  if (!_metricsTimer) {
    _metricsTimer = _deps.clock->createTimer();
    // The editor's own selection, as it is when the relayout has settled: the one this service
    // set last may be long gone (typing moved the caret since the click), and putting it back
    // would send the next keystrokes there.
    connect(_metricsTimer.get(), &ClockTimer::timeout, this, [this] {
      // The selection may have gone during the delay, hence the second check.
      if (_editorState.selection()) _editorState.reannounceSelection();
    });
  }
  _metricsTimer->start(metricsDebounceMs);
}
