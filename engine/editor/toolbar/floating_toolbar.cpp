/*
 * Shows a toolbar over the selected text and keeps it in step with the selection, scrolling and
 * resizing. A change leads through a debounced call to _clear and _showToolbar, which picks an
 * anchor rectangle and puts an entry into the view's overlay; that entry builds the bar, and
 * _placeBar sets its final geometry. Showing and clearing use one debounce key, so clearing also
 * drops a show that is still waiting.
 */
#include "engine/editor/toolbar/floating_toolbar.h"

#include <QEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "engine/editor/editor_component/service/scroll/editor_scroll_controller.h"
#include "engine/editor/toolbar/debounce.h"
#include "engine/editor/toolbar/floating_toolbar_widget.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/log.h"
#include "engine/toolkit_ext/editor_view_widget.h"
#include "engine/toolkit_ext/overlay/overlay.h"
#include "engine/toolkit_ext/overlay/overlay_entry.h"

namespace {

const char *const kDisableToolbar = "selectionExtraInfoDisableToolbar";

// Only a boolean true turns the toolbar off. A missing key, a null or a value of another type
// leaves it on.
bool toolbarDisabled(const EditorState &state) {
  const Attributes &info = state.selectionExtraInfo();
  if (!info.is_object()) return false;
  const auto it = info.find(kDisableToolbar);
  return it != info.end() && it->is_boolean() && it->get<bool>();
}

// Looks at the whole text of the blocks, not at the selected part. Blocks that are empty or have
// no text content do not count, so a selection of nothing else gets no bar.
bool hasSelectedText(const QList<NodePtr> &nodes) {
  return std::any_of(nodes.begin(), nodes.end(), [](const NodePtr &node) {
    const std::optional<Delta> delta = node ? node->delta() : std::nullopt;
    return delta && !delta->isEmpty();
  });
}

}  // namespace

// Picks the highest rectangle that does not start above the editor's top. With tops of -20, 10, 10
// and 40 and an editor top of 0, the second 10 wins, as a tie goes to the later one. If none
// qualifies, the result is an empty rectangle.
QRectF findSuitableRect(const QList<QRectF> &rects, double editorTop) {
  std::optional<QRectF> best;
  for (const QRectF &rect : rects) {
    if (!(rect.top() >= editorTop)) continue;
    if (!best || rect.top() <= best->top()) best = rect;
  }
  return best.value_or(QRectF());
}

ToolbarOffset calculateToolbarOffset(const QRectF &rect, const QRectF &editorRect, double toolbarHeight) {
  const double ox = editorRect.left();
  const double dl = std::abs(rect.left() - ox);
  const double dr = std::abs(rect.right() - ox);
  const double third = editorRect.width() / 3.0;
  ToolbarOffset offset;
  // _placeBar later takes the toolbar's height off this value. With a height of 40, a selection at
  // 50 puts the bar at 10, above it; one from 10 to 30 gives 70, so the bar starts at 30, right
  // below it.
  offset.top = rect.top() >= toolbarHeight ? rect.top() : rect.bottom() + toolbarHeight;
  // Splits the editor into thirds. In an editor from 0 to 900, a rectangle from 250 to 500 aligns
  // the bar with its left edge, 250; one from 350 to 550 gives the fixed left 300; one from 400 to
  // 800 gives a right distance of 100.
  if (dl <= third)
    offset.left = rect.left();
  else if (dr <= 2 * third)
    offset.left = editorRect.left() + third;
  else
    offset.right = editorRect.right() - rect.right();
  return offset;
}

FloatingToolbar::FloatingToolbar(Settings settings, EditorViewWidget *child, QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)), _child(child) {
  if (!_settings.editorState || !child) throw std::invalid_argument("FloatingToolbar needs an editor state and a view");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
  child->installEventFilter(this);
  connect(_settings.editorState, &EditorState::selectionChanged, this, [this] {
    // Exceptions are stopped here, because they must not pass through the signal's delivery.
    try {
      _onSelectionChanged();
    } catch (const std::exception &e) {
      qCWarning(lcUi) << "floating toolbar:" << e.what();
    }
  });
  if (_settings.scrollController)
    connect(_settings.scrollController, &EditorScrollController::scrollOffsetChanged, this, [this] {
      // Hidden at once, since the bar's place is wrong as soon as the text moves.
      _clear();
      _showAfterNextFrame();
    });
  // A selection that exists already does not bring up the bar until it changes.
  _prevSelection = _settings.editorState->selection();
}

FloatingToolbar::~FloatingToolbar() {
  if (_settings.editorState) disconnect(_settings.editorState, nullptr, this, nullptr);
  if (_child) _child->removeEventFilter(this);
  _clear();
}

FloatingToolbarWidget *FloatingToolbar::toolbarWidget() const { return _bar.data(); }

Debounce &FloatingToolbar::_debounce() const {
  return _settings.debounce ? *_settings.debounce : Debounce::shared();
}

bool FloatingToolbar::eventFilter(QObject *watched, QEvent *event) {
  if (watched == _child && event->type() == QEvent::Resize) _showAfterNextFrame();
  return QWidget::eventFilter(watched, event);
}

void FloatingToolbar::_showAfterNextFrame() {
  // The selection's rectangles and the overlay's size are those of the next layout.
  if (!_child) return;
  QPointer<FloatingToolbar> self(this);
  _child->addPostLayoutCallback([self] {
    if (!self) return;
    try {
      // A zero duration runs the action inside this callback, while the new layout's rectangles
      // are current.
      self->_showAfterDelay(0);
    } catch (const std::exception &e) {
      qCWarning(lcUi) << "floating toolbar:" << e.what();
    }
  });
  _child->viewport()->update();
}

void FloatingToolbar::_onSelectionChanged() {
  EditorState &state = *_settings.editorState;
  const std::optional<Selection> selection = state.selection();
  const std::optional<SelectionType> selectionType = state.selectionType();
  const bool disabled = toolbarDisabled(state);
  // Comes before the comparison, so that switching the toolbar off hides it even when the
  // selection stays the same.
  if (disabled) _clear();
  // A repeated notice of the same selection must not restart the delay or rebuild the bar.
  if (selection == _prevSelection) return;
  _prevSelection = selection;
  if (!selection || selection->isCollapsed() || selectionType == SelectionType::block) {
    _clear();
    return;
  }
  if (!disabled) _showAfterDelay(showDelayMs);
}

void FloatingToolbar::_showAfterDelay(int durationMs) {
  QPointer<FloatingToolbar> self(this);
  _debounce().debounce(QString::fromLatin1(showToolbarKey), durationMs, [self] {
    if (!self) return;
    // Cancels the key of the very timer that may be running this action; Debounce keeps such a
    // timer alive until the delivery is over.
    self->_clear();
    self->_showToolbar();
  });
}

void FloatingToolbar::_clear() {
  // Done even when no bar exists, so that a waiting show cannot bring one up after this call.
  _debounce().cancel(QString::fromLatin1(showToolbarKey));
  if (_bar) {
    // The bar may be delivering the press that hides it: it leaves its layer and goes later.
    _bar->hide();
    _bar->setParent(nullptr);
    _bar->deleteLater();
    _bar = nullptr;
  }
  if (_entry) {
    if (_child && _child->overlay()) _child->overlay()->remove(_entry);
    _entry->deleteLater();
    _entry = nullptr;
  }
}

// Checks the state afresh, because the selection, the disabling flag or the editable state may
// have changed during the delay. When a condition fails, it returns with nothing shown.
void FloatingToolbar::_showToolbar() {
  EditorState &state = *_settings.editorState;
  const std::optional<Selection> selection = state.selection();
  if (!selection || selection->isCollapsed()) return;
  if (toolbarDisabled(state)) return;
  if (!state.editable()) return;
  const QList<NodePtr> nodes = state.getSelectedNodes();
  if (nodes.isEmpty() || !hasSelectedText(nodes)) return;
  const QList<QRectF> rects = state.selectionRects();
  if (rects.isEmpty()) return;
  if (!_child || !_child->overlay()) return;

  // The editor's "global" coordinates are its viewport's; the overlay covers the whole view.
  const QPointF origin = _child->viewport()->mapTo(_child, QPoint(0, 0));
  const QRectF box = state.renderBox().value_or(QRectF());
  // Chosen while the rectangles and the box are both in viewport coordinates; the shift by the
  // viewport's origin comes afterwards.
  const QRectF anchor = findSuitableRect(rects, box.top());
  const QRectF editorRect = box.translated(origin);
  // The empty anchor (nothing below the editor's top) stays at the overlay's origin.
  const QRectF placedAnchor = anchor == QRectF() ? anchor : anchor.translated(origin);
  _offset = calculateToolbarOffset(placedAnchor, editorRect, _settings.toolbarHeight);
  // Stored with the offset and the anchor's bottom, as _placeBar runs again whenever the bar
  // rebuilds its items.
  _barAbove = placedAnchor.top() >= _settings.toolbarHeight;
  _anchorBottom = placedAnchor.bottom();

  FloatingToolbarWidget::Settings barSettings;
  barSettings.items = _settings.items;
  barSettings.editorState = &state;
  barSettings.textDirection = _settings.textDirection;
  barSettings.backgroundColor = _settings.style.backgroundColor;
  barSettings.activeColor = _settings.style.activeColor;
  barSettings.iconColor = _settings.style.iconColor;
  barSettings.elevation = _settings.style.elevation;
  barSettings.toolbarHeight = int(_settings.toolbarHeight);

  QPointer<FloatingToolbar> self(this);
  _entry = new OverlayEntry([self, barSettings](QWidget *layer) {
    if (!self) return;
    auto *bar = new FloatingToolbarWidget(barSettings, layer);
    // Set before _placeBar, which works on this member, and placed before show, so that the bar
    // does not flash at the layer's corner.
    self->_bar = bar;
    connect(bar, &FloatingToolbarWidget::rebuilt, self, [self] {
      if (self) self->_placeBar();
    });
    self->_placeBar();
    bar->show();
  });
  _entry->setParent(this);
  _child->overlay()->insertAll({_entry});
}

void FloatingToolbar::_placeBar() {
  if (!_bar || !_bar->parentWidget()) return;
  const QWidget *layer = _bar->parentWidget();
  // A bar wider than the editor wraps its items instead of reaching past the editor's edge.
  _bar->setAvailableWidth(layer->width());
  QSize size = _bar->sizeHint();
  // The bar's frame and the items' final sizes come on top of what the rows counted: narrow the
  // rows by the excess until the whole bar fits (a few rounds at most).
  int available = layer->width();
  for (int round = 0; round < 4 && size.width() > layer->width() && available > 1; ++round) {
    // In a layer 400 wide, a bar that measures 430 gets 370 for its rows and is measured again.
    // The lower bound keeps the width positive.
    available = std::max(1, available - (size.width() - layer->width()));
    _bar->setAvailableWidth(available);
    size = _bar->sizeHint();
  }
  // A right distance is measured from the layer's right edge: 900 - 100 - 300 puts a bar 300 wide
  // at 500, so it ends at 800.
  double x = _offset.left ? *_offset.left : layer->width() - _offset.right.value_or(0) - size.width();
  // Kept inside the editor, its left edge first when even the narrowest bar is wider.
  x = std::clamp(x, 0.0, std::max(0.0, double(layer->width() - size.width())));
  // Extra rows grow away from the selection: upwards above it, downwards below it.
  // A wrapped bar with no room above its selection goes right below it.
  const double extraRows = _barAbove ? std::max(0.0, size.height() - _settings.toolbarHeight) : 0.0;
  // With a toolbar height of 40 and two rows making 80, a selection at 100 gives y = 20, and the
  // bar ends at the selection's top. A selection at 60 gives -20, so the bar moves to 5 below the
  // anchor.
  double y = std::max(0.0, _offset.top) - _settings.toolbarHeight - extraRows;
  if (y < 0 && extraRows > 0) y = _anchorBottom + 5;
  _bar->setGeometry(QRect(QPoint(int(std::lround(x)), int(std::lround(y))), size));
}
