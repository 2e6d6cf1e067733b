#pragma once
// One block of a document. Nodes are the shared, mutable, observable objects of the model: a
// parent owns its children, and an operation that deletes a node keeps it alive (through the
// shared pointer) so that undo can put the very same object back.
//
// Observers are plain callbacks, not signals: a 10,000-block note has 10,000 nodes, and a block
// view needs nothing more than "my node changed".
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/document/attributes.h"
#include "engine/core/document/delta.h"
#include "engine/core/document/path.h"

class Node;
using NodePtr = std::shared_ptr<Node>;

struct NodeSnapshot;
// Consecutive children's snapshots, shared by every snapshot taken while none of them changed.
using NodeSnapshotRun = std::vector<NodeSnapshot>;

// A subtree as it was at one moment, cheap to take: a node never changes its attribute map in
// place but replaces it, so the snapshot shares the maps instead of copying them, and a node keeps
// its children's snapshots in runs that only a change among them makes it take again, so a
// snapshot after an edit costs what the edit touched, not what the note holds. Nothing in it refers
// back to the live nodes, so it may be written out on another thread while the editor goes on
// changing the document.
struct NodeSnapshot {
  QString type;
  std::shared_ptr<const Attributes> attributes;
  // The children in order, in runs of at most `Node::snapshotRunLength` (none empty).
  std::vector<std::shared_ptr<const NodeSnapshotRun>> children;
  // Runs the nodes let go of since the last snapshot (an insert or unlink shifts the runs after
  // it): they leave with this one and are freed where it is, not on the thread that edits.
  std::vector<std::shared_ptr<const NodeSnapshotRun>> retired;
  // The node's serial: the same node has the same one in every snapshot, whatever was typed in it.
  uint64_t serial = 0;

  // The same JSON (and text) as the node's own at the moment the snapshot was taken.
  Json toJson() const;
  void writeJsonText(std::string &out) const;
};

// Snapshot runs made apart for blocks a parent is to append (`Node::prepareSnapshotRuns`).
struct PreparedSnapshotRuns {
  qsizetype at = -1;
  std::vector<const Node *> blocks;
  std::vector<std::shared_ptr<const NodeSnapshotRun>> runs;
};

class Node : public std::enable_shared_from_this<Node> {
 public:
  // Each given child is detached from where it was and appended in order.
  Node(QString type, Attributes attributes = Attributes(), const QList<NodePtr> &children = {});
  ~Node();
  Node(const Node &) = delete;
  Node &operator=(const Node &) = delete;

  static NodePtr create(QString type, Attributes attributes = Attributes(), const QList<NodePtr> &children = {});
  // A node over a map that other nodes may hold too (maps are never changed in place): a decoder
  // that makes many blocks with equal data makes that map once.
  static NodePtr createSharing(QString type, std::shared_ptr<const Attributes> attributes,
                               const QList<NodePtr> &children = {});

  const QString &type() const { return _type; }
  // Six URL-safe characters, different for every node object made in this process and the same
  // for its whole life; never written to JSON. Spelled out only when asked for: most nodes of a
  // long note never are.
  QString id() const;
  // Unique among the nodes made in this process, and never changed.
  uint64_t serial() const { return _serial; }
  // Always an object. Valid until the next `updateAttributes`, which puts a new map in its place.
  const Attributes &attributes() const { return *_attributes; }

  Node *parent() const { return _parent; }
  // A snapshot of the children: later structural changes do not show through it. Const, so that
  // reading it (`last()`, a range-for over it) never detaches a copy of a long list.
  const QList<NodePtr> children() const { return _children; }
  qsizetype childCount() const { return _children.size(); }
  // None without children.
  NodePtr lastChild() const { return _children.isEmpty() ? nullptr : _children.last(); }
  bool hasChildren() const { return !_children.isEmpty(); }
  NodePtr childAtIndexOrNull(qsizetype index) const;
  // The node itself for []; none as soon as a step is out of range.
  NodePtr childAtPath(const Path &path) const;
  NodePtr previousSibling() const;
  NodePtr nextSibling() const;
  // Position among the parent's children; -1 without a parent.
  int indexInParent() const;
  Path path() const;

  // The text, parsed afresh from the "delta" attribute; none when that is not a list.
  // Throws TypeError when an insert's "attributes" is not a map.
  std::optional<Delta> delta() const;

  // Inserts a child at `index` (default: last); a negative index goes first.
  void insert(const NodePtr &child, std::optional<qsizetype> index = std::nullopt);
  void insertBefore(const NodePtr &entry);
  void insertAfter(const NodePtr &entry);
  // Detaches this node (keeping its own subtree); false when it was not attached.
  bool unlink();
  // Adds the children after the last one in one step, with one notification: a long note's
  // blocks read after its first screen join it without a notification per block. When they are
  // all of another node's children, in order, that node gives them up in one step too, and hands
  // over its references when it alone held its list (the given list keeps references of its own).
  void appendChildren(const QList<NodePtr> &children);
  // Detaches the children from `index` on in one step and gives them in order.
  QList<NodePtr> takeChildren(qsizetype index);
  // Merges the map in; null values remove keys. Notifies this node's observers.
  void updateAttributes(const Attributes &attributes);

  // New node objects (new ids). Without `children`, the children are deep copies.
  NodePtr copyWith(std::optional<QString> type = std::nullopt,
                   std::optional<QList<NodePtr>> children = std::nullopt,
                   std::optional<Attributes> attributes = std::nullopt) const;

  Json toJson() const;
  // Taken on the thread that changes the document: it keeps the runs it takes for the next one.
  NodeSnapshot snapshot() const;
  static constexpr qsizetype snapshotRunLength = 128;
  // The snapshot runs `blocks` would fill as children from index `at` on (the whole runs only),
  // taken where the blocks are not shared yet, on any thread: a parent that then appends exactly
  // these blocks at `at` takes them over (`adoptSnapshotRuns`), so its next snapshot does not walk
  // every block it appended.
  static PreparedSnapshotRuns prepareSnapshotRuns(const QList<NodePtr> &blocks, qsizetype at);
  // Takes over the runs of `prepared` when they were made for the children this node holds from
  // `prepared.at` on; runs made for any other children stay in `prepared` (false).
  bool adoptSnapshotRuns(PreparedSnapshotRuns &prepared);
  // Appends the compact JSON text of this node to `out`, byte for byte what jsonText(toJson()) gives.
  void writeJsonText(std::string &out) const;
  // Throws TypeError on malformed input (see Document::fromJson).
  static NodePtr fromJson(const Json &json);
  // The same, moving the data maps out of `json` instead of copying them.
  static NodePtr fromJson(Json &&json);

  QString toString() const;

  // Observers: called when the attributes change or a child is inserted or unlinked.
  using Listener = std::function<void()>;
  int addListener(Listener listener);
  void removeListener(int handle);
  void notifyListeners();
  void clearListeners();
  // This node's and every descendant's, walked straight through the children (a long note's
  // hundred thousand blocks, when its page goes).
  void clearListenersInTree();
  bool hasListeners() const { return !_listeners.empty(); }

 private:
  friend class NodeJsonReader;
  friend class NodeJsonWriter;
  void linkAt(const NodePtr &child, qsizetype index);
  void adoptChildren(const QList<NodePtr> &children);
  // The children from `index` on may have moved since their hints were set.
  void hintsStaleFrom(qsizetype index) const;
  // Forgets the kept snapshot run holding the child at `index` (with `shifted`, every run from
  // there on: the children after it moved) and the runs of the ancestors that hold this node.
  void forgetSnapshotRuns(qsizetype index, bool shifted);

  QString _type;
  // What the id is spelled from.
  uint64_t _serial;
  // Replaced whole by every change, never changed in place: snapshots share it.
  std::shared_ptr<const Attributes> _attributes;
  Node *_parent = nullptr;
  QList<NodePtr> _children;
  mutable int _indexHint = 0;
  // The children before this index hold their own index as their hint; an insert or removal in the
  // middle of a long list leaves those after it stale until they are asked.
  mutable int _hintsExactBelow = 0;
  // The children's snapshot runs taken last; a missing run is taken at the next snapshot. A run
  // kept here holds only children (and their subtrees) unchanged since it was taken.
  mutable std::vector<std::shared_ptr<const NodeSnapshotRun>> _snapshotRuns;
  // Runs forgotten since the last snapshot, handed to the next one (see NodeSnapshot::retired).
  mutable std::vector<std::shared_ptr<const NodeSnapshotRun>> _retiredSnapshotRuns;
  int _nextListenerHandle = 0;
  std::vector<std::pair<int, Listener>> _listeners;
};

// List equality of nodes used by insert and delete operations: the same objects, or the same
// type with the very same child objects. Attributes are not compared.
struct NodeEquality {
  static bool equals(const QList<NodePtr> &a, const QList<NodePtr> &b);
};
