/*
 * Finds the block under a point by narrowing down rectangles: first by height, then sideways among
 * blocks that share a bottom edge, then again inside the chosen block's children. A block that
 * contains the point wins; otherwise a binary search over the edges gives the nearest candidate.
 * All levels of one search share a rectangle cache, which is valid only while nothing scrolls or
 * is laid out anew.
 */
#include "engine/editor/editor_component/service/selection/editor_state_selection.h"

#include <algorithm>

#include "engine/editor/editor_component/service/scroll/editor_scroll_controller.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/tessel_editor_log.h"

namespace {

// Half-open: the bottom and right edges belong to the next block.
bool containsPoint(const QRectF &rect, const QPointF &point) {
  return rect.left() <= point.x() && point.x() < rect.right() && rect.top() <= point.y() && point.y() < rect.bottom();
}

QString rectText(const QRectF &r) {
  return QStringLiteral("Rect.fromLTRB(%1, %2, %3, %4)").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
}

NodeRectTest containmentTest(const QPointF &point) {
  return [point](int index, const QRectF &rect) {
    const bool isMatch = containsPoint(rect, point);
    const TesselEditorLogChannel &log = TesselEditorLog::selection();
    // The text is built only when debug logging is on, since this test runs for one rectangle
    // after another during a search.
    if (log.debugEnabled())
      log.debug(QStringLiteral("findNodeInOffset: ") + QString::number(index) + QStringLiteral(", rect: ") +
                rectText(rect) + QStringLiteral(", offset: ") +
                QStringLiteral("Offset(%1, %2)").arg(point.x()).arg(point.y()) + QStringLiteral(", isMatch: ") +
                (isMatch ? QStringLiteral("true") : QStringLiteral("false")));
    return isMatch;
  };
}

}  // namespace

QList<NodePtr> getVisibleNodes(const EditorState &editorState, std::pair<int, int> visibleRange) {
  const auto [first, last] = visibleRange;
  // One block above the visible range is included: (3, 5) gives blocks 2 to 5, and a first index
  // of 0 stays 0. A negative last index means that nothing is visible, and one past the end is cut
  // off by the loop.
  const int start = std::max(first - 1, 0);
  if (last < 0) return {};
  const QList<NodePtr> children = editorState.document().root()->children();
  QList<NodePtr> result;
  for (int i = start; i <= last && i < children.size(); ++i) result.append(children.at(i));
  return result;
}

QRectF _getCachedRect(const Node &node, const NodeGeometry &geometry, RectCache &rectCache) {
  auto it = rectCache.constFind(node.id());
  if (it != rectCache.constEnd()) return *it;
  const QRectF rect = geometry.rect ? geometry.rect(node) : QRectF();
  rectCache.insert(node.id(), rect);
  return rect;
}

// Needs lastIndex to be a valid index. The scan for a match works in any order, but the fallback
// needs `compare` to hold for a leading run of nodes and fail for the rest.
int _findCloseNode(const QList<NodePtr> &nodes, int lastIndex, const NodeRectTest &compare, const NodeRectTest &match,
                   const NodeGeometry &geometry, RectCache &rectCache) {
  for (int i = 0; i <= lastIndex; ++i) {
    if (match(i, _getCachedRect(*nodes.at(i), geometry, rectCache))) return i;
  }
  // With bottoms 100, 200 and 300 and a point at y 250 that no block contains, mid 1 passes and
  // mid 2 fails, giving index 2. At y 350 all pass, lo ends at 3 and is clamped to 2.
  int lo = 0, hi = lastIndex;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    if (compare(mid, _getCachedRect(*nodes.at(mid), geometry, rectCache))) lo = mid + 1;
    else hi = mid - 1;
  }
  return std::clamp(lo, 0, lastIndex);
}

NodePtr getNodeInOffset(const QList<NodePtr> &nodes, const QPointF &point, int lastIndex,
                        const NodeGeometry &geometry, RectCache *rectCache) {
  if (nodes.isEmpty()) return nullptr;
  lastIndex = std::clamp(lastIndex, 0, int(nodes.size()) - 1);
  RectCache localCache;
  RectCache &cache = rectCache ? *rectCache : localCache;

  const int i = _findCloseNode(
      nodes, lastIndex, [&point](int, const QRectF &rect) { return rect.bottom() <= point.y(); },
      containmentTest(point), geometry, cache);

  // Blocks side by side count as one row only if their bottoms are exactly equal. The row is
  // gathered from the whole list, not just up to lastIndex.
  const qreal bottom = _getCachedRect(*nodes.at(i), geometry, cache).bottom();
  QList<NodePtr> row;
  for (const NodePtr &node : nodes) {
    if (_getCachedRect(*node, geometry, cache).bottom() == bottom) row.append(node);
  }
  int j = 0;
  if (row.size() > 1) {
    // Beside or between columns the right edges decide: with right edges at 100 and 200, x 150
    // picks the second.
    j = _findCloseNode(
        row, int(row.size()) - 1, [&point](int, const QRectF &rect) { return rect.right() <= point.x(); },
        containmentTest(point), geometry, cache);
  }
  NodePtr candidate = row.isEmpty() ? nodes.at(i) : row.at(j);
  if (!candidate->hasChildren()) return candidate;

  const QList<NodePtr> children = candidate->children();
  // A point above the first child belongs to the parent's own content: with that child's top at
  // 30, y 20 stays with the parent.
  if (_getCachedRect(*children.first(), geometry, cache).top() > point.y()) return candidate;

  QList<NodePtr> sorted = children;
  // Document order need not follow the screen, while the searches by bottom and right edge need
  // sorted edges.
  std::stable_sort(sorted.begin(), sorted.end(), [&](const NodePtr &a, const NodePtr &b) {
    const QRectF ra = _getCachedRect(*a, geometry, cache), rb = _getCachedRect(*b, geometry, cache);
    if (ra.bottom() != rb.bottom()) return ra.bottom() < rb.bottom();
    return ra.left() < rb.left();
  });
  sorted.removeIf([&geometry](const NodePtr &child) { return geometry.isHidden && geometry.isHidden(*child); });
  // A parent whose children are all hidden answers for itself.
  if (sorted.isEmpty()) return candidate;
  return getNodeInOffset(sorted, point, int(sorted.size()) - 1, geometry, &cache);
}

QList<NodePtr> getVisibleNodes(const EditorState &editorState, const EditorScrollController &controller) {
  return getVisibleNodes(editorState, controller.visibleRange());
}
