/*
 * Inverts, serialises, compares and applies the three document changes. applyOperation() edits the
 * tree in place and reads each path against the document as it stands at that moment, so a list of
 * operations has to be applied in its own order.
 */
#include "engine/core/transform/operation.h"

#include "engine/core/document/document.h"

Operation Operation::copyWith(const Path &path) const {
  return Operation(_kind, path, _nodes, _attributes, _oldAttributes);
}

Operation Operation::inverted() const {
  switch (_kind) {
    case Kind::Insert: return DeleteOperation(_path, _nodes);
    case Kind::Delete: return InsertOperation(_path, _nodes);
    case Kind::Update: break;
  }
  return UpdateOperation(_path, _oldAttributes, _attributes);
}

Json Operation::toJson() const {
  Json json = Json::object();
  switch (_kind) {
    case Kind::Insert: json["op"] = "insert"; break;
    case Kind::Delete: json["op"] = "delete"; break;
    case Kind::Update: json["op"] = "update"; break;
  }
  json["path"] = _path.toJson();
  if (_kind == Kind::Update) {
    // A null map is written as {}, so an update has both keys in its JSON.
    json["attributes"] = _attributes.is_object() ? _attributes : Json::object();
    json["oldAttributes"] = _oldAttributes.is_object() ? _oldAttributes : Json::object();
  } else {
    Json nodes = Json::array();
    for (const NodePtr &node : _nodes) nodes.push_back(node->toJson());
    json["nodes"] = std::move(nodes);
  }
  return json;
}

bool operator==(const Operation &a, const Operation &b) {
  if (a._kind != b._kind || a._path != b._path) return false;
  if (a._kind == Operation::Kind::Update)
    return mapEquals(a._attributes, b._attributes) && mapEquals(a._oldAttributes, b._oldAttributes);
  return NodeEquality::equals(a._nodes, b._nodes);
}

void applyOperation(Document &document, const Operation &op) {
  switch (op.kind()) {
    case Operation::Kind::Insert:
      document.insert(op.path(), op.nodes());
      return;
    case Operation::Kind::Delete: {
      // The root cannot be deleted, and an empty node list removes nothing.
      if (op.path().isEmpty() || op.nodes().isEmpty()) return;
      NodePtr node = document.nodeAtPath(op.path());
      // Deletes by position: the list gives only the count. Path [2] with three nodes removes [2],
      // [3] and [4], or fewer if the siblings run out.
      for (qsizetype count = 0; node && count < op.nodes().size(); ++count) {
        // Read before unlink(), which takes the node out of its sibling chain.
        NodePtr next = node->nextSibling();
        node->unlink();
        node = std::move(next);
      }
      return;
    }
    case Operation::Kind::Update: {
      if (mapEquals(op.attributes(), op.oldAttributes())) return;
      // The root has the empty path and is fetched directly.
      NodePtr target = op.path().isEmpty() ? document.root() : document.nodeAtPath(op.path());
      if (target) target->updateAttributes(op.attributes());
      return;
    }
  }
}
