#include "engine/core/document/node.h"

#include <QStringList>
#include <algorithm>
#include <iterator>
#include <atomic>

#include "engine/infra/log.h"

namespace {

// Six characters of six bits each: a node's id is its serial number spread over these bits, so
// no two nodes of one run share an id (random ids would, somewhere in a few 100,000 nodes).
constexpr uint64_t kIdBits = 36;
constexpr uint64_t kIdMask = (uint64_t(1) << kIdBits) - 1;

// How far either way a child whose hint is stale is looked for before the list is walked.
constexpr qsizetype kNearbySteps = 4;

uint64_t nextNodeSerial() {
  static std::atomic<uint64_t> serial{0};
  return serial.fetch_add(1, std::memory_order_relaxed);
}

// Most blocks' maps are not empty, but those that are share one map instead of one each.
std::shared_ptr<const Attributes> sharedAttributes(Attributes &&attributes) {
  if (!attributes.is_object() || attributes.empty()) {
    static const std::shared_ptr<const Attributes> empty = std::make_shared<const Attributes>(Json::object());
    return empty;
  }
  return std::make_shared<const Attributes>(std::move(attributes));
}

}  // namespace

Node::Node(QString type, Attributes attributes, const QList<NodePtr> &children)
    : _type(std::move(type)), _serial(nextNodeSerial()), _attributes(sharedAttributes(std::move(attributes))) {
  adoptChildren(children);
}

void Node::adoptChildren(const QList<NodePtr> &children) {
  // Children attached nowhere, the usual case, share the given list: a parent of thousands of
  // blocks is made without copying their pointers one by one.
  qsizetype adopted = 0;
  for (; adopted < children.size(); ++adopted) {
    Node *child = children.at(adopted).get();
    if (!child || child->_parent) break;
    child->_parent = this;
    child->_indexHint = int(adopted);
  }
  if (adopted == children.size()) {
    _children = children;
    _hintsExactBelow = int(_children.size());
    return;
  }
  // A missing child is left out, and one attached elsewhere (or listed twice) moves here.
  for (qsizetype i = 0; i < adopted; ++i) children.at(i)->_parent = nullptr;
  _children.reserve(children.size());
  for (const NodePtr &child : children) {
    if (!child) continue;
    if (child->_parent) child->unlink();
    child->_parent = this;
    child->_indexHint = int(_children.size());
    _children.append(child);
  }
}

Node::~Node() {
  // Tear the subtree down iteratively: a deep chain of nested blocks must not recurse per level.
  std::vector<NodePtr> pending;
  auto release = [&pending](QList<NodePtr> &children) {
    for (NodePtr &child : children) {
      child->_parent = nullptr;
      // Leaves and nodes held elsewhere go right away (that recurses no further), so the list
      // stays short under a page of 10,000 blocks.
      if (child.use_count() == 1 && child->hasChildren()) pending.push_back(std::move(child));
    }
    children.clear();
  };
  release(_children);
  while (!pending.empty()) {
    NodePtr node = std::move(pending.back());
    pending.pop_back();
    if (node.use_count() == 1) release(node->_children);
  }
}

NodePtr Node::create(QString type, Attributes attributes, const QList<NodePtr> &children) {
  return std::make_shared<Node>(std::move(type), std::move(attributes), children);
}

NodePtr Node::createSharing(QString type, std::shared_ptr<const Attributes> attributes,
                            const QList<NodePtr> &children) {
  NodePtr node = std::make_shared<Node>(std::move(type), Attributes(), children);
  if (attributes && attributes->is_object()) node->_attributes = std::move(attributes);
  return node;
}

QString Node::id() const {
  static const char symbols[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
  // An odd factor permutes the serials below 2^36, so that neighbouring nodes' ids do not read as
  // a count.
  uint64_t bits = (_serial * 0x9E3779B97F4A7C15ull) & kIdMask;
  QString id(6, Qt::Uninitialized);
  for (int i = 0; i < 6; ++i, bits >>= 6) id[i] = QLatin1Char(symbols[bits & 63]);
  return id;
}

NodePtr Node::childAtIndexOrNull(qsizetype index) const {
  if (index < 0 || index >= _children.size()) return nullptr;
  return _children.at(index);
}

NodePtr Node::childAtPath(const Path &path) const {
  const Node *node = this;
  NodePtr current;
  for (int index : path) {
    if (index < 0 || index >= node->_children.size()) return nullptr;
    current = node->_children.at(index);
    node = current.get();
  }
  if (!current) return std::const_pointer_cast<Node>(shared_from_this());
  return current;
}

int Node::indexInParent() const {
  if (!_parent) return -1;
  const auto &siblings = _parent->_children;
  const qsizetype count = siblings.size();
  const qsizetype hint = _indexHint;
  if (hint < count && siblings.at(hint).get() == this) return _indexHint;
  // The children before `exact` hold their own index, so this one is further on. An insert or a
  // removal before it moved it by a place or a few: look there before walking.
  const qsizetype exact = _parent->_hintsExactBelow;
  for (qsizetype step = 1; step <= kNearbySteps; ++step) {
    for (const qsizetype i : {hint - step, hint + step}) {
      if (i >= exact && i < count && siblings.at(i).get() == this) {
        _indexHint = int(i);
        return _indexHint;
      }
    }
  }
  // Set right every hint on the way: asking the children in order walks the list once.
  for (qsizetype i = exact; i < count; ++i) {
    Node *sibling = siblings.at(i).get();
    sibling->_indexHint = int(i);
    _parent->_hintsExactBelow = int(i + 1);
    if (sibling == this) return _indexHint;
  }
  return -1;
}

void Node::hintsStaleFrom(qsizetype index) const {
  _hintsExactBelow = int(std::min<qsizetype>(_hintsExactBelow, index));
}

NodePtr Node::previousSibling() const {
  const int index = indexInParent();
  return index > 0 ? _parent->_children.at(index - 1) : nullptr;
}

NodePtr Node::nextSibling() const {
  const int index = indexInParent();
  return index >= 0 && index + 1 < _parent->_children.size() ? _parent->_children.at(index + 1) : nullptr;
}

Path Node::path() const {
  QList<int> reversed;
  for (const Node *node = this; node->_parent; node = node->_parent) reversed.append(node->indexInParent());
  Path path;
  path.reserve(reversed.size());
  for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) path.append(*it);
  return path;
}

std::optional<Delta> Node::delta() const {
  auto it = _attributes->find("delta");
  if (it == _attributes->end() || !it->is_array()) return std::nullopt;
  return Delta::fromJson(*it);
}

void Node::linkAt(const NodePtr &child, qsizetype index) {
  index = std::clamp<qsizetype>(index, 0, _children.size());
  child->_parent = this;
  child->_indexHint = int(index);
  _children.insert(index, child);
  // Those before it and the child itself are in place; those after it moved.
  hintsStaleFrom(index + 1);
  forgetSnapshotRuns(index, true);
  notifyListeners();
}

void Node::insert(const NodePtr &child, std::optional<qsizetype> index) {
  if (!child || child.get() == this) return;
  const qsizetype at = index.value_or(_children.size());
  if (lcEditor().isDebugEnabled()) {
    qCDebug(lcEditor).noquote() << "insert Node " + child->toString() + " at path " + path().child(int(at)).toString() + "}";
  }
  if (child->_parent) child->unlink();
  linkAt(child, at);
}

void Node::insertBefore(const NodePtr &entry) {
  if (!entry || entry.get() == this || !_parent) return;
  if (entry->_parent) entry->unlink();
  _parent->linkAt(entry, indexInParent());
}

void Node::insertAfter(const NodePtr &entry) {
  if (!entry || entry.get() == this || !_parent) return;
  if (entry->_parent) entry->unlink();
  _parent->linkAt(entry, indexInParent() + 1);
}

bool Node::unlink() {
  Node *parent = _parent;
  if (!parent) return false;
  if (lcEditor().isDebugEnabled()) {
    qCDebug(lcEditor).noquote() << "delete Node " + toString() + " from path " + path().toString();
  }
  const int index = indexInParent();
  NodePtr self = parent->_children.at(index);  // keeps this node alive while it is detached
  parent->_children.removeAt(index);
  parent->hintsStaleFrom(index);
  _parent = nullptr;
  parent->forgetSnapshotRuns(index, true);
  parent->notifyListeners();
  return true;
}

void Node::appendChildren(const QList<NodePtr> &children) {
  // All the children of another node, in order: it lets them go in one step, and each is touched
  // once, below. A long note's rest, read off the window's thread, joins its first screen so.
  Node *source = children.isEmpty() || !children.first() ? nullptr : children.first()->_parent;
  QList<NodePtr> given;
  if (source && source != this && source->_children == children) {
    given = std::exchange(source->_children, QList<NodePtr>());
    source->hintsStaleFrom(0);
    source->forgetSnapshotRuns(0, true);
    source->notifyListeners();
  } else {
    for (const NodePtr &child : children)
      if (child && child->_parent) child->unlink();
  }
  // A list the source alone held hands its references over: no child's count is touched here. A
  // long note's rest was made on another thread, where each count's line still is, and a locked
  // increment waits for that line; the parent's own line is only written.
  const bool handedOver = given.isDetached() && given.size() == children.size();
  const qsizetype first = _children.size();
  _children.reserve(first + children.size());
  for (qsizetype i = 0; i < children.size(); ++i) {
    const NodePtr &child = children.at(i);
    if (!child || child.get() == this) continue;
    child->_parent = this;
    child->_indexHint = int(_children.size());
    if (handedOver) _children.append(std::move(given[i]));
    else _children.append(child);
  }
  if (_hintsExactBelow == first) _hintsExactBelow = int(_children.size());
  if (_children.size() == first) return;
  forgetSnapshotRuns(first, true);
  notifyListeners();
}

QList<NodePtr> Node::takeChildren(qsizetype index) {
  index = std::clamp<qsizetype>(index, 0, _children.size());
  if (index == _children.size()) return {};
  // Moved out, not copied: a long note's rest is taken on the window's thread, and a copy costs
  // two reference counts per block.
  QList<NodePtr> taken;
  taken.reserve(_children.size() - index);
  for (qsizetype i = index; i < _children.size(); ++i) {
    NodePtr &child = _children[i];
    child->_parent = nullptr;
    taken.append(std::move(child));
  }
  _children.resize(index);
  hintsStaleFrom(index);
  forgetSnapshotRuns(index, true);
  notifyListeners();
  return taken;
}

void Node::updateAttributes(const Attributes &attributes) {
  Attributes composed = composeAttributes(*_attributes, attributes);
  _attributes = sharedAttributes(std::move(composed));
  if (_parent) _parent->forgetSnapshotRuns(indexInParent(), false);
  notifyListeners();
}

void Node::forgetSnapshotRuns(qsizetype index, bool shifted) {
  Node *node = this;
  for (;;) {
    std::vector<std::shared_ptr<const NodeSnapshotRun>> &runs = node->_snapshotRuns;
    const size_t run = size_t(index / snapshotRunLength);
    if (shifted) {
      if (run < runs.size()) {
        // Taken again at the next snapshot, which takes these along to be freed where it is.
        node->_retiredSnapshotRuns.insert(node->_retiredSnapshotRuns.end(),
                                          std::make_move_iterator(runs.begin() + std::ptrdiff_t(run)),
                                          std::make_move_iterator(runs.end()));
        runs.resize(run);
      }
    } else {
      // A run that is gone already went with the ancestors' runs that hold this node.
      if (run >= runs.size() || !runs[run]) return;
      runs[run].reset();
    }
    Node *parent = node->_parent;
    if (!parent) return;
    index = node->indexInParent();
    shifted = false;
    node = parent;
  }
}

NodePtr Node::copyWith(std::optional<QString> type, std::optional<QList<NodePtr>> children,
                       std::optional<Attributes> attributes) const {
  QList<NodePtr> newChildren;
  if (children) {
    newChildren = *children;
  } else {
    newChildren.reserve(_children.size());
    for (const NodePtr &child : _children) newChildren.append(child->copyWith());
  }
  Attributes newAttributes = *_attributes;
  if (attributes) newAttributes = std::move(*attributes);
  return Node::create(type ? std::move(*type) : _type, std::move(newAttributes), newChildren);
}

// Writes live nodes and snapshots alike, so that a snapshot's JSON is the node's own.
class NodeJsonWriter {
 public:
  template <typename N>
  static Json toJson(const N &node) {
    Json json = Json::object();
    // Room for all three keys first: the map is a vector whose pairs hold a constant key, so growing
    // it copies its values, and "data" would copy the whole "children" tree at every level.
    json.get_ref<Json::object_t &>().reserve(3);
    json["type"] = toStd(typeOf(node));
    if (hasChildren(node)) {
      Json list = Json::array();
      forEachChild(node, [&list](const auto &child) { list.push_back(toJson(child)); });
      json["children"] = std::move(list);
    }
    const Attributes &attributes = *attributesOf(node);
    if (!attributes.empty()) {
      Json data = Json::object();
      for (auto it = attributes.begin(); it != attributes.end(); ++it)
        if (!it->is_null()) data[it.key()] = it.value();
      json["data"] = std::move(data);
    }
    return json;
  }

  template <typename N>
  static void writeText(const N &node, std::string &out) {
    out += "{\"type\":";
    appendJsonString(out, toStd(typeOf(node)));
    if (hasChildren(node)) {
      out += ",\"children\":[";
      bool first = true;
      forEachChild(node, [&](const auto &child) {
        if (!first) out += ',';
        first = false;
        writeText(child, out);
      });
      out += ']';
    }
    const Attributes &attributes = *attributesOf(node);
    if (!attributes.empty()) {
      out += ",\"data\":{";
      bool first = true;
      for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        if (it->is_null()) continue;
        if (!first) out += ',';
        first = false;
        appendJsonString(out, it.key());
        out += ':';
        appendJsonText(out, *it);
      }
      out += '}';
    }
    out += '}';
  }

  static PreparedSnapshotRuns prepareRuns(const QList<NodePtr> &blocks, qsizetype at) {
    constexpr qsizetype length = Node::snapshotRunLength;
    PreparedSnapshotRuns prepared{at, {}, {}};
    prepared.blocks.reserve(size_t(blocks.size()));
    for (const NodePtr &block : blocks) prepared.blocks.push_back(block.get());
    std::vector<std::shared_ptr<const NodeSnapshotRun>> retired;
    const qsizetype end = at + blocks.size();
    // Only the runs that lie wholly among the blocks: the one they share with the children before
    // them is taken by the parent itself.
    for (qsizetype from = (at + length - 1) / length * length; from < end; from += length) {
      const qsizetype to = std::min(end, from + length);
      auto run = std::make_shared<NodeSnapshotRun>();
      run->reserve(size_t(to - from));
      for (qsizetype i = from; i < to; ++i) run->push_back(snapshot(*blocks.at(i - at), retired));
      prepared.runs.push_back(std::move(run));
    }
    return prepared;
  }

  static bool adoptRuns(const Node &node, PreparedSnapshotRuns &prepared) {
    constexpr qsizetype length = Node::snapshotRunLength;
    const qsizetype at = prepared.at;
    if (at < 0 || size_t(node._children.size()) != size_t(at) + prepared.blocks.size()) return false;
    for (size_t i = 0; i < prepared.blocks.size(); ++i)
      if (node._children.at(at + qsizetype(i)).get() != prepared.blocks[i]) return false;
    const size_t first = size_t((at + length - 1) / length);
    std::vector<std::shared_ptr<const NodeSnapshotRun>> &runs = node._snapshotRuns;
    if (runs.size() < first + prepared.runs.size()) runs.resize(first + prepared.runs.size());
    for (size_t k = 0; k < prepared.runs.size(); ++k) runs[first + k] = std::move(prepared.runs[k]);
    prepared.runs.clear();
    return true;
  }

  static NodeSnapshot snapshot(const Node &node) {
    std::vector<std::shared_ptr<const NodeSnapshotRun>> retired;
    NodeSnapshot shot = snapshot(node, retired);
    shot.retired = std::move(retired);
    return shot;
  }

 private:
  // The runs let go of by the nodes it visits are gathered into `retired`.
  static NodeSnapshot snapshot(const Node &node, std::vector<std::shared_ptr<const NodeSnapshotRun>> &retired) {
    constexpr qsizetype length = Node::snapshotRunLength;
    std::move(node._retiredSnapshotRuns.begin(), node._retiredSnapshotRuns.end(), std::back_inserter(retired));
    node._retiredSnapshotRuns.clear();
    const qsizetype count = node._children.size();
    std::vector<std::shared_ptr<const NodeSnapshotRun>> &runs = node._snapshotRuns;
    runs.resize(size_t((count + length - 1) / length));
    for (size_t k = 0; k < runs.size(); ++k) {
      if (runs[k]) continue;
      const qsizetype from = qsizetype(k) * length, to = std::min(count, from + length);
      auto run = std::make_shared<NodeSnapshotRun>();
      run->reserve(size_t(to - from));
      for (qsizetype i = from; i < to; ++i) run->push_back(snapshot(*node._children.at(i), retired));
      runs[k] = std::move(run);
    }
    return NodeSnapshot{node._type, node._attributes, runs, {}, node._serial};
  }

  static const QString &typeOf(const Node &node) { return node._type; }
  static const QString &typeOf(const NodeSnapshot &node) { return node.type; }
  static const std::shared_ptr<const Attributes> &attributesOf(const Node &node) { return node._attributes; }
  static const std::shared_ptr<const Attributes> &attributesOf(const NodeSnapshot &node) { return node.attributes; }
  static bool hasChildren(const Node &node) { return !node._children.isEmpty(); }
  static bool hasChildren(const NodeSnapshot &node) { return !node.children.empty(); }
  template <typename F>
  static void forEachChild(const Node &node, F &&visit) {
    for (const NodePtr &child : node._children) visit(*child);
  }
  template <typename F>
  static void forEachChild(const NodeSnapshot &node, F &&visit) {
    for (const auto &run : node.children)
      for (const NodeSnapshot &child : *run) visit(child);
  }
};

Json Node::toJson() const { return NodeJsonWriter::toJson(*this); }

void Node::writeJsonText(std::string &out) const { NodeJsonWriter::writeText(*this, out); }

NodeSnapshot Node::snapshot() const { return NodeJsonWriter::snapshot(*this); }

PreparedSnapshotRuns Node::prepareSnapshotRuns(const QList<NodePtr> &blocks, qsizetype at) {
  return NodeJsonWriter::prepareRuns(blocks, at);
}

bool Node::adoptSnapshotRuns(PreparedSnapshotRuns &prepared) { return NodeJsonWriter::adoptRuns(*this, prepared); }

Json NodeSnapshot::toJson() const { return NodeJsonWriter::toJson(*this); }

void NodeSnapshot::writeJsonText(std::string &out) const { NodeJsonWriter::writeText(*this, out); }

QString Node::toString() const {
  QStringList children;
  for (const NodePtr &child : _children) children << child->toString();
  return QStringLiteral("Node(id: ") + id() + QStringLiteral(", type: ") + _type + QStringLiteral(", attributes: ") +
         fromStd(jsonText(*_attributes)) + QStringLiteral(", children: [") + children.join(QStringLiteral(", ")) +
         QStringLiteral("])");
}

int Node::addListener(Listener listener) {
  const int handle = ++_nextListenerHandle;
  _listeners.emplace_back(handle, std::move(listener));
  return handle;
}

void Node::removeListener(int handle) {
  std::erase_if(_listeners, [handle](const auto &entry) { return entry.first == handle; });
}

void Node::notifyListeners() {
  if (_listeners.empty()) return;
  // A listener may remove itself or others while we walk.
  const auto listeners = _listeners;
  for (const auto &entry : listeners) entry.second();
}

void Node::clearListeners() { _listeners.clear(); }

void Node::clearListenersInTree() {
  _listeners.clear();
  for (const NodePtr &child : _children) child->clearListenersInTree();
}

bool NodeEquality::equals(const QList<NodePtr> &a, const QList<NodePtr> &b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    const NodePtr &x = a.at(i);
    const NodePtr &y = b.at(i);
    if (x == y) continue;
    if (!x || !y || x->type() != y->type()) return false;
    const QList<NodePtr> xc = x->children(), yc = y->children();
    if (xc.size() != yc.size()) return false;
    for (qsizetype j = 0; j < xc.size(); ++j)
      if (xc.at(j) != yc.at(j)) return false;
  }
  return true;
}
