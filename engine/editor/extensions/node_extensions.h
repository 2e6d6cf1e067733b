#pragma once
// Questions about a node that reach its block view (through the editor's node -> view registry)
// or its neighbours in the tree. None of them changes the document. The view questions answer
// none / the zero rectangle while the node's view is not mounted (not built, or not on screen).
#include <QList>
#include <QRectF>
#include <functional>

#include "engine/core/document/delta.h"
#include "engine/core/document/node.h"
#include "engine/core/location/selection.h"

class BlockView;
class BlockViewRegistry;
class EditorState;
class SelectableMixin;

namespace NodeExtensions {

// The node's view when it is mounted ("context" of the node), else null.
BlockView *context(const Node &node, const BlockViewRegistry &registry);
// The node's view when it is mounted and laid out, else null.
BlockView *renderBox(const Node &node, const BlockViewRegistry &registry);
// The mounted view's selectable contract, else null.
SelectableMixin *selectable(const Node &node, const BlockViewRegistry &registry);
// The view's box in global coordinates; the zero rectangle when not mounted.
QRectF rect(const Node &node, const BlockViewRegistry &registry);

// Whether the node's view is hidden: it or a view around it paints at opacity 0. A node without a
// mounted view counts as shown.
bool isHidden(const Node &node, const BlockViewRegistry &registry);

// The same through the editor state's renderer (none without a renderer).
BlockView *context(const Node &node, const EditorState &editorState);
BlockView *renderBox(const Node &node, const EditorState &editorState);
SelectableMixin *selectable(const Node &node, const EditorState &editorState);
QRectF rect(const Node &node, const EditorState &editorState);
bool isHidden(const Node &node, const EditorState &editorState);

using NodeTest = std::function<bool(const Node &)>;
// True when `node` has an ancestor with this node's id; never for the node itself.
bool isParentOf(const Node &self, const Node &node);
// The node itself if it passes, else its nearest passing ancestor.
NodePtr findParent(const Node &self, const NodeTest &test);
// The last passing node of the subtree below `self` in document order (self never tested).
NodePtr lastChildWhere(const Node &self, const NodeTest &test);
// The nearest passing node before `self` in document order.
NodePtr previousNodeWhere(const Node &self, const NodeTest &test);
// The next passing node: children, later siblings, then the subtree of the parent's next sibling.
NodePtr nextNodeWhere(const Node &self, const NodeTest &test);
// The first passing node among the descendants and the later siblings with theirs.
NodePtr findDownward(const Node &self, const NodeTest &test);

using DeltaTest = std::function<bool(const Delta &)>;
// False for a collapsed selection or a node without text; otherwise the test on the node's text
// cut from the normalised start offset to the end offset.
bool allSatisfyInSelection(const Node &self, const Selection &selection, const DeltaTest &test);

// Every insert of the delta has attributes and the test holds for them (true without inserts).
bool everyAttributes(const Delta &delta, const std::function<bool(const Attributes &)> &test);

}  // namespace NodeExtensions

namespace NodesExtensions {

// In document order: reversed when the first node's path comes after the last node's.
QList<NodePtr> normalized(const QList<NodePtr> &nodes);
bool allSatisfyInSelection(const QList<NodePtr> &nodes, const Selection &selection,
                           const NodeExtensions::DeltaTest &test);

}  // namespace NodesExtensions

namespace PlatformExtension {
// This app runs on desktop systems only.
constexpr bool isDesktopOrWeb() { return true; }
}  // namespace PlatformExtension
