/*
 * Each step finds the next node from the current one's live links, so edits between steps change
 * the walk.
 */
#include "engine/core/document/node_iterator.h"

bool NodeIterator::moveNext() {
  if (!_started) {
    _started = true;
    _current = _start;
    return _current != nullptr;
  }
  if (!_current) return false;
  // Checked before descending, so the end node's children are not visited.
  if (_end && _current == _end) {
    _current = nullptr;
    return false;
  }
  if (_current->hasChildren()) {
    _current = _current->childAtIndexOrNull(0);
  } else if (NodePtr sibling = _current->nextSibling()) {
    _current = std::move(sibling);
  } else {
    NodePtr next;
    // The climb can pass above the start node.
    for (Node *ancestor = _current->parent(); ancestor && !next; ancestor = ancestor->parent())
      next = ancestor->nextSibling();
    _current = std::move(next);
  }
  return _current != nullptr;
}

QList<NodePtr> NodeIterator::toList() {
  // Nodes already stepped past are left out.
  QList<NodePtr> nodes;
  while (moveNext()) nodes.append(_current);
  return nodes;
}
