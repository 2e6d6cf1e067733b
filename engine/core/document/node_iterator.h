#pragma once
// Walks a tree in document (pre-order) order from a start node, optionally stopping after an
// end node. Without an end node the walk runs on to the last node of the whole document.
#include <QList>

#include "engine/core/document/node.h"

class NodeIterator {
 public:
  explicit NodeIterator(NodePtr start, NodePtr end = nullptr)
      : _start(std::move(start)), _end(std::move(end)) {}

  bool moveNext();
  const NodePtr &current() const { return _current; }
  // Steps to the end and returns every node visited.
  QList<NodePtr> toList();

 private:
  NodePtr _start;
  NodePtr _end;
  NodePtr _current;
  bool _started = false;
};
