/*
 * Connects one document's state to the widget that draws it. Mounting builds a view context, a
 * renderer and the scroll, selection and keyboard services, registers them on the editor state,
 * then builds the block tree and its list; unmounting takes this down in an order that keeps users
 * ahead of what they use. Qt events enter through the input adapter, which offers them to blocks
 * or commands first and then to the text input or the gesture detector. In the other direction,
 * the state asks the bridge for geometry in viewport coordinates. New settings mean a full unmount
 * and mount, with the scroll position carried across when document and controller are unchanged.
 */
#include "engine/editor/editor_component/service/tessel_editor.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>

#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor/block_component/base_component/block_view_registry.h"
#include "engine/editor/block_component/base_component/selectable_mixin.h"
#include "engine/editor/editor_component/service/focus_node.h"
#include "engine/editor/editor_component/service/ime/qt_text_input_platform.h"
#include "engine/editor/editor_component/service/keyboard/keyboard_service_widget.h"
#include "engine/editor/block_component/page_block_component/page_block_component.h"
#include "engine/editor/editor_component/service/scroll/auto_scroller.h"
#include "engine/editor/editor_component/service/scroll/desktop_scroll_service.h"
#include "engine/editor/editor_component/service/scroll/editor_scroll_controller.h"
#include "engine/editor/editor_component/service/scroll/scroll_service_widget.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/editor/link/show_link_menu.h"
#include "engine/editor_state/editor_state.h"
#include "engine/editor_state/editor_view_bridge.h"
#include "engine/infra/clock.h"
#include "engine/infra/log.h"
#include "engine/toolkit_ext/editor_input_adapter.h"
#include "engine/toolkit_ext/scrollable_helpers/auto_scrollable.h"
#include "engine/toolkit_ext/scrollable_positioned_list/item_position.h"
#include "engine/toolkit_ext/scrollable_positioned_list/item_positions_notifier.h"
#include "engine/toolkit_ext/scrollable_positioned_list/item_scroll_controller.h"

namespace {

// The list's scrollable in the editor's own "global" coordinates (the viewport's), in which the
// selection service and the blocks measure.
class ViewportAutoScrollable final : public AutoScrollable {
 public:
  // Shares ownership of the inner scrollable but only watches the viewport, whose lifetime belongs
  // to the widget.
  ViewportAutoScrollable(std::shared_ptr<AutoScrollable> inner, QPointer<QWidget> viewport)
      : _inner(std::move(inner)), _viewport(std::move(viewport)) {}
  QRectF globalViewportRect() const override {
    _inner->globalViewportRect();  // fails like the list when it is gone
    // The rectangle starts at (0, 0) because the viewport is the origin of the editor's global
    // coordinates; an 800 by 600 viewport gives (0, 0, 800, 600). Once the viewport is destroyed
    // the QPointer is null and the result is an empty rectangle.
    return _viewport ? QRectF(QPointF(0, 0), QSizeF(_viewport->size())) : QRectF();
  }
  AxisDirection axisDirection() const override { return _inner->axisDirection(); }
  double pixels() const override { return _inner->pixels(); }
  double minScrollExtent() const override { return _inner->minScrollExtent(); }
  double maxScrollExtent() const override { return _inner->maxScrollExtent(); }
  QCoro::Task<> animateTo(double offset, int durationMs) override { return _inner->animateTo(offset, durationMs); }

 private:
  std::shared_ptr<AutoScrollable> _inner;
  QPointer<QWidget> _viewport;
};

}  // namespace

// What the editor state reaches its view through: `_mount` stores a raw pointer to it in the
// state's service, and `_unmount` clears that pointer before the bridge is destroyed. It keeps no
// data of its own and reads the editor's current renderer and viewport on each call.
class TesselEditor::Bridge final : public EditorViewBridge {
 public:
  explicit Bridge(TesselEditor &editor) : _editor(editor) {}

  BlockComponentBuilder *blockComponentBuilder(const QString &type) const override {
    return _editor._renderer->blockComponentBuilder(type);
  }
  BlockComponentSelectable *blockComponentSelectable(const QString &type) const override {
    return _editor._renderer->blockComponentSelectable(type);
  }
  std::optional<QRectF> renderBox() const override { return QRectF(QPointF(0, 0), QSizeF(_editor.viewport()->size())); }
  // Gives no rectangle in two cases: the node has no selectable view at the moment, or that view
  // has no caret rectangle for the position. Otherwise the block's local rectangle is moved into
  // viewport coordinates, and callers must not mix it with screen coordinates.
  std::optional<QRectF> cursorRectInGlobal(const Node &node, const Position &position) const override {
    SelectableMixin *selectable = NodeExtensions::selectable(node, _editor.editorState());
    if (!selectable) return std::nullopt;
    const std::optional<QRectF> rect = selectable->getCursorRectInPosition(position, true);
    if (!rect) return std::nullopt;
    return selectable->transformRectToGlobal(*rect, true);
  }
  // An empty list stands both for a node without a selectable view and for a selection that covers
  // nothing in it.
  QList<QRectF> selectionRectsInGlobal(const Node &node, const Selection &selection) const override {
    QList<QRectF> rects;
    SelectableMixin *selectable = NodeExtensions::selectable(node, _editor.editorState());
    if (!selectable) return rects;
    for (const QRectF &rect : selectable->getRectsInSelection(selection, true))
      rects.append(selectable->transformRectToGlobal(rect, true));
    return rects;
  }
  std::shared_ptr<AutoScroller> createAutoScroller(QObject *, const AutoScrollerSettings &settings,
                                                   std::function<void()> onScrolled) override {
    // The wrapper makes the scroller measure against the viewport, so its edges are in the same
    // coordinates as the pointer positions and block rectangles it is compared with.
    auto scrollable = std::make_shared<ViewportAutoScrollable>(_editor.autoScrollable(), _editor.viewport());
    return std::make_shared<AutoScroller>(std::move(scrollable), std::move(onScrolled), settings.velocityScalar,
                                          settings.minimumStep, settings.maximumStep, settings.animationDurationMs);
  }
  void stopAutoScroll(AutoScroller &scroller) override { scroller.stopAutoScroll(); }

 private:
  TesselEditor &_editor;
};

// The widget's events, handed to the services. Pointer positions arrive in the viewport's
// coordinates, which are the editor's global coordinates.
class TesselEditor::Input final : public EditorInputAdapter {
 public:
  explicit Input(TesselEditor &editor) : _editor(editor) {}

  // Commands see the key before the text input does, so a shortcut can keep a key from being
  // typed. The answer true means the key was used. An exception also answers true, so a key whose
  // handling broke off halfway is not reported as unused.
  bool keyPress(QKeyEvent *event) override {
    try {
      KeyboardServiceWidgetState &keyboard = *_editor._keyboardService;
      KeyEventResult result = KeyEventResult::ignored;
      // Without a key handler the result stays ignored, and the key can still go on to the text
      // input below.
      if (keyboard.hasKeyHandler()) result = keyboard.onKeyEvent(keyEventFromQt(*event));
      if (result == KeyEventResult::handled) return true;
      // Not used by a command: the platform text input gets the key.
      if (!keyboard.shortcutsEnabled && result == KeyEventResult::ignored) return false;
      // Reached when no command took the key while shortcuts are on, or when a command asked to
      // skip the remaining handlers. In the second case the text input still gets its chance, but
      // the key counts as used even if the text input answers false.
      const bool used = _editor._platform->keyPress(*event);
      return used || result == KeyEventResult::skipRemainingHandlers;
    } catch (const std::exception &e) {
      qCWarning(lcKeyboard) << "key handling failed:" << e.what();
      return true;
    }
  }

  bool keyRelease(QKeyEvent *event) override {
    try {
      KeyboardServiceWidgetState &keyboard = *_editor._keyboardService;
      if (!keyboard.hasKeyHandler()) return false;
      KeyEvent key = keyEventFromQt(*event);
      // Set here so that the keyboard service sees a release whatever kind the conversion chose.
      key.kind = KeyEventKind::up;
      return keyboard.onKeyEvent(key) != KeyEventResult::ignored;
    } catch (const std::exception &e) {
      qCWarning(lcKeyboard) << "key handling failed:" << e.what();
      return true;
    }
  }

  bool inputMethod(QInputMethodEvent *event) override {
    try {
      return _editor._platform->inputMethodEvent(*event);
    } catch (const std::exception &e) {
      qCWarning(lcInput) << "input method event failed:" << e.what();
      return true;
    }
  }

  std::optional<QVariant> inputMethodQuery(Qt::InputMethodQuery query) const override {
    return _editor._platform->inputMethodQuery(query);
  }

  bool mousePress(QMouseEvent *event) override {
    try {
      const QPointF point = event->position();
      // The order decides who owns a left press: a block that starts a drag, then a block that
      // answers a tap, then the gesture detector that places carets and selections. A press taken
      // by a block does not reach the detector. Right presses skip both block offers.
      if (event->button() == Qt::LeftButton && _dragStartedByBlock(point)) return true;
      if (event->button() == Qt::LeftButton && _tapHandledByBlock(point, event->modifiers())) return true;
      if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        _editor._selectionService->gestureDetector().pointerDown(point, point, event->button() == Qt::RightButton);
    } catch (const std::exception &e) {
      qCWarning(lcSelection) << "pointer handling failed:" << e.what();
    }
    return true;
  }
  // Qt sends a double-click event in place of the second press, so it is treated as a press;
  // otherwise the gesture detector would miss every second press of a quick series.
  bool mouseDoubleClick(QMouseEvent *event) override { return mousePress(event); }
  bool mouseMove(QMouseEvent *event) override {
    try {
      // A running block drag takes the moves for itself, so no text selection grows and no hover
      // changes underneath it.
      if (BlockView *dragged = _dragged.lock().get()) {
        dragged->dragUpdate(dragged->mapFromGlobal(event->position()));
        return true;
      }
      // Hover is for moves with no button held; a left-button move is a selection gesture instead.
      // A move with just the right button held does neither.
      if (event->buttons() == Qt::NoButton) _hover(event->position());
      if (event->buttons() & Qt::LeftButton)
        _editor._selectionService->gestureDetector().pointerMove(event->position(), event->position());
    } catch (const std::exception &e) {
      qCWarning(lcSelection) << "pointer handling failed:" << e.what();
    }
    return true;
  }
  bool mouseRelease(QMouseEvent *event) override {
    try {
      // The exchange empties `_dragged` before the view is told, so the drag is over for this
      // adapter even if `dragEnd` throws. The locked pointer keeps the view alive through the
      // call.
      if (BlockViewPtr dragged = std::exchange(_dragged, {}).lock()) {
        dragged->dragEnd(dragged->mapFromGlobal(event->position()));
        // Hover was not updated during the drag, so the views, tooltip and cursor are brought up
        // to date for where the pointer ended.
        _hover(event->position());
        return true;
      }
      if (event->button() == Qt::LeftButton)
        _editor._selectionService->gestureDetector().pointerUp(event->position(), event->position());
    } catch (const std::exception &e) {
      qCWarning(lcSelection) << "pointer handling failed:" << e.what();
    }
    return true;
  }
  // A sideways wheel turn goes to the blocks under the pointer first (a row of columns that scrolls).
  bool wheel(QWheelEvent *event) override {
    try {
      // A purely vertical turn gives 0 and is answered with false, as is a sideways turn that no
      // block takes, which leaves the event to the caller.
      const qreal dx = EditorViewWidget::sidewaysWheelPixels(*event);
      if (dx == 0) return false;
      for (BlockView *view : _chainAt(event->position()))
        if (view->wheelSideways(view->mapFromGlobal(event->position()), dx)) return true;
    } catch (const std::exception &e) {
      qCWarning(lcSelection) << "wheel handling failed:" << e.what();
    }
    return false;
  }
  void focusIn(QFocusEvent *) override {
    if (_editor._settings.focusNode) _editor._settings.focusNode->setHasFocus(true);
  }
  void focusOut(QFocusEvent *) override {
    // A focus event carries no pointer position, so a drag still running is ended at the stored
    // point. The gesture detector is cancelled rather than given a pointer-up, because the button
    // was not released.
    if (BlockViewPtr dragged = std::exchange(_dragged, {}).lock()) dragged->dragEnd(dragged->mapFromGlobal(_lastPoint));
    _editor._selectionService->gestureDetector().pointerCancel();
    if (_editor._settings.focusNode) _editor._settings.focusNode->setHasFocus(false);
  }

 private:
  // Checkboxes and links answer their own taps before any caret is placed.
  bool _tapHandledByBlock(const QPointF &point, Qt::KeyboardModifiers modifiers) {
    NodePtr node = _editor._selectionService->getNodeInOffset(point);
    if (!node) return false;
    BlockView *top = NodeExtensions::context(*node, _editor.editorState());
    if (!top) return false;
    // Deepest first: a control inside a nested block answers before the blocks that contain it,
    // and the first to handle the tap ends the walk.
    for (BlockView *view : _chainAt(point)) {
      if (view->handleTap(view->mapFromGlobal(point), modifiers)) return true;
    }
    return false;
  }

  // The views under a point, deepest first, up to the top-level block. A block's controls may
  // reach a little outside its box (a table's row handles): the blocks around the nearest one
  // are asked anyway.
  QList<BlockView *> _chainAt(const QPointF &point) {
    // Empty when no node is found at the point or its view is not there; callers then simply have
    // nobody to ask.
    QList<BlockView *> chain;
    NodePtr node = _editor._selectionService->getNodeInOffset(point);
    if (!node) return chain;
    BlockView *nearest = NodeExtensions::context(*node, _editor.editorState());
    if (!nearest) return chain;
    // The selection service finds the node, and its view may hold a deeper view at the point; if
    // not, the walk starts at the node's own view. For a paragraph in a column in a row, the chain
    // is paragraph, column, row.
    BlockView *deepest = nearest->viewAt(nearest->mapFromGlobal(point));
    for (BlockView *view = deepest ? deepest : nearest; view; view = view->parentView()) chain.append(view);
    return chain;
  }

  bool _dragStartedByBlock(const QPointF &point) {
    _lastPoint = point;
    for (BlockView *view : _chainAt(point)) {
      if (view->dragStart(view->mapFromGlobal(point))) {
        // Held weakly: if the block's view is destroyed during the drag, later moves and the
        // release find nothing to call instead of a dangling pointer.
        _dragged = view->weak_from_this();
        return true;
      }
    }
    return false;
  }

  // Tells the views under the pointer where it is and those it left that it has gone, and shows
  // the mouse cursor the deepest of them asks for.
  void _hover(const QPointF &point) {
    _lastPoint = point;
    const QList<BlockView *> chain = _chainAt(point);
    QList<std::weak_ptr<BlockView>> next;
    std::optional<Qt::CursorShape> shape;
    for (BlockView *view : chain) {
      // Weak references, because views may be rebuilt between two pointer moves.
      next.append(view->weak_from_this());
      const QPointF local = view->mapFromGlobal(point);
      // The chain runs from the deepest view outwards, so the first view that names a shape wins
      // and outer views are no longer asked.
      if (!shape) shape = view->cursorShapeAt(local);
    }
    // Views in both chains get no exit. If the last hover covered A, B and C and this one covers B
    // and C, A gets `pointerExit`, then B and C get `pointerHover`. Exits come first, so a control
    // being left is told before another is entered.
    for (const std::weak_ptr<BlockView> &old : std::exchange(_hovered, next)) {
      BlockViewPtr view = old.lock();
      if (view && !chain.contains(view.get())) view->pointerExit();
    }
    for (BlockView *view : chain) view->pointerHover(view->mapFromGlobal(point));
    // Painted controls have no widget of their own: the viewport carries the tooltip of the one
    // under the pointer (asked after the hover, which reveals hover-only controls), and Qt shows
    // it after the usual wait.
    QString tip;
    for (BlockView *view : chain)
      if (tip.isEmpty()) tip = view->toolTipAt(view->mapFromGlobal(point));
    // Touched just when the text changes, so that moving within one control does not set it again.
    // Clearing the property does not take down a tip already on screen, hence the explicit hide.
    if (_editor.viewport()->toolTip() != tip) {
      if (tip.isEmpty()) QToolTip::hideText();
      _editor.viewport()->setToolTip(tip);
    }
    // With no view asking for a shape, the text cursor set in `_mount` comes back.
    const Qt::CursorShape wanted = shape.value_or(Qt::IBeamCursor);
    if (_editor.viewport()->cursor().shape() != wanted) _editor.viewport()->setCursor(wanted);
  }

  // Set from the press that started a block drag until its release or the loss of focus.
  std::weak_ptr<BlockView> _dragged;
  // The chain of the latest hover, kept to find out which views the pointer has left.
  QList<std::weak_ptr<BlockView>> _hovered;
  QPointF _lastPoint;

  TesselEditor &_editor;
};

// The base class is built first and reads the clock from `settings`, which is moved into
// `_settings` only afterwards.
TesselEditor::TesselEditor(TesselEditorSettings settings, QWidget *parent)
    : EditorViewWidget(settings.clock ? *settings.clock : Clock::system(), parent), _settings(std::move(settings)) {
  // Checked before `_mount`, which dereferences both pointers. A throw here means the destructor
  // body does not run, so `_unmount` never sees a null state.
  if (!_settings.editorState || !_settings.editorScrollController)
    throw std::invalid_argument("TesselEditor needs an editor state and a scroll controller");
  // From here on `_settings.clock` is not null; `_mount` and `setSettings` rely on that.
  if (!_settings.clock) _settings.clock = &Clock::system();
  _mount();

  // Only when the editor starts, not when its settings change later.
  if (_settings.editable && _settings.autoFocus) {
    // The callback waits for a later layout, and the editor may be destroyed before then.
    QPointer<TesselEditor> self(this);
    addPostLayoutCallback([self] {
      // A caret placed before this frame (keys typed while the note was opening) stays where the
      // typing left it.
      if (!self || self->editorState().selection()) return;
      // Offset 0 in the first top-level block, the start of the document.
      self->editorState().updateSelectionWithReason(Selection::single(Path{0}, 0), SelectionUpdateReason::uiEvent);
    });
    viewport()->update();
  }
}

void TesselEditor::setSettings(TesselEditorSettings settings) {
  // Checked before anything is taken down, so a throw leaves the running editor as it was.
  if (!settings.editorState || !settings.editorScrollController)
    throw std::invalid_argument("TesselEditor needs an editor state and a scroll controller");
  // The timers stay on the clock the editor was built with.
  settings.clock = _settings.clock;
  // The same document under the same controller is shown again where it was.
  std::optional<std::pair<int, double>> shown;
  if (settings.editorState == _settings.editorState &&
      settings.editorScrollController == _settings.editorScrollController) {
    // Read before `_unmount`, while the old list is still the one reporting positions.
    const QList<ItemPosition> &positions = _settings.editorScrollController->itemPositionsNotifier.itemPositions();
    const auto first = std::min_element(positions.begin(), positions.end(), [](const ItemPosition &a,
                                                                             const ItemPosition &b) {
      return a.itemLeadingEdge() < b.itemLeadingEdge();
    });
    // The item with the smallest leading edge is the topmost one reported. With items 3, 4 and 5
    // at edges -0.2, 0.1 and 0.6, `shown` becomes (3, -0.2), and the jump below puts item 3 back
    // at that edge. With no positions reported, `shown` stays empty and no jump follows.
    if (first != positions.end()) shown = std::make_pair(first->index(), first->itemLeadingEdge());
  }
  // Must run before the settings are replaced, because it unregisters the services from the old
  // state and lets go of the old focus node through `_settings`.
  _unmount();
  _settings = std::move(settings);
  _mount();
  ItemScrollController &items = _settings.editorScrollController->itemScrollController;
  if (shown && items.isAttached()) items.jumpTo(shown->first, shown->second);
  // What follows the selection (the text input, the caret) finds the new services.
  if (_settings.editorState->selection()) _settings.editorState->reannounceSelection();
  viewport()->update();
}

// Expects nothing mounted and a non-null state, scroll controller and clock in `_settings`. Later
// steps use the results of earlier ones, so the order matters.
void TesselEditor::_mount() {
  EditorState &state = *_settings.editorState;
  viewport()->setCursor(Qt::IBeamCursor);
  // Hover-revealed controls of blocks (resize strips, table handles) follow the pointer.
  viewport()->setMouseTracking(true);
  // Qt delivers input method composition only to widgets that have this attribute.
  setAttribute(Qt::WA_InputMethodEnabled, true);

  // Style, editability and rules are on the state before the services and blocks are built, so
  // these can read the new values from the start.
  _updateValues();

  // The renderer and what every block view shares.
  _viewContext = std::make_unique<BlockViewContext>();
  _viewContext->editorState = &state;
  _viewContext->clock = _settings.clock;
  _viewContext->widget = viewport();
  _viewContext->layoutDirection = layoutDirection();
  _viewContext->textDirectionFromText = _settings.textDirectionFromText;
  _viewContext->blockVisible = _settings.blockVisible;
  _viewContext->paintBlockDecoration = _settings.paintBlockDecoration;
  setForegroundPainter(_settings.paintForeground);
  // Adding a callback does not by itself bring a new frame; the update asks for one, so the
  // callback does not wait for some unrelated repaint.
  _viewContext->addPostLayoutCallback = [this](std::function<void()> callback) {
    addPostLayoutCallback(std::move(callback));
    viewport()->update();
  };
  // A tap on a link opens the link menu for it.
  _viewContext->showLinkMenu = [context = _viewContext.get(), &state](const Selection &selection, bool hasLink) {
    showLinkMenu(*context, state, selection, hasLink);
  };
  _renderer = std::make_unique<BlockComponentRenderer>();
  _renderer->setViewContext(_viewContext.get());
  _renderer->registerAll(_settings.blockBuilders);
  state.setRenderer(_renderer.get());
  _bridge = std::make_unique<Bridge>(*this);
  state.service().view = _bridge.get();
  _platform = std::make_unique<QtTextInputPlatform>(this);

  // The services, from the outside in; each inner one finds the outer ones through the state.
  auto afterNextFrame = [this](std::function<void()> callback) {
    addPostLayoutCallback(std::move(callback));
    viewport()->update();
  };
  // The list does not exist yet and is set near the end of `_mount`. The service therefore gets a
  // function that looks it up at the time of use, not a pointer.
  _scrollService = std::make_unique<ScrollServiceWidget>(
      state,
      std::make_unique<DesktopScrollService>(state, *_settings.editorScrollController, [this] { return list(); }),
      afterNextFrame);
  state.service().scrollService = _scrollService.get();

  DesktopSelectionService::Dependencies selectionDependencies;
  selectionDependencies.clock = _settings.clock;
  selectionDependencies.scrollController = _settings.editorScrollController;
  selectionDependencies.overlay = overlay();
  selectionDependencies.contextMenuBuilder = _settings.contextMenuBuilder;
  selectionDependencies.afterFrame = afterNextFrame;
  _selectionService = std::make_unique<DesktopSelectionService>(state, std::move(selectionDependencies));
  state.service().selectionService = _selectionService.get();

  KeyboardServiceWidget keyboard;
  keyboard.focusNode = _settings.focusNode;
  keyboard.commandShortcutEvents = _settings.commandShortcutEvents;
  // A read-only editor runs no character shortcuts.
  if (_settings.editable) keyboard.characterShortcutEvents = _settings.characterShortcutEvents;
  // Ties the focus node to this widget; the adapter's focus events then keep the node's focus flag
  // in step.
  if (_settings.focusNode) _settings.focusNode->setWidget(this);
  _keyboardService = std::make_unique<KeyboardServiceWidgetState>(state, std::move(keyboard), _platform.get());
  state.service().keyboardService = _keyboardService.get();

  // The page: its top-level blocks in the list, the footer (an empty box 72 pixels high) after
  // them.
  _footer = std::make_shared<FooterBlockView>(state.document().root(), footerHeight);
  // Builds the block tree from the document's root. A root view that is not a page gets no list,
  // which leaves the editor mounted but with nothing to show.
  _root = _renderer->build(state.document().root(), _footer);
  if (auto *page = dynamic_cast<PageBlockComponent *>(_root.get())) {
    // Makes a fresh configuration on each call, so the item count and builder are those of the
    // page at that moment. It captures the page as a raw pointer, which is why `_unmount` clears
    // the page's callback before the page goes.
    auto listConfiguration = [this, page] {
      ScrollablePositionedList::Configuration configuration;
      configuration.itemCount = page->itemCount();
      configuration.itemBuilder = page->itemBuilder();
      configuration.itemScrollController = &_settings.editorScrollController->itemScrollController;
      configuration.itemPositionsNotifier = &_settings.editorScrollController->itemPositionsNotifier;
      configuration.scrollOffsetController = &_settings.editorScrollController->scrollOffsetController;
      configuration.scrollOffsetNotifier = &_settings.editorScrollController->scrollOffsetNotifier;
      return configuration;
    };
    auto pageList = std::make_unique<ScrollablePositionedList>(listConfiguration(), postLayoutQueue(), *_settings.clock);
    // The page keeps a plain pointer, taken before ownership moves to the base class in `setList`.
    page->setList(pageList.get());
    page->setOnItemsChanged([this, listConfiguration] {
      if (ScrollablePositionedList *l = list()) l->setConfiguration(listConfiguration());
    });
    setList(std::move(pageList));
    // Comes after `setList`, since `list()` has to return the new list here.
    state.updateAutoScroller(list());
  } else {
    qCWarning(lcUi) << "the document's root is not a page; nothing to show";
  }
  // No tap veto over the page footer: a click in the empty space below the last block places the
  // caret in that block (the hit test picks the last visible one), so that what is typed next lands.
  _input = std::make_unique<Input>(*this);
  // Last, because the adapter dereferences the services without checking them; no input may arrive
  // before they are built.
  setInputAdapter(_input.get());
}

// Runs in the destructor body, while the members and the base widget are still whole. The editor
// state, and a focus node if one was set, must still be alive.
TesselEditor::~TesselEditor() { _unmount(); }

void TesselEditor::_unmount() {
  EditorState &state = *_settings.editorState;
  // First, so that no event reaches services that are being taken down.
  setInputAdapter(nullptr);
  if (auto *page = dynamic_cast<PageBlockComponent *>(_root.get())) {
    // The page lets go of its callback and its list pointer before `setList(nullptr)` drops the
    // list.
    page->setOnItemsChanged(nullptr);
    page->setList(nullptr);
  }
  setList(nullptr);
  // From the inside out, as they were mounted.
  _keyboardService.reset();
  state.service().keyboardService = nullptr;
  _selectionService.reset();
  state.service().selectionService = nullptr;
  _scrollService.reset();
  state.service().scrollService = nullptr;
  // Cleared only if still this editor's: a bridge, renderer or focus widget that someone else has
  // set in the meantime stays in place.
  if (state.service().view == _bridge.get()) state.service().view = nullptr;
  if (state.renderer() == _renderer.get()) state.setRenderer(nullptr);
  if (_settings.focusNode && _settings.focusNode->widget() == this) _settings.focusNode->setWidget(nullptr);
  // Users go before what they use: the block views before the renderer that built them, the
  // renderer before the context it points to. The platform goes last; the keyboard service that
  // held a pointer to it is already gone.
  _input.reset();
  _root.reset();
  _footer.reset();
  _renderer.reset();
  _viewContext.reset();
  _bridge.reset();
  _platform.reset();
}

void TesselEditor::_updateValues() {
  EditorState &state = *_settings.editorState;
  state.setEditorStyle(_settings.editorStyle);
  state.setEditable(_settings.editable);
  state.showFooter = true;
  state.autoScrollEdgeOffset = _settings.autoScrollEdgeOffset;
  state.setDocumentRules(_settings.documentRules);
}

void TesselEditor::relayoutBlocks() {
  // There is no renderer between an unmount and the next mount, and then there are no views to lay
  // out.
  if (!_renderer) return;
  QList<BlockView *> views;
  // The views are collected first and marked afterwards, so the registry is not being walked while
  // layout state changes.
  _renderer->viewRegistry().forEach([&views](BlockView &view) { views.append(&view); });
  for (BlockView *view : views) view->markNeedsLayout();
  viewport()->update();
}

void TesselEditor::resizeEvent(QResizeEvent *event) {
  // The base class takes in the new size first, so the selection service measures against the
  // resized view. The check covers a resize that arrives while nothing is mounted.
  EditorViewWidget::resizeEvent(event);
  if (_selectionService) _selectionService->didChangeMetrics();
}
