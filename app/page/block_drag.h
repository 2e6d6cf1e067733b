#pragma once
// Where a dragged block lands: the drop plan for a pointer over a target block's zone (the
// block's view with its gutter), the move that carries it out, and the moving of a heading with
// its whole section. Every drop is one transaction, so one undo puts everything back.
#include <QPointF>
#include <QRectF>

#include "engine/core/document/node.h"
#include "engine/core/document/path.h"

class EditorState;

inline constexpr double gutterWidth = 36;
inline constexpr double cellGutterWidth = 22;
inline constexpr double indentStep = 24;

struct DropPlan {
  bool accept = false;
  bool above = false;
  // The depth the dropped block takes (ordinary zones only).
  int level = 0;
  // Where the dropped block goes, in the document before the move.
  Path destination;
  // The drop bar's left end, from the zone's left edge.
  double indicatorLeft = gutterWidth;
  // The target is a heading: a dragged heading moves with its section.
  bool headingZone = false;
};

// A block's depth: the length of its path.
int blockDepth(const Node &node);
// The next sibling of the block or of its nearest ancestor that has one; null at the end.
NodePtr nextVisibleNode(const Node &node);
// Whether the zone of `target` takes `dragged`.
bool dropZoneAccepts(const Node &dragged, const Node &target);
// The plan for `pointer` over the zone `zone` of `target` (both in one coordinate space).
DropPlan planDrop(const Node &dragged, const NodePtr &target, const QRectF &zone, const QPointF &pointer);
// Carries the plan out in one transaction (a heading with its section).
void acceptDrop(EditorState &state, const NodePtr &dragged, const NodePtr &target, const DropPlan &plan);
// Moves the dragged heading's section before `target` (above) or after the target's own section,
// in one transaction; nothing when the target lies in the dragged section.
void moveHeadingSection(EditorState &state, const NodePtr &dragged, const NodePtr &target, bool above);

// The auto-scroll speed, in pixels per 16 ms tick, for a pointer at `y` in a view from `top` of
// `height`: up to 18 within 80 of either edge, 0 elsewhere.
double autoScrollSpeed(double y, double top, double height);
