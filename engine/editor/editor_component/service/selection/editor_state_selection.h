#pragma once
// Which block lies under a global point. Only the blocks that the page list shows (and the one just
// above them) are considered, by their on-screen rectangles, so points between blocks, beside them
// and below the last one get an answer too: the block on that height, or the nearest one below.
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <functional>
#include <utility>

#include "engine/core/document/node.h"

class EditorState;
class EditorScrollController;

// How the hit test sees the blocks on screen: a node's global rectangle (the empty rectangle at the
// origin without a laid-out view) and whether a view around it hides it (opacity 0).
struct NodeGeometry {
  std::function<QRectF(const Node &)> rect;
  std::function<bool(const Node &)> isHidden;
};

// Node id to rectangle, for one top-level hit test and its recursive calls.
using RectCache = QHash<QString, QRectF>;

// The top-level blocks from the one above the first visible block to the last visible one.
QList<NodePtr> getVisibleNodes(const EditorState &editorState, std::pair<int, int> visibleRange);
QList<NodePtr> getVisibleNodes(const EditorState &editorState, const EditorScrollController &controller);

// The node under `point` among nodes[0..lastIndex], descending into the chosen node's children.
// Never none for a non-empty list.
NodePtr getNodeInOffset(const QList<NodePtr> &nodes, const QPointF &point, int lastIndex,
                        const NodeGeometry &geometry, RectCache *rectCache = nullptr);

using NodeRectTest = std::function<bool(int index, const QRectF &rect)>;
// The first index whose rectangle matches; else, by binary search, the first index for which
// `compare` fails, clamped to [0, lastIndex].
int _findCloseNode(const QList<NodePtr> &nodes, int lastIndex, const NodeRectTest &compare, const NodeRectTest &match,
                   const NodeGeometry &geometry, RectCache &rectCache);
QRectF _getCachedRect(const Node &node, const NodeGeometry &geometry, RectCache &rectCache);
