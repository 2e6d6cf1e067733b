/*
 * Answers scroll requests with the page list's current geometry and hands the motion to the scroll
 * controller, the auto-scroller or the list itself. The list is fetched through a callback on each
 * use, because it may be absent; until it has a layout, both extents read as 0 and `revealRect`
 * does nothing. Pixel targets go through `scrollTo`, block indexes through the jumps.
 */
#include "engine/editor/editor_component/service/scroll/desktop_scroll_service.h"

#include <algorithm>

#include "engine/editor/editor_component/service/scroll/auto_scroller.h"
#include "engine/editor/editor_component/service/scroll/editor_scroll_controller.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/tessel_editor_log.h"
#include "engine/infra/log.h"
#include "engine/toolkit_ext/scrollable_positioned_list/scrollable_positioned_list.h"
#include "engine/infra/detached_task.h"

DesktopScrollService::DesktopScrollService(EditorState &editorState, EditorScrollController &controller,
                                           std::function<ScrollablePositionedList *()> list)
    : _editorState(editorState), _controller(controller), _list(std::move(list)) {}

double DesktopScrollService::dy() const { return _controller.scrollOffset(); }

std::optional<double> DesktopScrollService::onePageHeight() const {
  ScrollablePositionedList *list = _list ? _list() : nullptr;
  // Unlike the extents, a missing height is reported as no value, so callers can tell it from a
  // real height.
  if (!list || !list->viewport().hasLayout()) return std::nullopt;
  return list->viewportHeight();
}

double DesktopScrollService::maxScrollExtent() const {
  ScrollablePositionedList *list = _list ? _list() : nullptr;
  return list && list->viewport().hasLayout() ? list->maxScrollExtent() : 0.0;
}

double DesktopScrollService::minScrollExtent() const {
  ScrollablePositionedList *list = _list ? _list() : nullptr;
  return list && list->viewport().hasLayout() ? list->minScrollExtent() : 0.0;
}

void DesktopScrollService::scrollTo(double dy, int) {
  // The inner max keeps the upper bound from falling below the lower one, which `std::clamp`
  // requires. With extents -300 to 1200, a target of 2000 becomes 1200.
  const double target = std::clamp(dy, minScrollExtent(), std::max(minScrollExtent(), maxScrollExtent()));
  // The list's own motion always takes its 150 ms.
  runDetached(_controller.animateTo(target), lcScroll(), QStringLiteral("scroll failed:"));
}

// The argument is a block index, not pixels, and a block that is already visible causes no motion.
void DesktopScrollService::jumpTo(int index) { _controller.jumpTo(index); }
void DesktopScrollService::jumpToTop() { _controller.jumpToTop(); }
void DesktopScrollService::jumpToBottom() { _controller.jumpToBottom(); }

void DesktopScrollService::startAutoScroll(const QPointF &offset, double edgeOffset, std::optional<int> durationMs,
                                           std::optional<AxisDirection> direction) {
  if (AutoScroller *scroller = _editorState.autoScroller())
    scroller->startAutoScroll(offset, durationMs, edgeOffset, direction);
}

void DesktopScrollService::stopAutoScroll() {
  if (AutoScroller *scroller = _editorState.autoScroller()) scroller->stopAutoScroll();
}

void DesktopScrollService::revealRect(const QRectF &rect, double margin) {
  ScrollablePositionedList *list = _list ? _list() : nullptr;
  const std::optional<QRectF> area = _editorState.renderBox();
  // `isNull` is true only when width and height are both 0, so a caret of zero width still counts.
  if (!list || !list->viewport().hasLayout() || !area || rect.isNull()) return;
  const double top = rect.top() - margin;
  const double bottom = rect.bottom() + margin;
  double delta = 0;
  // The top edge wins when the rectangle with its margins is taller than the area. For an area
  // from 100 to 700 and a margin of 50, a rectangle from 110 to 130 gives 60 - 100 = -40, and one
  // from 680 to 700 gives 750 - 700 = 50.
  if (top < area->top() || bottom - top > area->height()) delta = top - area->top();
  else if (bottom > area->bottom()) delta = bottom - area->bottom();
  if (delta != 0) list->scrollBy(delta);
}

void DesktopScrollService::enable() { TesselEditorLog::scroll().debug(QStringLiteral("enable scroll service")); }
void DesktopScrollService::disable() { TesselEditorLog::scroll().debug(QStringLiteral("disable scroll service")); }
