/*
 * Collects the operations of one document change while only reading the document. Node edits go
 * through add(), which rebases each new operation over those already listed. Text edits wait in
 * _composeQueue, grouped by node, until operations() or toJson() needs the list; compose() then
 * folds the deltas of each node into one update and adds it behind the rest. The methods that
 * build a text delta also set selectionAfter.
 */
#include "engine/core/transform/transaction.h"

#include "engine/core/document/document.h"
#include "engine/core/transform/transform_operation.h"
#include "engine/infra/log.h"

const std::vector<Operation> &Transaction::operations() const {
  if (!_composeQueue.empty()) compose();
  return _operations;
}

void Transaction::add(Operation operation, bool transform) {
  // Without transform, the path must already allow for the operations listed before it.
  if (transform) {
    for (const Operation &earlier : _operations) {
      std::optional<Operation> rebased = transformOperation(earlier, operation);
      // No result from the rebase means the new operation is dropped without notice.
      if (!rebased) return;
      operation = std::move(*rebased);
    }
  }
  _operations.push_back(std::move(operation));
}

void Transaction::insertNode(const Path &path, const NodePtr &node, bool deepCopy) {
  insertNodes(path, {node}, deepCopy);
}

void Transaction::insertNodes(const Path &path, const QList<NodePtr> &nodes, bool deepCopy) {
  if (nodes.isEmpty()) return;
  QList<NodePtr> inserted;
  if (deepCopy) {
    inserted.reserve(nodes.size());
    for (const NodePtr &node : nodes) inserted.append(node->copyWith());
  } else {
    // The operation holds the caller's own node objects, which moveNode() needs to keep a block's
    // identity.
    inserted = nodes;
  }
  add(InsertOperation(path, std::move(inserted)));
}

void Transaction::deleteNodesAtPath(const Path &path) {
  if (path.isEmpty()) return;
  QList<NodePtr> nodes;
  // A path without a node still adds a delete, but with an empty list, which applyOperation()
  // skips.
  if (NodePtr node = _document->nodeAtPath(path)) nodes.append(node);
  add(DeleteOperation(path, std::move(nodes)));
}

void Transaction::deleteNode(const NodePtr &node) {
  const Path path = node->path();
  deleteNodesAtPath(path);
  // The old selection is carried over only if it starts in another block; otherwise selectionAfter
  // keeps its value.
  if (selectionBefore && selectionBefore->start().path() != path) selectionAfter = selectionBefore;
}

void Transaction::deleteNodes(const QList<NodePtr> &nodes) {
  // The document does not change between these calls, so each path is the original one and add()
  // accounts for the earlier deletes.
  for (const NodePtr &node : nodes) deleteNode(node);
}

void Transaction::updateNode(const NodePtr &node, const Attributes &attributes) {
  // The restoring map comes from the node's present attributes, so call this before they change.
  add(UpdateOperation(node->path(), attributes, invertAttributes(node->attributes(), attributes)));
}

void Transaction::moveNode(const Path &path, const NodePtr &node) {
  // The delete must come first: add() then rebases the target path over it, and on applying, the
  // node is unlinked before it is inserted again.
  deleteNode(node);
  insertNode(path, node, false);
}

void Transaction::insertText(const NodePtr &node, int index, const QString &text, Attributes attributes,
                             bool sliceAttributes, const Attributes &toggledAttributes) {
  const std::optional<Delta> delta = node->delta();
  if (!delta) return;
  // An index equal to the length is valid and appends.
  if (index < 0 || index > delta->length()) {
    qCInfo(lcEditor).noquote() << QStringLiteral("The index(%1) is out of range or negative.").arg(index);
    return;
  }
  // Null asks for the attributes found at the index; an empty map given by the caller stays empty
  // and so inserts plain text.
  if (attributes.is_null()) attributes = sliceAttributes ? delta->sliceAttributes(index) : Json::object();
  if (attributes.is_null()) attributes = Json::object();
  if (toggledAttributes.is_object()) {
    // Toggled values are written last and win over the same keys above.
    for (auto it = toggledAttributes.begin(); it != toggledAttributes.end(); ++it) attributes[it.key()] = it.value();
  }
  addDeltaToComposeMap(node, Delta().retain(index).insert(text, std::move(attributes)));
  // The caret goes behind the new text: index 3 plus 2 units gives offset 5.
  selectionAfter = Selection::collapsed(Position(node->path(), index + int(text.size())));
}

void Transaction::deleteText(const NodePtr &node, int index, int length) {
  if (!node->delta()) return;
  // Index 2 and length 3 keep units 0 and 1 and delete units 2 to 4.
  addDeltaToComposeMap(node, Delta().retain(index).delete_(length));
  selectionAfter = Selection::collapsed(Position(node->path(), index));
}

void Transaction::formatText(const NodePtr &node, int index, int length, const Attributes &attributes) {
  if (!node->delta()) return;
  // Formatting moves no text, so the selection stays as it was.
  selectionAfter = selectionBefore;
  addDeltaToComposeMap(node, Delta().retain(index).retain(length, attributes));
}

void Transaction::replaceText(const NodePtr &node, int index, int length, const QString &text, Attributes attributes) {
  const std::optional<Delta> delta = node->delta();
  if (!delta) return;
  if (attributes.is_null()) attributes = delta->sliceAttributes(index);
  // Second choice when the index yields no attributes: those of the first operation in the
  // replaced range.
  if (attributes.is_null() && length > 0) {
    const Delta replaced = delta->slice(index, index + length);
    if (!replaced.isEmpty()) attributes = replaced.operations().front().attributes();
  }
  if (attributes.is_null()) attributes = Json::object();
  addDeltaToComposeMap(node, Delta().retain(index).delete_(length).insert(text, std::move(attributes)));
  selectionAfter = Selection::collapsed(Position(node->path(), index + int(text.size())));
}

void Transaction::mergeText(const NodePtr &left, const NodePtr &right, std::optional<int> leftOffset, int rightOffset) {
  const std::optional<Delta> leftDelta = left->delta();
  const std::optional<Delta> rightDelta = right->delta();
  if (!leftDelta || !rightDelta) return;
  const int leftLength = int(leftDelta->length());
  const int offset = leftOffset.value_or(leftLength);
  Delta change;
  // Cuts the left text at the offset before the right text is added. With length 10 and offset 7,
  // it retains 7 and deletes 3.
  change.retain(offset).delete_(leftLength - offset);
  // Only the left block is edited; removing the right one is up to the caller.
  change.addAll(rightDelta->slice(rightOffset));
  addDeltaToComposeMap(left, change);
  selectionAfter = Selection::collapsed(Position(left->path(), offset));
}

void Transaction::insertTextDelta(const NodePtr &node, int index, const Delta &delta) {
  if (!node->delta()) return;
  Delta change;
  change.retain(index);
  change.addAll(delta);
  addDeltaToComposeMap(node, change);
  selectionAfter = Selection::collapsed(Position(node->path(), index + int(delta.length())));
}

void Transaction::addDeltaToComposeMap(const NodePtr &node, const Delta &delta) {
  for (auto &entry : _composeQueue) {
    // Nodes match by identity, so two blocks with equal content keep separate entries.
    if (entry.first == node) {
      entry.second.push_back(delta);
      return;
    }
  }
  _composeQueue.emplace_back(node, std::vector<Delta>{delta});
}

void Transaction::compose() const {
  auto queue = std::move(_composeQueue);
  // A moved-from vector has no guaranteed content; clearing it ensures that the next read does not
  // compose these edits again.
  _composeQueue.clear();
  auto *self = const_cast<Transaction *>(this);
  for (auto &[node, deltas] : queue) {
    // A block removed from the document since its edit was queued has no path to update; writing
    // to its empty path would land on the root.
    const Node *top = node.get();
    while (top->parent()) top = top->parent();
    if (top != _document->root().get()) continue;
    const Attributes &current = node->attributes();
    auto stored = current.find("delta");
    // Without a stored delta array there is nothing to compose onto, and the queued edits are
    // dropped.
    if (stored == current.end() || !stored->is_array()) continue;
    Delta result = Delta::fromJson(*stored);
    // Each change applies to the result of the one before: after inserting 2 units at 0, old
    // offset 3 has to be given as 5.
    for (const Delta &change : deltas) result = result.compose(change);
    Json map = Json::object();
    map["delta"] = result.toJson();
    Attributes old = invertAttributes(current, map);
    // The path is that of the unchanged document; add() rebases it over the node operations listed
    // earlier.
    self->add(UpdateOperation(node->path(), std::move(map), std::move(old)));
  }
}

Json Transaction::toJson() const {
  Json json = Json::object();
  // Going through operations() composes pending text edits, so they are part of the JSON.
  const auto &ops = operations();
  if (!ops.empty()) {
    Json list = Json::array();
    for (const Operation &op : ops) list.push_back(op.toJson());
    json["operations"] = std::move(list);
  }
  if (selectionAfter) json["after_selection"] = selectionAfter->toJson();
  if (selectionBefore) json["before_selection"] = selectionBefore->toJson();
  return json;
}
