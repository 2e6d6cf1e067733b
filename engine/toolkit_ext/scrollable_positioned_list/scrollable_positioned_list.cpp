/*
 * Keeps the scroll state of the list: a centre item held by the viewport and a pixel offset
 * relative to it. Jumps, animations and user scrolling change that state, report the offset change
 * and ask the host for a frame; the host then calls layout, which may correct the offset, and
 * paint. Visible positions are worked out later, when the post-layout queue runs, with at most one
 * update pending. Controllers point back to the list, so both sides are unlinked together.
 */
#include "engine/toolkit_ext/scrollable_positioned_list/scrollable_positioned_list.h"

#include <QPainter>
#include <cmath>
#include <qcoro/qcorosignal.h>

#include "engine/infra/clock.h"
#include "engine/infra/log.h"
#include "engine/toolkit_ext/post_layout_queue.h"
#include "engine/toolkit_ext/scrollable_positioned_list/item_positions_notifier.h"
#include "engine/toolkit_ext/scrollable_positioned_list/item_scroll_controller.h"
#include "engine/toolkit_ext/scrollable_positioned_list/scroll_motion.h"
#include "engine/toolkit_ext/scrollable_positioned_list/scroll_offset_controller.h"
#include "engine/toolkit_ext/scrollable_positioned_list/scroll_offset_notifier.h"

namespace {

QCoro::Task<> completed() { co_return; }

QCoro::Task<> awaitMotion(QPointer<ScrollMotion> motion) {
  // A motion always announces its end before it goes away.
  if (motion) co_await qCoro(motion.data(), &ScrollMotion::finished);
}

}  // namespace

ScrollablePositionedList::ScrollablePositionedList(Configuration configuration, PostLayoutQueue &postLayoutQueue,
                                                   Clock &clock, QObject *parent)
    : QObject(parent), _configuration(std::move(configuration)), _postLayoutQueue(postLayoutQueue), _clock(clock) {
  _viewport.setBuilder(_configuration.itemBuilder);
  _viewport.setItemCount(_configuration.itemCount);
  _viewport.setHostCallback([this](bool needsLayout) {
    if (!needsLayout) {
      Q_EMIT updateRequested();
      return;
    }
    // An item that changes size moves the items after it: report the new positions too.
    _requestLayout();
    _schedulePositionUpdate();
  });
  // Without stored view state the list starts at item 0 with alignment 0.
  _viewport.setCentre(0, 0);
  _attachControllers();
  _schedulePositionUpdate();
}

ScrollablePositionedList::~ScrollablePositionedList() {
  // The motion's apply function captures this list, so it is stopped before anything else goes.
  _stopMotion();
  _detachControllers();
  // Views are shared and may outlive the list; clearing takes back their callbacks, which capture
  // it.
  _viewport.clear();
}

void ScrollablePositionedList::_attachControllers() {
  if (auto *c = _configuration.itemScrollController) {
    // A controller still held by another list is taken from it, and that list forgets it too.
    if (c->_list && c->_list != this) c->_list->detachItemScrollController(c);
    c->_list = this;
  }
  if (auto *c = _configuration.scrollOffsetController) {
    if (c->_list && c->_list != this) c->_list->detachScrollOffsetController(c);
    c->_list = this;
  }
}

void ScrollablePositionedList::_detachControllers() {
  if (auto *c = _configuration.itemScrollController; c && c->_list == this) c->_list = nullptr;
  if (auto *c = _configuration.scrollOffsetController; c && c->_list == this) c->_list = nullptr;
}

// Also called from the controller's destructor, so the configuration must not keep the pointer.
void ScrollablePositionedList::detachItemScrollController(ItemScrollController *controller) {
  if (controller && controller->_list == this) controller->_list = nullptr;
  if (_configuration.itemScrollController == controller) _configuration.itemScrollController = nullptr;
}

void ScrollablePositionedList::detachScrollOffsetController(ScrollOffsetController *controller) {
  if (controller && controller->_list == this) controller->_list = nullptr;
  if (_configuration.scrollOffsetController == controller) _configuration.scrollOffsetController = nullptr;
}

void ScrollablePositionedList::setConfiguration(Configuration configuration) {
  // Replaced controllers are unlinked while the old pointers are still known; unchanged ones stay
  // attached.
  if (_configuration.itemScrollController != configuration.itemScrollController)
    detachItemScrollController(_configuration.itemScrollController);
  if (_configuration.scrollOffsetController != configuration.scrollOffsetController)
    detachScrollOffsetController(_configuration.scrollOffsetController);
  _configuration = std::move(configuration);
  _attachControllers();
  _viewport.setBuilder(_configuration.itemBuilder);
  _viewport.setItemCount(_configuration.itemCount);
  _clampTarget();
  _viewport.markNeedsRebuild();
  _requestLayout();
  _schedulePositionUpdate();
}

void ScrollablePositionedList::markNeedsRebuild() {
  _viewport.markNeedsRebuild();
  _requestLayout();
  _schedulePositionUpdate();
}

// Keeps the centre inside the item count with its alignment unchanged: with centre 8 and 4 items
// left it becomes 3, and with none left 0.
void ScrollablePositionedList::_clampTarget() {
  const int count = _configuration.itemCount;
  if (count == 0 && _viewport.centre() != 0) _viewport.setCentre(0, _viewport.anchor());
  else if (count > 0 && _viewport.centre() > count - 1) _viewport.setCentre(count - 1, _viewport.anchor());
}

double ScrollablePositionedList::cacheExtent() const { return 2 * std::max(0.0, _size.height()); }

void ScrollablePositionedList::jumpTo(int index, double alignment) {
  const int count = _configuration.itemCount;
  // There is no item to jump to in an empty list; the index would become -1.
  if (count == 0) return;
  // Indexes below 0 would ask the item builder for items that do not exist.
  index = std::clamp(index, 0, count - 1);
  _stopMotion();
  _viewport.setCentre(index, alignment);
  // Set here and not through _setPixels, which does nothing when the offset is already 0, although
  // the centre may have changed.
  _pixels = 0;
  _reportOffset();
  _requestLayout();
  _schedulePositionUpdate();
}

// Starts moving during the call, whether or not the task is awaited. The target is not clamped
// here; layout pulls the offset back once it passes an end that is laid out.
QCoro::Task<> ScrollablePositionedList::animateTo(double offset, int durationMs) {
  _stopMotion();
  if (durationMs <= 0 || offset == _pixels) {
    _setPixels(offset);
    return completed();
  }
  auto *motion = new ScrollMotion(_clock, _pixels, offset, durationMs, [this](double value) { _setPixels(value); });
  _motion = motion;
  motion->start();
  return awaitMotion(motion);
}

// A finished motion lives on until its queued finished signal, so the pointer alone does not tell.
bool ScrollablePositionedList::isAnimating() const { return _motion && !_motion->isFinished(); }

void ScrollablePositionedList::_stopMotion() {
  if (_motion) _motion->cancel();
  _motion = nullptr;
}

void ScrollablePositionedList::scrollBy(double delta) {
  _stopMotion();
  double next = _pixels + delta;
  // Before the first layout there are no extents to clamp to; layout corrects the offset later.
  if (_viewport.hasLayout()) next = std::clamp(next, minScrollExtent(), maxScrollExtent());
  _setPixels(next);
}

void ScrollablePositionedList::scrollToFromScrollBar(double offset) {
  _stopMotion();
  const auto &children = _viewport.children();
  // Three viewport heights: with a height of 600, moves up to 1800 pixels scroll and longer ones
  // jump.
  const double far = _size.height() + cacheExtent();
  if (children.empty() || std::abs(offset - _pixels) <= far) {
    scrollBy(offset - _pixels);
    return;
  }
  // The content position at the viewport's top edge, estimated from the laid-out items.
  double sum = 0;
  for (const auto &c : children) sum += c.height;
  const double average = sum / double(children.size());
  if (average <= 0) {
    scrollBy(offset - _pixels);
    return;
  }
  const double contentTop = offset - alignment() * _size.height();
  const auto &first = children.front();
  // With first item 10 at top 400, an average height of 50 and contentTop 5400, the estimate is 10
  // + 5000 / 50 = 110. A laid-out child implies at least one item, so the clamp's upper bound is
  // never below 0.
  const double estimate = first.index + (contentTop - first.top) / average;
  const int index = int(std::clamp(std::floor(estimate), 0.0, double(_configuration.itemCount - 1)));
  jumpTo(index, 0);
}

void ScrollablePositionedList::_setPixels(double pixels) {
  if (!std::isfinite(pixels) || pixels == _pixels) return;
  _pixels = pixels;
  _reportOffset();
  _requestLayout();
  _schedulePositionUpdate();
}

// Reports the difference from the last reported offset, so the changes add up to _pixels: moving
// from 0 to 120 to 340 and then jumping gives 120, 220 and -340, in sum 0.
void ScrollablePositionedList::_reportOffset() {
  const double change = _pixels - _previousOffset;
  if (change == 0) return;
  _previousOffset = _pixels;
  if (_configuration.scrollOffsetNotifier) _configuration.scrollOffsetNotifier->add(change);
}

void ScrollablePositionedList::_requestLayout() {
  _needsLayout = true;
  Q_EMIT updateRequested();
}

void ScrollablePositionedList::layout(QSizeF viewportSize) { _layout(viewportSize, true); }

void ScrollablePositionedList::layoutVisibleOnly(QSizeF viewportSize) { _layout(viewportSize, false); }

void ScrollablePositionedList::_layout(QSizeF viewportSize, bool withCache) {
  if (viewportSize != _size) {
    _size = viewportSize;
    _schedulePositionUpdate();
  }
  double pixels = _pixels;
  _viewport.layout(_size, withCache ? cacheExtent() : 0, pixels);
  _needsLayout = false;
  _everLaidOut = true;
  // Corrections (content that moved under the viewport, an offset beyond a known end) are
  // changes of the offset too: reporting them keeps every running sum of changes exact.
  if (pixels != _pixels) {
    // Assigned directly, as _setPixels would mark the fresh layout stale and request another
    // frame.
    _pixels = pixels;
    _reportOffset();
    _schedulePositionUpdate();
  }
}

void ScrollablePositionedList::paint(QPainter &painter, const QRectF &dirty) const {
  _viewport.paint(painter, dirty, _pixels);
}

std::optional<QRectF> ScrollablePositionedList::itemRect(int index) const {
  const auto *c = _viewport.child(index);
  if (!c) return std::nullopt;
  return QRectF(0, _viewport.viewportTop(*c, _pixels), _viewport.viewportWidth(), c->height);
}

// Several changes before the queue runs share one update. The QPointer turns it into a no-op if
// the list is destroyed first.
void ScrollablePositionedList::_schedulePositionUpdate() {
  if (_updateScheduled) return;
  _updateScheduled = true;
  QPointer<ScrollablePositionedList> self(this);
  _postLayoutQueue.add([self] {
    if (self) self->_updatePositions();
  });
}

void ScrollablePositionedList::_updatePositions() {
  // Reset before the early return, or no later change could schedule an update.
  _updateScheduled = false;
  const double extent = _viewport.viewportHeight();
  // Nothing was ever laid out, or there is no viewport to express positions in.
  if (!_everLaidOut || extent <= 0) return;
  std::vector<const UnboundedViewport::Child *> mounted;
  for (const auto &c : _viewport.children()) mounted.push_back(&c);
  std::sort(mounted.begin(), mounted.end(), [](auto *a, auto *b) { return a->mountOrder < b->mountOrder; });
  QList<ItemPosition> visible;
  for (const auto *c : mounted) {
    const double itemOffset = _viewport.viewportTop(*c, _pixels);
    // Rounded to whole pixels before dividing: in a viewport of 800, an item at 600.4 with height
    // 400 gets 600 / 800 = 0.75 and 1000 / 800 = 1.25.
    const double leading = std::round(itemOffset) / extent;
    const double trailing = std::round(itemOffset + c->height) / extent;
    if (!std::isfinite(leading) || !std::isfinite(trailing)) continue;
    // An item that only touches an edge, with trailing 0 or leading 1, is not visible.
    if (leading < 1 && trailing > 0) visible.append(ItemPosition(c->index, leading, trailing));
  }
  if (_configuration.itemPositionsNotifier) _configuration.itemPositionsNotifier->setItemPositions(std::move(visible));
}
