/*
 * Answers questions about a document node from two sources: the block view registered for it and
 * its neighbours in the tree. Rectangle and selectable lookups go through renderBox, so its
 * mounted check covers them too. The EditorState overloads fetch the registry from the renderer
 * and hand over to the registry versions. The tree searches recurse through children, siblings and
 * parents and stop at the first node that passes the caller's test. The selection checks cut the
 * text to the selected part before testing it.
 */
#include "engine/editor/extensions/node_extensions.h"

#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/block_component/base_component/block_view_registry.h"
#include "engine/editor/block_component/base_component/node_text.h"
#include "engine/editor/block_component/base_component/selectable_mixin.h"
#include "engine/editor_state/editor_state.h"

namespace NodeExtensions {

// Relies on globalOrigin() where renderBox relies on isMounted(); the two conditions are separate,
// so one function can't simply stand in for the other.
BlockView *context(const Node &node, const BlockViewRegistry &registry) {
  BlockView *view = registry.viewOf(node);
  return view && view->globalOrigin() ? view : nullptr;
}

BlockView *renderBox(const Node &node, const BlockViewRegistry &registry) {
  BlockView *view = registry.viewOf(node);
  return view && view->isMounted() ? view : nullptr;
}

SelectableMixin *selectable(const Node &node, const BlockViewRegistry &registry) {
  BlockView *view = renderBox(node, registry);
  return view ? view->selectable() : nullptr;
}

QRectF rect(const Node &node, const BlockViewRegistry &registry) {
  BlockView *view = renderBox(node, registry);
  return view ? view->globalRect() : QRectF();
}

// Climbs from the node's own view through its parent views, and one opacity of exactly 0 is
// enough. Without a registered view the loop body never runs and the answer is false.
bool isHidden(const Node &node, const BlockViewRegistry &registry) {
  // A folded-away block is not laid out, so its own view need not be mounted to count as hidden.
  for (const BlockView *view = registry.viewOf(node); view; view = view->parentView())
    if (view->opacity() == 0) return true;
  return false;
}

namespace {
// Null when the editor state has no renderer; the overloads below turn that into their own "none"
// value.
const BlockViewRegistry *registryOf(const EditorState &editorState) {
  BlockComponentRenderer *renderer = editorState.renderer();
  return renderer ? &renderer->viewRegistry() : nullptr;
}
}  // namespace

BlockView *context(const Node &node, const EditorState &editorState) {
  const auto *r = registryOf(editorState);
  return r ? context(node, *r) : nullptr;
}
BlockView *renderBox(const Node &node, const EditorState &editorState) {
  const auto *r = registryOf(editorState);
  return r ? renderBox(node, *r) : nullptr;
}
SelectableMixin *selectable(const Node &node, const EditorState &editorState) {
  const auto *r = registryOf(editorState);
  return r ? selectable(node, *r) : nullptr;
}
QRectF rect(const Node &node, const EditorState &editorState) {
  const auto *r = registryOf(editorState);
  return r ? rect(node, *r) : QRectF();
}
bool isHidden(const Node &node, const EditorState &editorState) {
  const auto *r = registryOf(editorState);
  // The && matters: without a registry the answer is false and the pointer is not dereferenced.
  return r && isHidden(node, *r);
}

// Compares addresses, not contents, and starts at the parent, so a node is not reported as its own
// ancestor.
bool isParentOf(const Node &self, const Node &node) {
  for (const Node *p = node.parent(); p; p = p->parent())
    if (p == &self) return true;
  return false;
}

NodePtr findParent(const Node &self, const NodeTest &test) {
  for (const Node *n = &self; n; n = n->parent()) {
    // NodePtr points to a non-const Node, hence the cast. shared_from_this needs a node that is
    // already owned by a shared pointer; one built on the stack would throw here.
    if (test(*n)) return const_cast<Node *>(n)->shared_from_this();
  }
  return nullptr;
}

// Walks backwards and goes into a child's subtree before testing the child itself. With children A
// (holding A1 and A2) and B, the order of tests is B, A2, A1, A.
NodePtr lastChildWhere(const Node &self, const NodeTest &test) {
  // The named copy keeps both reverse iterators on one list that outlives the loop.
  const QList<NodePtr> children = self.children();
  for (auto it = children.crbegin(); it != children.crend(); ++it) {
    if ((*it)->hasChildren()) {
      if (NodePtr found = lastChildWhere(**it, test)) return found;
    }
    if (test(**it)) return *it;
  }
  return nullptr;
}

// Goes backwards through the earlier siblings, each after its own subtree, then to the parent,
// then repeats from there. For C, preceded by B (holding B1) under P, the tests run B1, B, P, and
// then go on before P. The recursion ends at a node without a parent.
NodePtr previousNodeWhere(const Node &self, const NodeTest &test) {
  for (NodePtr sibling = self.previousSibling(); sibling; sibling = sibling->previousSibling()) {
    if (NodePtr found = lastChildWhere(*sibling, test)) return found;
    if (test(*sibling)) return sibling;
  }
  Node *parent = self.parent();
  if (!parent) return nullptr;
  // The parent comes before all its children in document order, so it is tested only once the
  // earlier siblings have failed.
  if (test(*parent)) return parent->shared_from_this();
  return previousNodeWhere(*parent, test);
}

namespace {
// The node itself, then its descendants in document order.
NodePtr searchSubtree(const NodePtr &node, const NodeTest &test) {
  if (test(*node)) return node;
  for (const NodePtr &child : node->children())
    if (NodePtr found = searchSubtree(child, test)) return found;
  return nullptr;
}
}  // namespace

NodePtr nextNodeWhere(const Node &self, const NodeTest &test) {
  for (const NodePtr &child : self.children())
    if (NodePtr found = searchSubtree(child, test)) return found;
  for (NodePtr sibling = self.nextSibling(); sibling; sibling = sibling->nextSibling())
    if (NodePtr found = searchSubtree(sibling, test)) return found;
  Node *parent = self.parent();
  if (!parent) return nullptr;
  NodePtr uncle = parent->nextSibling();
  if (!uncle) return nullptr;
  return searchSubtree(uncle, test);
}

// Makes the same two passes as the start of nextNodeWhere but never climbs, so a result always
// lies below this node's parent.
NodePtr findDownward(const Node &self, const NodeTest &test) {
  for (const NodePtr &child : self.children())
    if (NodePtr found = searchSubtree(child, test)) return found;
  for (NodePtr sibling = self.nextSibling(); sibling; sibling = sibling->nextSibling())
    if (NodePtr found = searchSubtree(sibling, test)) return found;
  return nullptr;
}

bool allSatisfyInSelection(const Node &self, const Selection &selection, const DeltaTest &test) {
  if (selection.isCollapsed()) return false;
  const auto delta = blockDelta(self);
  if (!delta) return false;
  // A selection dragged backwards, say from offset 7 to 2, becomes 2 to 7 here, so the slice gets
  // its bounds in rising order. Only the offsets are used: the caller must pass a node the
  // selection lies in.
  const Selection n = selection.normalized();
  return test(delta->slice(n.start().offset(), n.end().offset()));
}

bool everyAttributes(const Delta &delta, const std::function<bool(const Attributes &)> &test) {
  for (const TextOperation &op : delta) {
    if (!op.isInsert()) continue;
    // An insert whose attributes are not a JSON object fails at once, so the test is only ever
    // called with an object.
    if (!op.attributes().is_object() || !test(op.attributes())) return false;
  }
  return true;
}

}  // namespace NodeExtensions

namespace NodesExtensions {

// Compares just the two ends, so the list must already be sorted in one direction or the other; a
// shuffled list is not sorted.
QList<NodePtr> normalized(const QList<NodePtr> &nodes) {
  if (nodes.isEmpty()) return nodes;
  if (nodes.first()->path() > nodes.last()->path()) {
    QList<NodePtr> reversed(nodes.crbegin(), nodes.crend());
    return reversed;
  }
  return nodes;
}

bool allSatisfyInSelection(const QList<NodePtr> &nodes, const Selection &selection,
                           const NodeExtensions::DeltaTest &test) {
  if (selection.isCollapsed()) return false;
  const Selection n = selection.normalized();
  const QList<NodePtr> list = normalized(nodes);
  // A single node needs both ends cut in one slice. The loop below would treat it as the first
  // node and ignore the end offset.
  if (list.size() == 1) return NodeExtensions::allSatisfyInSelection(*list.first(), n, test);
  // The first node is tested from the start offset on, the last up to the end offset, and those
  // between in full. With offsets 3 and 5 over three nodes, the slices are 3 to the end,
  // everything, and 0 to 5.
  for (qsizetype i = 0; i < list.size(); ++i) {
    const auto delta = blockDelta(*list.at(i));
    // Nodes without text are passed over here, so a divider between two paragraphs can't fail the
    // check, whereas a single node without text answers false.
    if (!delta || delta->isEmpty()) continue;
    Delta slice;
    if (i == 0) slice = delta->slice(n.start().offset());
    else if (i == list.size() - 1) slice = delta->slice(0, n.end().offset());
    else slice = *delta;
    if (!test(slice)) return false;
  }
  return true;
}

}  // namespace NodesExtensions
