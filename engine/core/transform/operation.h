#pragma once
// The three changes a document knows: insert nodes at a path, delete nodes at a path, update the
// attributes of the node at a path. Insert and delete hold live nodes, not copies, so that the
// inverse of a delete puts the very same objects back.
#include <QList>

#include "engine/core/document/attributes.h"
#include "engine/core/document/node.h"
#include "engine/core/document/path.h"

class Document;

class Operation {
 public:
  enum class Kind { Insert, Delete, Update };

  Kind kind() const { return _kind; }
  bool isInsert() const { return _kind == Kind::Insert; }
  bool isDelete() const { return _kind == Kind::Delete; }
  bool isUpdate() const { return _kind == Kind::Update; }

  const Path &path() const { return _path; }
  // Insert: the nodes to insert, the first at `path`. Delete: the nodes deleted.
  const QList<NodePtr> &nodes() const { return _nodes; }
  // Update: the map merged into the node, and the map that restores it.
  const Attributes &attributes() const { return _attributes; }
  const Attributes &oldAttributes() const { return _oldAttributes; }

  // The same operation at another path.
  Operation copyWith(const Path &path) const;
  // Insert <-> delete of the same path and nodes; an update with its maps swapped.
  Operation inverted() const;

  Json toJson() const;

  friend bool operator==(const Operation &a, const Operation &b);

 protected:
  Operation(Kind kind, Path path, QList<NodePtr> nodes, Attributes attributes, Attributes oldAttributes)
      : _kind(kind), _path(std::move(path)), _nodes(std::move(nodes)),
        _attributes(std::move(attributes)), _oldAttributes(std::move(oldAttributes)) {}

 private:
  Kind _kind;
  Path _path;
  QList<NodePtr> _nodes;
  Attributes _attributes;
  Attributes _oldAttributes;
};

class InsertOperation : public Operation {
 public:
  InsertOperation(Path path, QList<NodePtr> nodes)
      : Operation(Kind::Insert, std::move(path), std::move(nodes), nullptr, nullptr) {}
};

class DeleteOperation : public Operation {
 public:
  DeleteOperation(Path path, QList<NodePtr> nodes)
      : Operation(Kind::Delete, std::move(path), std::move(nodes), nullptr, nullptr) {}
};

class UpdateOperation : public Operation {
 public:
  UpdateOperation(Path path, Attributes attributes, Attributes oldAttributes)
      : Operation(Kind::Update, std::move(path), {}, std::move(attributes), std::move(oldAttributes)) {}
};

// Applies one operation to the document in place; an operation that addresses a missing node
// does nothing.
void applyOperation(Document &document, const Operation &operation);
