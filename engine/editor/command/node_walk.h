#pragma once
// Tree searches the commands need around a block: the nearest earlier or later block that passes a
// test, and the range test over the text of a selection. Pure functions of the document tree.
#include <QList>
#include <functional>

#include "engine/core/document/delta.h"
#include "engine/core/document/node.h"
#include "engine/core/location/selection.h"

namespace NodeWalk {

using NodeTest = std::function<bool(const Node &)>;
using DeltaTest = std::function<bool(const Delta &)>;

// The nearest earlier node in document order: each previous sibling's descendants from the last,
// then that sibling, then the parent, then the parent's previous siblings, and so on.
NodePtr previousNodeWhere(const Node &self, const NodeTest &test);
// The nearest later node in document order (children first, then later siblings, then upwards).
NodePtr nextNodeWhere(const Node &self, const NodeTest &test);
// The first passing node among the descendants, then the later siblings with theirs; never climbs.
NodePtr findDownward(const Node &self, const NodeTest &test);
// The node itself or its nearest ancestor that passes.
NodePtr findParent(const Node &self, const NodeTest &test);

// False for a collapsed selection or a node without text; otherwise the test on the node's text
// cut from the normalised start offset to the end offset.
bool allSatisfyInSelection(const Node &node, const Selection &selection, const DeltaTest &test);
// Over several nodes (any order): empty-text and text-less nodes are skipped, the first is cut
// from the start offset, the last up to the end offset.
bool allSatisfyInSelection(const QList<NodePtr> &nodes, const Selection &selection, const DeltaTest &test);

// Every insert of the delta has attributes and the test holds for them (true without inserts).
bool everyAttributes(const Delta &delta, const std::function<bool(const Attributes &)> &test);

// The nodes in document order: reversed when the first comes after the last.
QList<NodePtr> normalizedNodes(const QList<NodePtr> &nodes);

}  // namespace NodeWalk
