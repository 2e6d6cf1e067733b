/*
 * Turns a pointer position over a block into a drop plan, and a plan into a change of the
 * document. `planDrop` first asks `dropZoneAccepts`, then works out side, depth and destination
 * path without touching the document, so it can run on each pointer move. `acceptDrop` carries the
 * plan out, handing headings dropped on headings to `moveHeadingSection`, which finds its own
 * destination. Paths in a plan belong to the document it was made for, so the document must not
 * change in between.
 */
#include "app/page/block_drag.h"

#include <algorithm>
#include <cmath>

#include "app/page/block_folding.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor_state/editor_state.h"

namespace detail_block_drag {

bool isAncestorOf(const Node &ancestor, const Node &node) {
  for (const Node *p = node.parent(); p; p = p->parent())
    if (p == &ancestor) return true;
  return false;
}

// The path must not be empty, so the root cannot be passed. [2, 1] gives [2, 2].
Path pathAfter(const Node &node) {
  Path path = node.path();
  path.last() += 1;
  return path;
}

}  // namespace detail_block_drag

int blockDepth(const Node &node) { return int(node.path().size()); }

// Fold state and the block's own children are not looked at; `planDrop` calls this only for a
// target without children on show. From [1, 2], the last child of [1], it climbs and returns [2].
NodePtr nextVisibleNode(const Node &node) {
  for (const Node *n = &node; n && n->parent(); n = n->parent())
    if (NodePtr next = n->nextSibling()) return next;
  return nullptr;
}

bool dropZoneAccepts(const Node &dragged, const Node &target) {
  if (&dragged == &target) return false;
  if (isHeadingBlock(target)) {
    if (isHeadingBlock(dragged)) {
      // A section cannot land inside itself, and the dragged heading counts as part of it.
      for (const NodePtr &node : sectionNodes(const_cast<Node &>(dragged).shared_from_this()))
        if (node.get() == &target) return false;
      return true;
    }
    return !detail_block_drag::isAncestorOf(dragged, target);
  }
  // A heading is taken only by another heading's zone. Other blocks must stay in the same cell, or
  // outside cells on both ends.
  if (isHeadingBlock(dragged) || detail_block_drag::isAncestorOf(dragged, target)) return false;
  return enclosingCell(dragged) == enclosingCell(target);
}

DropPlan planDrop(const Node &dragged, const NodePtr &target, const QRectF &zone, const QPointF &pointer) {
  DropPlan plan;
  if (!dropZoneAccepts(dragged, *target)) return plan;
  plan.accept = true;
  plan.above = pointer.y() < zone.center().y();
  if (isHeadingBlock(*target)) {
    plan.headingZone = true;
    // Used for dragged blocks that are not headings: dropped below, such a block becomes the first
    // of the heading's section.
    plan.destination = plan.above ? target->path() : detail_block_drag::pathAfter(*target);
    return plan;
  }
  const int depth = blockDepth(*target);
  const bool inCell = insideTableCell(*target);
  if (plan.above || inCell) {
    plan.level = depth;
  } else {
    // Below the target: the pointer's x picks the depth, within what the blocks around allow.
    int low, high;
    // With children on show, the next thing below the target is its first child, so that is the
    // only place to drop.
    if (target->hasChildren() && !isCollapsedBlock(*target)) {
      low = high = depth + 1;
    } else {
      high = isCollapsedBlock(*target) ? depth : depth + 1;
      const NodePtr next = nextVisibleNode(*target);
      // A block shallower than the next one would have to come after it, so the next block's depth
      // is the lower bound. For a target at [4, 1, 0] followed by [4, 2], the levels 2 to 4 are
      // open.
      low = std::min(high, next ? blockDepth(*next) : 1);
    }
    // Rounds to the nearest indent step from the target's own text edge: with the zone at 100, x =
    // 112 gives (112 - 136) / 24 = -1, one level up.
    const double steps = (pointer.x() - (zone.left() + gutterWidth)) / indentStep;
    const int level = depth + int(std::lround(steps));
    plan.level = std::clamp(level, low, high);
  }
  plan.indicatorLeft = inCell ? cellGutterWidth : gutterWidth;
  if (!plan.above && !inCell) plan.indicatorLeft += (plan.level - depth) * indentStep;
  const Path path = target->path();
  if (plan.above) {
    plan.destination = path;
  } else if (inCell) {
    plan.destination = detail_block_drag::pathAfter(*target);
  } else if (plan.level >= depth + 1) {
    plan.destination = path;
    plan.destination.append(0);
  } else {
    // Cuts the path to the ancestor at the chosen level and goes behind it: [4, 1, 0] at level 2
    // becomes [4, 2].
    plan.destination = path.mid(0, plan.level);
    plan.destination.last() += 1;
  }
  return plan;
}

void moveHeadingSection(EditorState &state, const NodePtr &dragged, const NodePtr &target, bool above) {
  const QList<NodePtr> section = sectionNodes(dragged);
  if (section.contains(target)) return;
  // Below means after the target's last section block, so its text stays with it: a section at [3]
  // to [5] gives [6].
  const Path destination = above ? target->path() : detail_block_drag::pathAfter(*sectionNodes(target).last());
  // One transaction for the whole section: one undo brings it back whole.
  Transaction transaction = state.transaction();
  transaction.deleteNodes(section);
  transaction.insertNodes(destination, section, false);
  state.apply(std::move(transaction));
}

void acceptDrop(EditorState &state, const NodePtr &dragged, const NodePtr &target, const DropPlan &plan) {
  if (!plan.accept) return;
  if (plan.headingZone && isHeadingBlock(*dragged)) {
    moveHeadingSection(state, dragged, target, plan.above);
    return;
  }
  Transaction transaction = state.transaction();
  transaction.moveNode(plan.destination, dragged);
  state.apply(std::move(transaction));
}

// Negative near the top edge, positive near the bottom. 40 inside the top band gives -9, and
// beyond the edge the speed stays at 18. In a view lower than 160 the bands overlap and the upper
// one wins.
double autoScrollSpeed(double y, double top, double height) {
  constexpr double band = 80, topSpeed = 18;
  const double upper = top + band, lower = top + height - band;
  if (y < upper) return -std::min(upper - y, band) / band * topSpeed;
  if (y > lower) return std::min(y - lower, band) / band * topSpeed;
  return 0;
}
