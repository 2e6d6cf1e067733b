/*
 * Lays out a run of items with consecutive indexes around the viewport, without measuring the
 * rest. Tops are relative to the centre item's top, which is 0, and the viewport's top edge lies
 * at pixels - anchor × extent. Each layout attempt refreshes the held children, extends or trims
 * the run to cover the viewport and cache, derives the extents and corrects the caller's offset if
 * it lies beyond a known end. A child's view carries the host callback until it is released.
 */
#include "engine/toolkit_ext/scrollable_positioned_list/unbounded_viewport.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Stands in for a builder that gave no view, so that one bad item shows as nothing.
class EmptyItemView final : public ItemView {
 public:
  qreal layout(qreal) override { return 0; }
  void paint(QPainter &, const QRectF &) override {}
};

bool nearlyEqual(double a, double b) { return std::abs(a - b) < 1e-9; }

}  // namespace

// The range keeps the viewport within the content: extents -100 and 1000, a height of 400 and
// anchor 0.5 give offsets 100 to 800. Content shorter than the viewport, 0 to 300 in 500 with
// anchor 0, gives 0 to 0, so it cannot scroll.
ScrollRange unboundedScrollRange(double minScrollExtent, double maxScrollExtent, double extent, double anchor) {
  const double top = minScrollExtent + extent * anchor;
  const double bottom = maxScrollExtent - extent * (1 - anchor);
  ScrollRange range;
  range.maxOffset = std::max(std::min(0.0, top), bottom);
  range.minOffset = std::min(top, range.maxOffset);
  return range;
}

UnboundedViewport::~UnboundedViewport() { clear(); }

void UnboundedViewport::setItemCount(int count) {
  _itemCount = std::max(0, count);
  while (!_children.empty() && _children.back().index >= _itemCount) {
    _release(_children.back());
    _children.pop_back();
  }
}

void UnboundedViewport::setCentre(int index, double anchor) {
  const Child *kept = child(index);
  if (kept) {
    // Rebase the content coordinates on the new centre; everything laid out stays valid.
    const double delta = kept->top;
    for (Child &c : _children) c.top -= delta;
  } else {
    // The distance to the new centre is unknown without measuring the items between, so layout
    // starts again from it alone.
    clear();
  }
  _centre = index;
  _anchor = anchor;
}

void UnboundedViewport::markNeedsRebuild() {
  for (Child &c : _children) c.needsRebuild = true;
}

void UnboundedViewport::clear() {
  for (Child &c : _children) _release(c);
  _children.clear();
}

const UnboundedViewport::Child *UnboundedViewport::child(int index) const {
  if (_children.empty()) return nullptr;
  const int k = index - _children.front().index;
  if (k < 0 || k >= int(_children.size())) return nullptr;
  return &_children[k];
}

// The upper edge is included and the lower one not, so a point on a shared edge belongs to the
// item below, and an item of zero height is never hit.
int UnboundedViewport::indexAt(const QPointF &viewportPoint, double pixels) const {
  for (const Child &c : _children) {
    const double y = viewportTop(c, pixels);
    if (viewportPoint.y() >= y && viewportPoint.y() < y + c.height) return c.index;
  }
  return -1;
}

UnboundedViewport::Child UnboundedViewport::_makeChild(int index, double top) {
  Child c;
  c.index = index;
  c.top = top;
  c.mountOrder = _nextMountOrder++;
  c.view = _builder ? _builder(index) : nullptr;
  if (!c.view) c.view = std::make_shared<EmptyItemView>();
  c.view->setHostCallback(_hostCallback);
  _measure(c);
  return c;
}

void UnboundedViewport::_measure(Child &child) { child.height = child.view->ensureLayout(_width); }

void UnboundedViewport::_release(Child &child) {
  if (child.view) child.view->setHostCallback(nullptr);
}

// Moves the tops and the offset together, so nothing moves on screen.
void UnboundedViewport::_shift(double delta, double &pixels) {
  if (delta == 0) return;
  for (Child &c : _children) c.top += delta;
  pixels += delta;
}

void UnboundedViewport::layout(QSizeF size, double cacheExtent, double &pixels) {
  _extent = std::max(0.0, size.height());
  _width = std::max(0.0, size.width());
  _cache = std::max(0.0, cacheExtent);
  _hasLayout = true;
  if (_itemCount == 0) {
    clear();
    _minScrollExtent = _maxScrollExtent = 0;
    _knowsStart = _knowsEnd = true;
    _range = unboundedScrollRange(0, 0, _extent, _anchor);
    pixels = std::clamp(pixels, _range.minOffset, _range.maxOffset);
    return;
  }
  _centre = std::clamp(_centre, 0, _itemCount - 1);
  // A corrected offset can bring other items into range and change the extents, so the steps
  // repeat until it settles or the attempts run out.
  for (int attempt = 0; attempt < maxLayoutAttempts; ++attempt) {
    if (_children.empty()) _children.push_back(_makeChild(_centre, 0));
    _refresh(pixels);
    _fill(pixels);
    _computeExtents();
    double corrected = pixels;
    // Only a laid-out end may correct the offset; an estimated extent could be wrong.
    if (_knowsStart && corrected < _range.minOffset) corrected = _range.minOffset;
    if (_knowsEnd && corrected > _range.maxOffset) corrected = _range.maxOffset;
    if (nearlyEqual(corrected, pixels)) break;
    pixels = corrected;
  }
}

void UnboundedViewport::_refresh(double &pixels) {
  // The first item visible at the current offset keeps its place while the others are measured
  // again, so content that changes size above the viewport never moves what the user looks at.
  int anchorAt = int(_children.size()) - 1;
  for (int k = 0; k < int(_children.size()); ++k) {
    if (viewportTop(_children[k], pixels) + _children[k].height > 0) {
      anchorAt = k;
      break;
    }
  }
  // A view often stays but moves to another index (a block above it was removed or inserted): it
  // may be handed to one child before the child that showed it lets go of it. So the views that
  // leave are released first, and only those that no child shows any more.
  std::vector<std::shared_ptr<ItemView>> replaced;
  for (Child &c : _children) {
    if (!c.needsRebuild) continue;
    c.needsRebuild = false;
    std::shared_ptr<ItemView> view = _builder ? _builder(c.index) : nullptr;
    if (!view) view = std::make_shared<EmptyItemView>();
    if (view != c.view) replaced.push_back(std::exchange(c.view, std::move(view)));
  }
  for (const std::shared_ptr<ItemView> &old : replaced) {
    const bool stillShown =
        std::any_of(_children.begin(), _children.end(), [&old](const Child &c) { return c.view == old; });
    if (!stillShown) old->setHostCallback(nullptr);
  }
  for (Child &c : _children) {
    // New views have no callback yet; setting it again on the others changes nothing.
    if (!replaced.empty()) c.view->setHostCallback(_hostCallback);
    _measure(c);
  }
  for (int k = anchorAt + 1; k < int(_children.size()); ++k) _children[k].top = _children[k - 1].bottom();
  for (int k = anchorAt - 1; k >= 0; --k) _children[k].top = _children[k + 1].top - _children[k].height;
  // With anchor 0 and offset 130, let the centre above the kept item grow from 100 to 160: its top
  // becomes -60. Shifting by 60 puts it back at 0 and makes the offset 190, so the kept item still
  // starts 30 pixels above the viewport's top edge.
  if (const Child *c = child(_centre)) _shift(-c->top, pixels);
}

void UnboundedViewport::_fill(double &pixels) {
  // Recomputed at each use because _shift changes the offset. With offset 1000, anchor 0, extent
  // 600 and cache 1200 the bounds are -200 and 2800.
  auto lo = [&] { return pixels - _anchor * _extent - _cache; };
  auto hi = [&] { return pixels - _anchor * _extent + _extent + _cache; };
  auto release = [this](Child &c) { _release(c); };

  while (_children.back().index < _itemCount - 1 && _children.back().bottom() < hi()) {
    _children.push_back(_makeChild(_children.back().index + 1, _children.back().bottom()));
    // Reaching the centre from above: the centre's top is 0 by definition.
    if (_children.back().index == _centre) _shift(-_children.back().top, pixels);
    // Dropping passed items along the way keeps the run short on a long scroll; one child remains
    // so that there is a place to continue from.
    while (_children.size() > 1 && _children.front().bottom() <= lo()) {
      release(_children.front());
      _children.pop_front();
    }
  }
  while (_children.front().index > 0 && _children.front().top > lo()) {
    Child c = _makeChild(_children.front().index - 1, 0);
    c.top = _children.front().top - c.height;
    _children.push_front(std::move(c));
    if (_children.front().index == _centre) _shift(-_children.front().top, pixels);
    while (_children.size() > 1 && _children.back().top >= hi()) {
      release(_children.back());
      _children.pop_back();
    }
  }
  // The loops above trim only after adding an item, so a run that already covers the range is
  // trimmed here.
  while (_children.size() > 1 && _children.front().bottom() <= lo()) {
    release(_children.front());
    _children.pop_front();
  }
  while (_children.size() > 1 && _children.back().top >= hi()) {
    release(_children.back());
    _children.pop_back();
  }
}

void UnboundedViewport::_computeExtents() {
  double sum = 0;
  for (const Child &c : _children) sum += c.height;
  const double average = sum / double(_children.size());
  const Child &first = _children.front();
  const Child &last = _children.back();
  _knowsStart = first.index == 0;
  _knowsEnd = last.index == _itemCount - 1;
  // Beyond the laid-out items the extents are estimated from their average height.
  const double start = _knowsStart ? first.top : first.top - first.index * average;
  // With index 9 last of 20 items and an average of 40, ten more items add 400.
  const double end = _knowsEnd ? last.bottom() : last.bottom() + (_itemCount - 1 - last.index) * average;
  _minScrollExtent = std::min(0.0, start);
  _maxScrollExtent = std::max(0.0, end);
  _range = unboundedScrollRange(_minScrollExtent, _maxScrollExtent, _extent, _anchor);
}

void UnboundedViewport::paint(QPainter &painter, const QRectF &dirty, double pixels) const {
  for (const Child &c : _children) {
    const double y = viewportTop(c, pixels);
    if (y + c.height <= dirty.top() || y >= dirty.bottom() || c.height <= 0) continue;
    painter.save();
    painter.translate(0, y);
    // The dirty area moves into the item's coordinates: for an item at 200, a top of 250 becomes
    // 50.
    c.view->paint(painter, dirty.translated(0, -y));
    painter.restore();
  }
}
