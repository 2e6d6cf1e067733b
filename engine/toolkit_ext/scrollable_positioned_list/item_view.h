#pragma once
// A lightweight view of one list item (a top-level block, the footer): a plain object, not a
// widget. It lays itself out for a width, paints itself in its own coordinates (origin at its
// top-left corner) and answers hit tests. The list that shows it only asks for a layout when the
// width changed or the view said its layout is stale, so measuring stays as cheap as possible.
#include <QPointF>
#include <QRectF>
#include <functional>
#include <memory>

class QPainter;

class ItemView {
 public:
  virtual ~ItemView() = default;

  // Lays the item out for `width` and returns its height.
  virtual qreal layout(qreal width) = 0;
  // Paints the item; `painter` is translated to the item's top-left corner and `dirty` is the
  // part that needs painting, in the item's coordinates.
  virtual void paint(QPainter &painter, const QRectF &dirty) = 0;
  // Whether the point, in the item's coordinates, hits the item. By default its whole box does.
  virtual bool hitTest(const QPointF &local) const;

  // The size from the latest layout (zero before the first one).
  qreal width() const { return _layoutWidth < 0 ? 0 : _layoutWidth; }
  qreal height() const { return _height; }
  bool needsLayout() const { return _needsLayout; }

  // Lays the item out unless its layout for `width` is current; returns the height. Negative or
  // non-finite heights count as 0, so one broken item cannot corrupt the positions of the others.
  qreal ensureLayout(qreal width);

  // For the item itself: its content changed size, or only its look.
  void markNeedsLayout();
  void markNeedsPaint();

  // Set by the host that shows the item (cleared when it stops showing it): called with true
  // when the item needs a new layout, with false when it only needs painting.
  void setHostCallback(std::function<void(bool needsLayout)> callback) { _host = std::move(callback); }

 private:
  std::function<void(bool)> _host;
  qreal _layoutWidth = -1;
  qreal _height = 0;
  bool _needsLayout = true;
};

// Gives the view of the item with `index`; called lazily, only for items near the viewport, in
// any order and repeatedly. It may return the same view again (views usually live as long as
// their block) or a new one; it must not return null.
using ItemBuilder = std::function<std::shared_ptr<ItemView>(int index)>;
