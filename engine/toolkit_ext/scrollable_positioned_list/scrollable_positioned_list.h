#pragma once
// The vertical list of a page's top-level blocks. It can be moved to any item by index without
// measuring the items before it: the item jumped to becomes the positioned item, laid out first
// at a fraction (the alignment) of the viewport height, and the scroll offset restarts at 0.
// Animated movement is by pixel offset only.
//
// It is not a widget: the editor view widget gives it its viewport size, lets it lay out and
// paint in its paint event, and runs the post-layout queue after the frame. The list reports,
// after every frame in which it scrolled or was rebuilt, the visible items (ItemPositionsNotifier)
// and, for every change, how far its offset moved (ScrollOffsetNotifier).
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <qcoro/qcorotask.h>

#include "engine/toolkit_ext/scrollable_positioned_list/item_view.h"
#include "engine/toolkit_ext/scrollable_positioned_list/unbounded_viewport.h"

class Clock;
class ItemPositionsNotifier;
class ItemScrollController;
class PostLayoutQueue;
class ScrollMotion;
class ScrollOffsetController;
class ScrollOffsetNotifier;

class ScrollablePositionedList : public QObject {
  Q_OBJECT
 public:
  // All four collaborators are always given; their creator owns them and must keep them alive
  // while the list uses them (or give the list new ones first).
  struct Configuration {
    int itemCount = 0;
    ItemBuilder itemBuilder;
    ItemScrollController *itemScrollController = nullptr;
    ItemPositionsNotifier *itemPositionsNotifier = nullptr;
    ScrollOffsetController *scrollOffsetController = nullptr;
    ScrollOffsetNotifier *scrollOffsetNotifier = nullptr;
  };

  ScrollablePositionedList(Configuration configuration, PostLayoutQueue &postLayoutQueue, Clock &clock,
                           QObject *parent = nullptr);
  ~ScrollablePositionedList() override;

  // A new configuration from the page: controllers are swapped, the target is kept within the
  // new item count, and every laid-out item asks the builder for its view again.
  void setConfiguration(Configuration configuration);
  const Configuration &configuration() const { return _configuration; }
  // The items' views changed (blocks inserted, removed or replaced): rebuild the laid-out ones.
  void markNeedsRebuild();

  int itemCount() const { return _configuration.itemCount; }
  int target() const { return _viewport.centre(); }
  double alignment() const { return _viewport.anchor(); }
  double pixels() const { return _pixels; }
  // Valid after the first layout.
  double viewportHeight() const { return _viewport.viewportHeight(); }
  double minScrollExtent() const { return _viewport.scrollRange().minOffset; }
  double maxScrollExtent() const { return _viewport.scrollRange().maxOffset; }
  // Pixels laid out beyond each edge of the viewport: twice its height.
  double cacheExtent() const;

  // What the item and offset controllers do.
  void jumpTo(int index, double alignment);
  QCoro::Task<> animateTo(double offset, int durationMs);
  // User scrolling (wheel, keys, scroll bar): stops an animation and stays within the extents.
  void scrollBy(double delta);
  // Scroll bar drags: far moves become a jump to the item estimated at that offset, so that
  // dragging the thumb never measures the items in between.
  void scrollToFromScrollBar(double offset);
  bool isAnimating() const;

  bool needsLayout() const { return _needsLayout; }
  void layout(QSizeF viewportSize);
  // Lays out only the items that meet the viewport, without the cache extent: enough to tell
  // whether the content overflows it, at a third of a full layout's cost.
  void layoutVisibleOnly(QSizeF viewportSize);
  void paint(QPainter &painter, const QRectF &dirty) const;

  const UnboundedViewport &viewport() const { return _viewport; }
  // Index of the item under a viewport point, or -1; its rectangle in viewport coordinates.
  int indexAt(const QPointF &viewportPoint) const { return _viewport.indexAt(viewportPoint, _pixels); }
  std::optional<QRectF> itemRect(int index) const;

  void detachItemScrollController(ItemScrollController *controller);
  void detachScrollOffsetController(ScrollOffsetController *controller);

 Q_SIGNALS:
  // Something must be laid out or painted again: the host schedules a frame.
  void updateRequested();

 private:
  void _attachControllers();
  void _detachControllers();
  void _setPixels(double pixels);
  void _reportOffset();
  void _requestLayout();
  void _schedulePositionUpdate();
  void _updatePositions();
  void _stopMotion();
  void _clampTarget();
  void _layout(QSizeF viewportSize, bool withCache);

  Configuration _configuration;
  PostLayoutQueue &_postLayoutQueue;
  Clock &_clock;
  UnboundedViewport _viewport;
  double _pixels = 0;
  double _previousOffset = 0;
  QSizeF _size;
  bool _needsLayout = true;
  bool _updateScheduled = false;
  bool _everLaidOut = false;
  QPointer<ScrollMotion> _motion;
};
