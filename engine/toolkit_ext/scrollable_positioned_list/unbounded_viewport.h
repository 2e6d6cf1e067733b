#pragma once
// Lays out the items of a positioned list around one positioned item (the centre): the centre's
// top edge sits at `anchor` × the viewport height when the scroll offset is 0; the items after
// it grow downwards, the items before it upwards, at negative offsets. Only the items that
// intersect the viewport extended by the cache extent on both sides are built and measured, so
// the cost of a layout does not depend on the centre's index or on the number of items.
//
// Content coordinates: 0 is the centre's top edge; an item's top in the viewport is
// contentTop + anchor × height − scroll offset.
#include <QRectF>
#include <QSizeF>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "engine/toolkit_ext/scrollable_positioned_list/item_view.h"

class QPainter;

struct ScrollRange {
  double minOffset = 0;
  double maxOffset = 0;
};

// The scroll offsets between which content of `minScrollExtent` (0 or less: how far it reaches
// above the centre) to `maxScrollExtent` (how far it reaches below it) can be shown in a viewport
// of `extent` with the given anchor: the content's top can come down to the viewport's top edge
// and its end up to the viewport's bottom edge, and never further than offset 0 allows.
ScrollRange unboundedScrollRange(double minScrollExtent, double maxScrollExtent, double extent, double anchor);

class UnboundedViewport {
 public:
  struct Child {
    int index = 0;
    std::shared_ptr<ItemView> view;
    double top = 0;  // content coordinates
    double height = 0;
    uint64_t mountOrder = 0;  // order in which the item was first laid out
    bool needsRebuild = false;
    double bottom() const { return top + height; }
  };

  // A layout that keeps asking for corrections stops after this many attempts.
  static constexpr int maxLayoutAttempts = 10;

  UnboundedViewport() = default;
  UnboundedViewport(const UnboundedViewport &) = delete;
  UnboundedViewport &operator=(const UnboundedViewport &) = delete;
  ~UnboundedViewport();

  void setBuilder(ItemBuilder builder) { _builder = std::move(builder); }
  // Given to every laid-out item view as its host callback.
  void setHostCallback(std::function<void(bool needsLayout)> callback) { _hostCallback = std::move(callback); }

  int itemCount() const { return _itemCount; }
  void setItemCount(int count);
  int centre() const { return _centre; }
  double anchor() const { return _anchor; }
  // Moves the centre; the scroll offset that goes with it is 0. Items already laid out around the
  // new centre keep their views and heights.
  void setCentre(int index, double anchor);
  // Every laid-out item asks the builder for its view again at the next layout.
  void markNeedsRebuild();
  void clear();

  // Lays out for the viewport `size`, with `cacheExtent` pixels beyond each edge, at the scroll
  // offset `pixels`, which it corrects when the content moved under it (an item above the first
  // visible one changed height) or when it lies beyond an end of the content that is known exactly.
  void layout(QSizeF size, double cacheExtent, double &pixels);
  void paint(QPainter &painter, const QRectF &dirty, double pixels) const;

  bool hasLayout() const { return _hasLayout; }
  double viewportHeight() const { return _extent; }
  double viewportWidth() const { return _width; }
  double cacheExtent() const { return _cache; }
  double minScrollExtent() const { return _minScrollExtent; }
  double maxScrollExtent() const { return _maxScrollExtent; }
  ScrollRange scrollRange() const { return _range; }
  // Whether the ends of the content are measured, not estimated.
  bool knowsStart() const { return _knowsStart; }
  bool knowsEnd() const { return _knowsEnd; }

  // The laid-out items, in index order (a contiguous run of indexes).
  const std::deque<Child> &children() const { return _children; }
  const Child *child(int index) const;
  double viewportTop(const Child &child, double pixels) const { return child.top + _anchor * _extent - pixels; }
  // Index of the laid-out item under a viewport point, or -1.
  int indexAt(const QPointF &viewportPoint, double pixels) const;

 private:
  Child _makeChild(int index, double top);
  void _measure(Child &child);
  void _release(Child &child);
  void _refresh(double &pixels);
  void _fill(double &pixels);
  void _shift(double delta, double &pixels);
  void _computeExtents();

  ItemBuilder _builder;
  std::function<void(bool)> _hostCallback;
  std::deque<Child> _children;
  int _itemCount = 0;
  int _centre = 0;
  double _anchor = 0;
  double _extent = 0;
  double _width = 0;
  double _cache = 0;
  double _minScrollExtent = 0;
  double _maxScrollExtent = 0;
  ScrollRange _range;
  bool _knowsStart = true;
  bool _knowsEnd = true;
  bool _hasLayout = false;
  uint64_t _nextMountOrder = 0;
};
