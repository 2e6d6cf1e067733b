#pragma once
// The desktop selection service of one editor: turns the gestures of its SelectionGestureDetector
// into editor selections (clicks, shift-clicks, double and triple clicks, drags with auto-scroll),
// shows the context menu on a secondary click, and answers which node and position lie under a
// point ("global" points are in the editor viewport's coordinates, as the block views use them).
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "engine/editor/editor_component/service/selection/editor_state_selection.h"
#include "engine/editor/editor_component/service/selection/selection_gesture.h"
#include "engine/editor/editor_component/service/selection/tessel_selection_service.h"

class Clock;
class ClockTimer;
class EditorScrollController;
class EditorState;
class Overlay;
class OverlayEntry;
class SelectableMixin;
class TesselKeyboardServiceInterceptor;
class QWidget;

// Builds the context menu's widget as a child of `parent` at `position`; `close` closes the menu.
using ContextMenuBuilder = std::function<QWidget *(QWidget *parent, const QPointF &position, EditorState &editorState,
                                                   std::function<void()> close)>;

class DesktopSelectionService final : public QObject, public TesselSelectionService {
  Q_OBJECT
 public:
  static constexpr int metricsDebounceMs = 100;

  struct Dependencies {
    Clock *clock = nullptr;
    // The page's scroll controller (which blocks are visible); none: no node is ever hit.
    EditorScrollController *scrollController = nullptr;
    // Where the context menu goes; none: no menu.
    Overlay *overlay = nullptr;
    ContextMenuBuilder contextMenuBuilder;
    // A node's global rectangle and whether it is hidden; defaults read the block views.
    NodeGeometry geometry;
    // A node's selectable contract; the default reads the block views.
    std::function<SelectableMixin *(const Node &)> selectable;
    // The modifier keys held now; the platform's keyboard state when not given.
    std::function<Qt::KeyboardModifiers()> keyboardModifiers;
    // Runs a callback once after the current frame; from the event loop when not given.
    std::function<void(std::function<void()>)> afterFrame;
  };

  DesktopSelectionService(EditorState &editorState, Dependencies dependencies);
  ~DesktopSelectionService() override;

  // The detector that the editor feeds with pointer input.
  SelectionGestureDetector &gestureDetector() { return *_detector; }
  // The window's size or metrics changed: 100 ms later the editor's selection, unchanged, is
  // announced again, so that what follows it (the input method's caret, the view) sees its new
  // place.
  void didChangeMetrics();

  // TesselSelectionService
  SelectionNotifier &currentSelection() override { return _currentSelection; }
  QList<NodePtr> currentSelectedNodes() const override;
  void updateSelection(const std::optional<Selection> &selection) override;
  void clearSelection() override;
  void clearCursor() override {}
  NodePtr getNodeInOffset(const QPointF &globalOffset) const override;
  std::optional<Position> getPositionInOffset(const QPointF &globalOffset) override;
  QList<QRectF> selectionRects() const override;
  void registerGestureInterceptor(const SelectionGestureInterceptor &interceptor) override;
  void unregisterGestureInterceptor(const QString &key) override;

  const QList<SelectionGestureInterceptor> &interceptors() const { return _interceptors; }
  bool isPanning() const { return _isPanning; }
  const std::optional<Position> &selectionAnchor() const { return _selectionAnchor; }
  bool contextMenuOpen() const { return !_contextMenuOverlays.isEmpty(); }

  // The gesture handlers (the detector calls them; tests may too).
  void _onTapDown(const TapDownDetails &details);
  void _onDoubleTapDown(const TapDownDetails &details);
  void _onTripleTapDown(const TapDownDetails &details);
  void _onSecondaryTapDown(const TapDownDetails &details);
  void _onPanStart(const DragStartDetails &details);
  void _onPanUpdate(const DragUpdateDetails &details);
  void _onPanEnd(const DragEndDetails &details);

  void _clearContextMenu();

 private:
  SelectableMixin *_selectableAt(const QPointF &point) const;
  void _resetPanState();
  void _showContextMenu(const TapDownDetails &details);
  void _updateSelectionDuringDrag(const QPointF &point);
  void _handleAutoScrollWhileDragging();
  void _onEditorSelectionChanged();
  std::optional<double> _scrollDy() const;

  EditorState &_editorState;
  Dependencies _deps;
  std::unique_ptr<SelectionGestureDetector> _detector;
  SelectionNotifier _currentSelection;
  QList<SelectionGestureInterceptor> _interceptors;
  QList<OverlayEntry *> _contextMenuOverlays;
  std::shared_ptr<TesselKeyboardServiceInterceptor> _contextMenuInterceptor;
  std::optional<QPointF> _panStartPoint;
  std::optional<double> _panStartScrollY;
  std::optional<Position> _selectionAnchor;
  std::optional<QPointF> _panLastPoint;
  bool _isPanning = false;
  int _scrolledListener = 0;
  std::unique_ptr<ClockTimer> _metricsTimer;
  QMetaObject::Connection _selectionConnection;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
