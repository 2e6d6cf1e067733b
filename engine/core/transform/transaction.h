#pragma once
// One change of a document: operations built against the document as it is now, with the
// selection before and after. Text edits of one block are queued and composed into a single
// update of its "delta" when the operations are first read. The queue belongs to this
// transaction alone, so several editors can build transactions side by side.
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/document/delta.h"
#include "engine/core/document/node.h"
#include "engine/core/location/selection.h"
#include "engine/core/location/selection_type.h"
#include "engine/core/transform/operation.h"

class Document;

class Transaction {
 public:
  explicit Transaction(Document &document) : _document(&document) {}

  Document &document() const { return *_document; }

  // Composes the queued text edits first (once), then returns the list.
  const std::vector<Operation> &operations() const;

  std::optional<Selection> selectionBefore;
  std::optional<Selection> selectionAfter;
  std::optional<SelectionType> customSelectionType;
  Attributes selectionExtraInfo;  // null or a map
  // Who made the change: empty for the user's own edits; listeners tell a merge of content from
  // elsewhere (`remoteOrigin`) from local edits by it, without timing windows.
  QString origin;
  static inline const QString remoteOrigin = QStringLiteral("remote");
  bool composePending() const { return !_composeQueue.empty(); }

  // Node operations.
  void add(Operation operation, bool transform = true);
  void insertNode(const Path &path, const NodePtr &node, bool deepCopy = true);
  void insertNodes(const Path &path, const QList<NodePtr> &nodes, bool deepCopy = true);
  void deleteNodesAtPath(const Path &path);
  void deleteNode(const NodePtr &node);
  void deleteNodes(const QList<NodePtr> &nodes);
  void updateNode(const NodePtr &node, const Attributes &attributes);
  // `path` is in the coordinates of the document before the move.
  void moveNode(const Path &path, const NodePtr &node);

  // Text operations; each does nothing on a node without text. Offsets count UTF-16 code units.
  void insertText(const NodePtr &node, int index, const QString &text, Attributes attributes = nullptr,
                  bool sliceAttributes = true, const Attributes &toggledAttributes = nullptr);
  void deleteText(const NodePtr &node, int index, int length);
  void formatText(const NodePtr &node, int index, int length, const Attributes &attributes);
  void replaceText(const NodePtr &node, int index, int length, const QString &text, Attributes attributes = nullptr);
  void mergeText(const NodePtr &left, const NodePtr &right, std::optional<int> leftOffset = std::nullopt,
                 int rightOffset = 0);
  void insertTextDelta(const NodePtr &node, int index, const Delta &delta);
  void addDeltaToComposeMap(const NodePtr &node, const Delta &delta);

  Json toJson() const;

 private:
  void compose() const;

  Document *_document;
  mutable std::vector<Operation> _operations;
  // Queued text edits: per node, in the order first touched.
  mutable std::vector<std::pair<NodePtr, std::vector<Delta>>> _composeQueue;
};
