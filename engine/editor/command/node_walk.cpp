/*
 * Searches the document tree in both directions and tests the text of a selection. Two private
 * helpers carry the searches: one takes a subtree from its end without its top node, the other
 * from its top downwards. The public walks combine them with sibling and parent steps. For
 * selections, nodes are first put in document order so that the start and end offsets cut the
 * right blocks.
 */
#include "engine/editor/command/node_walk.h"

#include <algorithm>

namespace NodeWalk {
namespace {

NodePtr lastDescendantWhere(const Node &node, const NodeTest &test) {
  const QList<NodePtr> children = node.children();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    // Deeper nodes come first because they stand later in the document than their parent.
    if (NodePtr found = lastDescendantWhere(**it, test)) return found;
    if (test(**it)) return *it;
  }
  return nullptr;
}

// The node must already be owned by a shared pointer, otherwise shared_from_this throws. The cast
// is needed because results are handed out as non-const nodes.
NodePtr sharedOf(const Node &node) { return const_cast<Node &>(node).shared_from_this(); }

NodePtr firstInSubtree(const NodePtr &node, const NodeTest &test) {
  if (test(*node)) return node;
  for (const NodePtr &child : node->children())
    if (NodePtr found = firstInSubtree(child, test)) return found;
  return nullptr;
}

}  // namespace

// The starting node itself is not tested. With A holding A1 and A2, followed by B, a search from B
// tries A2, A1 and then A.
NodePtr previousNodeWhere(const Node &self, const NodeTest &test) {
  NodePtr current = sharedOf(self);
  while (current) {
    for (NodePtr sibling = current->previousSibling(); sibling; sibling = sibling->previousSibling()) {
      if (NodePtr found = lastDescendantWhere(*sibling, test)) return found;
      if (test(*sibling)) return sibling;
    }
    Node *parent = current->parent();
    if (!parent || !parent->parent()) return nullptr;  // never the root itself
    NodePtr parentPtr = sharedOf(*parent);
    // The parent is tested only after the earlier siblings, since it precedes them all.
    if (test(*parentPtr)) return parentPtr;
    current = parentPtr;
  }
  return nullptr;
}

NodePtr nextNodeWhere(const Node &self, const NodeTest &test) {
  for (const NodePtr &child : self.children())
    if (NodePtr found = firstInSubtree(child, test)) return found;
  const Node *current = &self;
  while (current && current->parent()) {
    for (NodePtr sibling = current->nextSibling(); sibling; sibling = sibling->nextSibling())
      if (NodePtr found = firstInSubtree(sibling, test)) return found;
    // The ancestor itself is not tested on the way up: it stands before the starting node, and
    // only its later siblings lie ahead.
    current = current->parent();
  }
  return nullptr;
}

NodePtr findDownward(const Node &self, const NodeTest &test) {
  for (const NodePtr &child : self.children())
    if (NodePtr found = firstInSubtree(child, test)) return found;
  for (NodePtr sibling = self.nextSibling(); sibling; sibling = sibling->nextSibling())
    if (NodePtr found = firstInSubtree(sibling, test)) return found;
  return nullptr;
}

// Unlike previousNodeWhere, this can return the root.
NodePtr findParent(const Node &self, const NodeTest &test) {
  const Node *current = &self;
  while (current) {
    if (test(*current)) return sharedOf(*current);
    current = current->parent();
  }
  return nullptr;
}

bool everyAttributes(const Delta &delta, const std::function<bool(const Attributes &)> &test) {
  for (const TextOperation &op : delta) {
    if (!op.isInsert()) continue;
    // An insert without an attribute object fails outright, so the test only ever receives
    // objects.
    if (!op.attributes().is_object() || !test(op.attributes())) return false;
  }
  return true;
}

bool allSatisfyInSelection(const Node &node, const Selection &selection, const DeltaTest &test) {
  if (selection.isCollapsed()) return false;
  const std::optional<Delta> delta = node.delta();
  if (!delta) return false;
  const Selection normalized = selection.normalized();
  // Only the offsets are used; the selection's paths are not compared with the node. A backward
  // selection from 8 to 3 tests the text from 3 to 8.
  return test(delta->slice(normalized.start().offset(), normalized.end().offset()));
}

QList<NodePtr> normalizedNodes(const QList<NodePtr> &nodes) {
  // Compares just the first and last paths and does not sort, so the list must already run in one
  // direction.
  if (nodes.size() > 1 && nodes.last()->path() < nodes.first()->path()) {
    QList<NodePtr> reversed(nodes.rbegin(), nodes.rend());
    return reversed;
  }
  return nodes;
}

bool allSatisfyInSelection(const QList<NodePtr> &nodes, const Selection &selection, const DeltaTest &test) {
  if (selection.isCollapsed() || nodes.isEmpty()) return false;
  // With one node both offsets cut the same text, which the loop's first-or-last choice cannot
  // express.
  if (nodes.size() == 1) return allSatisfyInSelection(*nodes.first(), selection, test);
  const QList<NodePtr> ordered = normalizedNodes(nodes);
  const Selection normalized = selection.normalized();
  for (qsizetype i = 0; i < ordered.size(); ++i) {
    const std::optional<Delta> delta = ordered[i]->delta();
    // Skipping does not shift the cuts: if the first node is empty, the second is still tested
    // whole. When every node is skipped the result is true.
    if (!delta || delta->length() == 0) continue;
    Delta part;
    // A selection starting at the end of the first block gives an empty part, and the test still
    // runs on it.
    if (i == 0) part = delta->slice(normalized.start().offset());
    else if (i == ordered.size() - 1) part = delta->slice(0, normalized.end().offset());
    else part = *delta;
    if (!test(part)) return false;
  }
  return true;
}

}  // namespace NodeWalk
