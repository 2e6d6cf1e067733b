#include "app/data/apply_remote_document.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <tuple>
#include <type_traits>
#include <unordered_map>

#include "app/data/text_change.h"
#include "engine/core/document/document.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/number_text.h"

namespace remote_document {

namespace {

bool isAscii(const std::string &s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Code-unit order of UTF-16, which differs from UTF-8 byte order only beyond the ASCII range.
bool lessByCodeUnits(const std::string &a, const std::string &b) {
  if (isAscii(a) && isAscii(b)) return a < b;
  return fromStd(a) < fromStd(b);
}

void writeNumber(std::string &out, const Json &value) {
  if (value.is_number_integer()) {
    appendJsonText(out, value);
    return;
  }
  const double v = value.get<double>();
  if (std::isfinite(v) && v == std::trunc(v)) {
    if (std::fabs(v) < 9.0e15) {
      out += std::to_string(static_cast<int64_t>(v));
    } else {
      out += formatFixed(v, 0).toStdString();
    }
    return;
  }
  // Not finite: no integer part; document JSON never holds one, the text form is kept as is.
  out += std::isfinite(v) ? formatShortest(v).toStdString() : jsonText(value);
}

void writeCanonical(std::string &out, const Json &value) {
  switch (value.type()) {
    case Json::value_t::object: {
      std::vector<const std::string *> keys;
      keys.reserve(value.size());
      for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(&it.key());
      std::sort(keys.begin(), keys.end(), [](const std::string *a, const std::string *b) { return lessByCodeUnits(*a, *b); });
      out += '{';
      bool first = true;
      for (const std::string *key : keys) {
        if (!first) out += ',';
        first = false;
        appendJsonString(out, *key);
        out += ':';
        writeCanonical(out, value.at(*key));
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json &element : value) {
        if (!first) out += ',';
        first = false;
        writeCanonical(out, element);
      }
      out += ']';
      return;
    }
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      writeNumber(out, value);
      return;
    case Json::value_t::string:
      appendJsonString(out, value.get_ref<const std::string &>());
      return;
    default:
      appendJsonText(out, value);
  }
}

double numberOf(const Json &value) { return value.get<double>(); }

// Whether two values have the same canonical text, without writing it.
bool canonicalEquals(const Json &a, const Json &b) {
  if (a.is_number() && b.is_number()) {
    if (a.is_number_integer() && b.is_number_integer()) return a.get<int64_t>() == b.get<int64_t>();
    if (a.is_number_unsigned() && b.is_number_unsigned()) return a.get<uint64_t>() == b.get<uint64_t>();
    const double x = numberOf(a);
    const double y = numberOf(b);
    if (std::isfinite(x) && std::isfinite(y)) return x == y;
    return canonicalText(a) == canonicalText(b);
  }
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Json::value_t::object: {
      if (a.size() != b.size()) return false;
      for (auto it = a.begin(); it != a.end(); ++it) {
        auto other = b.find(it.key());
        if (other == b.end() || !canonicalEquals(it.value(), *other)) return false;
      }
      return true;
    }
    case Json::value_t::array: {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i)
        if (!canonicalEquals(a[i], b[i])) return false;
      return true;
    }
    default:
      return a == b;
  }
}

// Attributes as the document JSON holds them: entries with a null value are not written.
bool attributesWrittenEqual(const Attributes &a, const Attributes &b) {
  size_t countA = 0;
  for (auto it = a.begin(); it != a.end(); ++it) {
    if (it->is_null()) continue;
    ++countA;
    auto other = b.find(it.key());
    if (other == b.end() || !canonicalEquals(it.value(), *other)) return false;
  }
  size_t countB = 0;
  for (auto it = b.begin(); it != b.end(); ++it)
    if (!it->is_null()) ++countB;
  return countA == countB;
}


void writeBlockKey(std::string &out, const QString &type, const Attributes &attributes) {
  out += R"({"attributes":)";
  writeCanonical(out, attributes);
  out += R"(,"type":)";
  appendJsonString(out, toStd(type));
  out += '}';
}

template <class Cell>
std::vector<std::pair<int, int>> lcsWalk(const std::vector<int> &a, const std::vector<int> &b) {
  const size_t n = a.size();
  const size_t m = b.size();
  const size_t width = m + 1;
  // Every cell is written before it is read; only the last row and column start at zero.
  std::unique_ptr<Cell[]> table(new Cell[(n + 1) * width]);
  std::fill_n(&table[n * width], width, Cell(0));
  for (size_t k = 0; k < n; ++k) table[k * width + m] = Cell(0);
  for (size_t k = n; k-- > 0;) {
    Cell *row = &table[k * width];
    const Cell *below = &table[(k + 1) * width];
    const int key = a[k];
    for (size_t l = m; l-- > 0;) {
      row[l] = key == b[l] ? Cell(below[l + 1] + 1) : std::max(below[l], row[l + 1]);
    }
  }
  std::vector<std::pair<int, int>> anchors;
  size_t x = 0;
  size_t y = 0;
  while (x < n && y < m) {
    if (a[x] == b[y]) {
      anchors.emplace_back(int(x), int(y));
      ++x;
      ++y;
    } else if (table[(x + 1) * width + y] < table[x * width + y + 1]) {
      ++y;
    } else {
      ++x;
    }
  }
  return anchors;
}

// The (a, b) index pairs of a shortest edit script between the two lists (Myers' greedy walk), as
// long as it needs at most `maxEdits` insertions and deletions; none when it needs more. A few
// blocks changed far apart in a long note cost the note's length times the edits, where the
// table costs its square.
std::optional<std::vector<std::pair<int, int>>> fewEditsWalk(const std::vector<int> &a, const std::vector<int> &b,
                                                             size_t maxEdits) {
  const int n = int(a.size());
  const int m = int(b.size());
  const int offset = n + m + 1;
  // The furthest x reached on each diagonal k = x - y, at index k + offset.
  std::vector<int> furthest(size_t(2 * offset + 1), 0);
  // The diagonals -d..d as they stood after each number d of edits, for the walk back.
  std::vector<std::vector<int>> rounds;
  int edits = -1;
  for (int d = 0; d <= int(maxEdits) && edits < 0; ++d) {
    for (int k = -d; k <= d; k += 2) {
      int x = (k == -d || (k != d && furthest[k - 1 + offset] < furthest[k + 1 + offset])) ? furthest[k + 1 + offset]
                                                                                          : furthest[k - 1 + offset] + 1;
      int y = x - k;
      while (x < n && y < m && a[size_t(x)] == b[size_t(y)]) ++x, ++y;
      furthest[k + offset] = x;
      if (x >= n && y >= m) {
        edits = d;
        break;
      }
    }
    rounds.emplace_back(furthest.begin() + (offset - d), furthest.begin() + (offset + d + 1));
  }
  if (edits < 0) return std::nullopt;
  std::vector<std::pair<int, int>> anchors;
  int x = n;
  int y = m;
  for (int d = edits; d > 0; --d) {
    const std::vector<int> &before = rounds[size_t(d - 1)];
    auto at = [&](int k) { return before[size_t(k + d - 1)]; };
    const int k = x - y;
    const int previousK = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? k + 1 : k - 1;
    const int previousX = at(previousK);
    const int previousY = previousX - previousK;
    while (x > previousX && y > previousY) anchors.emplace_back(--x, --y);
    x = previousX;
    y = previousY;
  }
  while (x > 0 && y > 0) anchors.emplace_back(--x, --y);
  std::reverse(anchors.begin(), anchors.end());
  return anchors;
}

int textLength(const Node &block) {
  const std::optional<Delta> delta = block.delta();
  return delta ? int(delta->length()) : 0;
}

bool isAttached(const Node &node, const Node &root) {
  const Node *top = &node;
  while (top->parent()) top = top->parent();
  return top == &root;
}


}  // namespace

// A block's key as a number: equal numbers for equal keys. Attribute maps are never changed in
// place, and the prepared document holds every map it numbered, so a map's address stands for its
// key as long as the blocks' type is the same.
struct KnownKey {
  QString type;
  int id = 0;
  // The map was in the editor when the remote version arrived.
  bool inEditorThen = false;
};

// What the match decided for one level of the editor's tree: applied as one transaction, in the
// order the levels were matched (a level before the levels inside its blocks).
struct LevelChange {
  // Where the level's parent is once the levels above it are applied.
  Path parent;
  // Attribute patches, at the blocks' places before the level changes.
  std::vector<Operation> updates;
  // Places before the level changes, last first.
  std::vector<int> deletes;
  // Copies of the remote blocks, by the place each has once the level is done, in order.
  std::vector<std::pair<int, NodePtr>> inserts;
};

struct MergePlan {
  std::vector<LevelChange> levels;
  // A level too different to be matched block by block was left as it is.
  bool tooLarge = false;
  // A block typed meanwhile was kept: the editor differs from the remote document on purpose.
  bool keptTyped = false;
};

// How the top level of `editorThen` was matched, kept so that a match against the editor after a
// few blocks were typed into takes over what it would only make again for the others.
struct TopLevelThen {
  // The block keys' numbers of the snapshot's top-level blocks and of the remote document's.
  std::vector<int> keysThen;
  std::vector<int> keysRemote;
  struct Pair {
    // The remote block it was paired with (-1: none) and its place once the level is done.
    int remote = -1;
    int placed = 0;
    // The plan's levels that the pair's children made, and whether one of them was too large.
    size_t levelsBegin = 0;
    size_t levelsEnd = 0;
    bool tooLarge = false;
  };
  // By the snapshot's top-level index.
  std::vector<Pair> pairs;
};

}  // namespace remote_document

struct PreparedRemoteDocument {
  Document document;
  NodeSnapshot editorThen;
  bool hasEditorThen = false;
  std::unordered_map<std::string, int> ids;
  std::unordered_map<const Attributes *, remote_document::KnownKey> known;
  // The blocks of `editorThen` by their nodes' serials: what a block typed into since was then,
  // and where a top-level one stood.
  struct ThenBlock {
    const NodeSnapshot *node = nullptr;
    int index = 0;
    bool top = false;
  };
  std::unordered_map<uint64_t, ThenBlock> thenBySerial;
  // The match against `editorThen`, made with the rest: what the editor is given when nothing has
  // changed in it since.
  std::optional<remote_document::MergePlan> planThen;
  remote_document::TopLevelThen topLevelThen{};

  int idOfKey(std::string key) { return ids.emplace(std::move(key), int(ids.size())).first->second; }
  void learn(const QString &type, const Attributes &attributes, bool inEditorThen) {
    auto [at, added] = known.try_emplace(&attributes);
    if (added) {
      std::string key;
      remote_document::writeBlockKey(key, type, attributes);
      at->second = remote_document::KnownKey{type, idOfKey(std::move(key)), inEditorThen};
    } else if (inEditorThen) {
      at->second.inEditorThen = true;
    }
  }
  void learnTree(const Node &node) {
    const QList<NodePtr> children = node.children();
    for (const NodePtr &child : children) {
      learn(child->type(), child->attributes(), false);
      learnTree(*child);
    }
  }
  void learnTree(const NodeSnapshot &node, bool top = true) {
    int index = 0;
    for (const auto &run : node.children)
      for (const NodeSnapshot &child : *run) {
        learn(child.type, *child.attributes, true);
        thenBySerial.emplace(child.serial, ThenBlock{&child, index++, top});
        learnTree(child, false);
      }
  }
};

namespace remote_document {

namespace {

std::optional<std::vector<std::pair<int, int>>> anchorsOfIds(const std::vector<int> &keysA, const std::vector<int> &keysB,
                                                             size_t maxCells);

const QString &typeOf(const Node &node) { return node.type(); }
const QString &typeOf(const NodeSnapshot &node) { return node.type; }
const Attributes &attributesOf(const Node &node) { return node.attributes(); }
const Attributes &attributesOf(const NodeSnapshot &node) { return *node.attributes; }

// The editor's blocks of one level, live or as a snapshot held them.
std::vector<const Node *> childrenOf(const Node &node) {
  const QList<NodePtr> children = node.children();
  std::vector<const Node *> out;
  out.reserve(size_t(children.size()));
  for (const NodePtr &child : children) out.push_back(child.get());
  return out;
}
std::vector<const NodeSnapshot *> childrenOf(const NodeSnapshot &node) {
  std::vector<const NodeSnapshot *> out;
  for (const auto &run : node.children)
    for (const NodeSnapshot &child : *run) out.push_back(&child);
  return out;
}

// One match's working state.
struct MergeRun {
  PreparedRemoteDocument &prepared;
  MergePlan plan;

  template <class Local>
  int keyId(const Local &node) {
    auto at = prepared.known.find(&attributesOf(node));
    if (at != prepared.known.end() && at->second.type == typeOf(node)) return at->second.id;
    std::string key;
    writeBlockKey(key, typeOf(node), attributesOf(node));
    return prepared.idOfKey(std::move(key));
  }
  bool typedMeanwhile(const Node &node) const {
    if (!prepared.hasEditorThen) return false;
    auto at = prepared.known.find(&node.attributes());
    return at == prepared.known.end() || !at->second.inEditorThen;
  }
  // Every block of the snapshot the remote version was matched with was in the editor then.
  bool typedMeanwhile(const NodeSnapshot &) const { return false; }

  // The key a block is matched by: a block typed into since the remote version arrived is matched
  // as it was then, so that it pairs with the remote block the other device left as it was (and
  // keeps what was typed) instead of that block being added beside it a second time.
  int matchKey(const Node &node) {
    if (typedMeanwhile(node)) {
      auto then = prepared.thenBySerial.find(node.serial());
      if (then != prepared.thenBySerial.end() && then->second.node->type == node.type()) {
        ++matchedAsThen;
        return keyId(*then->second.node);
      }
    }
    return keyId(node);
  }
  int matchKey(const NodeSnapshot &node) { return keyId(node); }
  // How many blocks matchKey has keyed as they were then.
  int matchedAsThen = 0;
};

// Whether the two trees write the same canonical document JSON.
bool treesEqual(MergeRun &run, const Node &a, const Node &b) {
  if (a.type() != b.type() || a.childCount() != b.childCount()) return false;
  if (run.keyId(a) != run.keyId(b) && !attributesWrittenEqual(a.attributes(), b.attributes())) return false;
  const QList<NodePtr> childrenA = a.children();
  const QList<NodePtr> childrenB = b.children();
  for (qsizetype i = 0; i < childrenA.size(); ++i)
    if (!treesEqual(run, *childrenA.at(i), *childrenB.at(i))) return false;
  return true;
}

struct LevelMatch {
  LevelChange change;
  // Each paired block's place once the level is done, its index and its remote counterpart's.
  std::vector<std::tuple<int, int, int>> pairs;
  // How many blocks the level holds so far, in its final order.
  int placed = 0;
  // Remote blocks not to add (by index; none: every one may be).
  const std::vector<char> *dropped = nullptr;
  bool isDropped(int j) const { return dropped && (*dropped)[size_t(j)]; }
};

template <class Local>
void reconcileGap(MergeRun &run, LevelMatch &level, const std::vector<const Local *> &local,
                  const QList<NodePtr> &remote, int &i, int &j, int a, int b) {
  auto keepOrDelete = [&](int index) {
    if (run.typedMeanwhile(*local.at(size_t(index)))) {
      run.plan.keptTyped = true;
      ++level.placed;
    } else {
      level.change.deletes.push_back(index);
    }
  };
  while (i < a && j < b) {
    if (level.isDropped(j)) {
      run.plan.keptTyped = true;
      ++j;
      continue;
    }
    const Local &mine = *local.at(size_t(i));
    const NodePtr &theirs = remote.at(j);
    if (run.typedMeanwhile(mine)) {
      keepOrDelete(i);
      ++i;
      continue;
    }
    if (typeOf(mine) == theirs->type()) {
      if (std::optional<Json> patch = _attrPatch(attributesOf(mine), theirs->attributes())) {
        level.change.updates.push_back(
            UpdateOperation(level.change.parent.child(i), *patch, invertAttributes(attributesOf(mine), *patch)));
      }
      level.pairs.emplace_back(level.placed, i, j);
    } else {
      level.change.deletes.push_back(i);
      level.change.inserts.emplace_back(level.placed, theirs->copyWith());
    }
    ++level.placed;
    ++i;
    ++j;
  }
  for (; i < a; ++i) keepOrDelete(i);
  for (; j < b; ++j) {
    if (level.isDropped(j)) run.plan.keptTyped = true;
    else level.change.inserts.emplace_back(level.placed++, remote.at(j)->copyWith());
  }
}

// Matches one level of the editor's tree (`local`, whose blocks' key numbers are `keysA`, at
// `parentPath` once the levels above are applied) with the remote one: its change goes into the
// run's plan, its pairs are answered for the levels inside them. None when it is too different to
// be matched block by block.
template <class Local>
std::optional<LevelMatch> matchLevel(MergeRun &run, const Path &parentPath, const std::vector<const Local *> &local,
                                     const QList<NodePtr> &remote, const std::vector<int> &keysA,
                                     const std::vector<int> &keysB, bool keyedAsThen,
                                     const std::vector<char> *dropped = nullptr) {
  std::optional<std::vector<std::pair<int, int>>> anchors = anchorsOfIds(keysA, keysB, maxAnchorTableCells);
  if (!anchors) {
    run.plan.tooLarge = true;
    return std::nullopt;
  }
  // A block typed meanwhile and keyed as it was then either pairs with the remote block the other
  // device left as it was, keeping what was typed, or stays in a gap: either way the editor differs
  // from the remote document there on purpose.
  if (keyedAsThen) run.plan.keptTyped = true;

  LevelMatch level;
  level.change.parent = parentPath;
  level.dropped = dropped;
  int i = 0;
  int j = 0;
  for (const auto &[a, b] : *anchors) {
    reconcileGap(run, level, local, remote, i, j, a, b);
    level.pairs.emplace_back(level.placed, a, b);
    ++level.placed;
    i = a + 1;
    j = b + 1;
  }
  reconcileGap(run, level, local, remote, i, j, int(local.size()), int(remote.size()));

  std::sort(level.change.deletes.begin(), level.change.deletes.end(), std::greater<>());
  std::sort(level.change.inserts.begin(), level.change.inserts.end(),
            [](const auto &x, const auto &y) { return x.first < y.first; });
  if (!level.change.updates.empty() || !level.change.deletes.empty() || !level.change.inserts.empty())
    run.plan.levels.push_back(std::move(level.change));
  return level;
}

template <class Local>
std::vector<int> keysOf(MergeRun &run, const std::vector<const Local *> &blocks) {
  std::vector<int> keys;
  keys.reserve(blocks.size());
  for (const Local *block : blocks) keys.push_back(run.matchKey(*block));
  return keys;
}

std::vector<int> keysOf(MergeRun &run, const QList<NodePtr> &blocks) {
  std::vector<int> keys;
  keys.reserve(size_t(blocks.size()));
  for (const NodePtr &block : blocks) keys.push_back(run.keyId(*block));
  return keys;
}

// Which top-level blocks of `editorThen` are still in the editor, as they were, typed into or
// moved. `same`: for each of the editor's top-level blocks its index in `editorThen` when it is the
// same block unchanged, else -1; none: every block is looked up.
std::vector<char> liveThenAtTop(const PreparedRemoteDocument &prepared, const std::vector<const Node *> &local,
                                const std::vector<int> *same) {
  std::vector<char> live(prepared.topLevelThen.pairs.size(), 0);
  for (size_t k = 0; k < local.size(); ++k) {
    if (same && (*same)[k] >= 0) {
      live[size_t((*same)[k])] = 1;
      continue;
    }
    auto then = prepared.thenBySerial.find(local[k]->serial());
    if (then != prepared.thenBySerial.end() && then->second.top) live[size_t(then->second.index)] = 1;
  }
  return live;
}

// The remote document's top-level keys for a match against the editor, where a block the other
// device left as it was, whose block was deleted here after the version arrived (a Backspace that
// joined it to the one before), gets a key of its own and is marked in `dropped`: it pairs with
// nothing and is not added back.
std::vector<int> remoteKeysKeepingDeletions(const PreparedRemoteDocument &prepared, const std::vector<char> &liveThen,
                                            std::vector<char> &dropped) {
  const TopLevelThen &top = prepared.topLevelThen;
  std::vector<int> keys = top.keysRemote;
  dropped.assign(keys.size(), 0);
  for (size_t t = 0; t < top.pairs.size(); ++t) {
    const TopLevelThen::Pair &pair = top.pairs[t];
    if (pair.remote < 0 || liveThen[t] || pair.tooLarge || pair.levelsBegin != pair.levelsEnd) continue;
    if (top.keysThen[t] != keys[size_t(pair.remote)]) continue;
    dropped[size_t(pair.remote)] = 1;
    keys[size_t(pair.remote)] = -1 - pair.remote;
  }
  return keys;
}

// Matches the children of `localParent` (at `parentPath` once the levels above are applied) with
// those of `remoteParent`, then the children of each pair, into the run's plan. A level changes
// neither its blocks' children nor their places among the levels above, so the whole plan can be
// made before any of it is applied.
template <class Local>
void planChildren(MergeRun &run, const Path &parentPath, const Local &localParent, const Node &remoteParent) {
  const std::vector<const Local *> local = childrenOf(localParent);
  const QList<NodePtr> remote = remoteParent.children();
  if (local.empty() && remote.isEmpty()) return;
  std::vector<int> keysB;
  std::vector<char> dropped;
  if constexpr (std::is_same_v<Local, Node>) {
    if (parentPath.isEmpty() && run.prepared.hasEditorThen)
      keysB = remoteKeysKeepingDeletions(run.prepared, liveThenAtTop(run.prepared, local, nullptr), dropped);
  }
  if (dropped.empty()) keysB = keysOf(run, remote);
  const int keyedBefore = run.matchedAsThen;
  const std::vector<int> keysA = keysOf(run, local);
  const std::optional<LevelMatch> level = matchLevel(run, parentPath, local, remote, keysA, keysB,
                                                     run.matchedAsThen != keyedBefore, dropped.empty() ? nullptr : &dropped);
  if (!level) return;
  for (const auto &[index, mine, theirs] : level->pairs)
    planChildren(run, parentPath.child(index), *local.at(size_t(mine)), *remote.at(theirs));
}

// The match against `editorThen` as planChildren makes it, remembering for each top-level pair
// which of the plan's levels it made.
void planThen(MergeRun &run, const NodeSnapshot &editorThen, const Node &remoteRoot, TopLevelThen &top) {
  const std::vector<const NodeSnapshot *> local = childrenOf(editorThen);
  const QList<NodePtr> remote = remoteRoot.children();
  top.keysThen = keysOf(run, local);
  top.keysRemote = keysOf(run, remote);
  top.pairs.assign(local.size(), TopLevelThen::Pair{});
  if (local.empty() && remote.isEmpty()) return;
  const std::optional<LevelMatch> level = matchLevel(run, Path{}, local, remote, top.keysThen, top.keysRemote, false);
  if (!level) return;
  for (const auto &[index, mine, theirs] : level->pairs) {
    TopLevelThen::Pair &pair = top.pairs.at(size_t(mine));
    pair.remote = theirs;
    pair.placed = index;
    pair.levelsBegin = run.plan.levels.size();
    const bool tooLargeBefore = std::exchange(run.plan.tooLarge, false);
    planChildren(run, Path{index}, *local.at(size_t(mine)), *remote.at(theirs));
    pair.levelsEnd = run.plan.levels.size();
    pair.tooLarge = run.plan.tooLarge;
    run.plan.tooLarge = run.plan.tooLarge || tooLargeBefore;
  }
}

bool sameBlock(const NodeSnapshot &a, const NodeSnapshot &b) {
  return &a == &b || (a.attributes == b.attributes && a.children == b.children && a.type == b.type);
}

// For each top-level block of `now`, the index of the same block in `then`, or -1 when it or
// anything inside it changed in between. A snapshot's block holds maps that are never changed in
// place and runs that a change below replaces, so the same objects are the same content. Matched
// from either end, and place by place when the count stayed the same (keys typed in a few blocks).
std::vector<int> sameBlocksSince(const std::vector<const NodeSnapshot *> &now,
                                 const std::vector<const NodeSnapshot *> &then) {
  const size_t n = now.size();
  const size_t m = then.size();
  std::vector<int> same(n, -1);
  size_t head = 0;
  while (head < n && head < m && sameBlock(*now[head], *then[head])) {
    same[head] = int(head);
    ++head;
  }
  size_t tail = 0;
  while (tail < n - head && tail < m - head && sameBlock(*now[n - 1 - tail], *then[m - 1 - tail])) {
    same[n - 1 - tail] = int(m - 1 - tail);
    ++tail;
  }
  if (n == m)
    for (size_t k = head; k < n - tail; ++k)
      if (sameBlock(*now[k], *then[k])) same[k] = int(k);
  return same;
}

// The same level's change for levels inside a top-level block that ends at `placed` (blocks
// typed meanwhile and kept before it move it).
void placeAt(LevelChange &level, int placed) {
  level.parent[0] = placed;
  for (Operation &update : level.updates) {
    Path path = update.path();
    path[0] = placed;
    update = update.copyWith(path);
  }
}

// The match planChildren makes against the editor as it is now (`now`: a snapshot of its root
// taken here), where the levels inside a top-level block that is the same as in `editorThen`, and
// paired with the same remote block, are taken from the plan made then instead of being matched
// again: after a key typed in a long note, that is all but a few blocks.
void planLiveTakingOverThen(MergeRun &run, const Node &root, const NodeSnapshot &now, const Node &remoteRoot) {
  PreparedRemoteDocument &prepared = run.prepared;
  TopLevelThen &top = prepared.topLevelThen;
  const std::vector<const Node *> local = childrenOf(root);
  const QList<NodePtr> remote = remoteRoot.children();
  if (local.empty() && remote.isEmpty()) return;
  const std::vector<int> same = sameBlocksSince(childrenOf(now), childrenOf(prepared.editorThen));
  std::vector<int> keysA(local.size());
  const int keyedBefore = run.matchedAsThen;
  for (size_t k = 0; k < local.size(); ++k)
    keysA[k] = same[k] >= 0 ? top.keysThen.at(size_t(same[k])) : run.matchKey(*local[k]);
  std::vector<char> dropped;
  const std::vector<int> keysB =
      remoteKeysKeepingDeletions(prepared, liveThenAtTop(prepared, local, &same), dropped);
  const std::optional<LevelMatch> level =
      matchLevel(run, Path{}, local, remote, keysA, keysB, run.matchedAsThen != keyedBefore, &dropped);
  if (!level) return;
  for (const auto &[index, mine, theirs] : level->pairs) {
    const int then = same.at(size_t(mine));
    if (then >= 0) {
      TopLevelThen::Pair &pair = top.pairs.at(size_t(then));
      if (pair.remote == theirs) {
        std::vector<LevelChange> &levels = prepared.planThen->levels;
        for (size_t k = pair.levelsBegin; k < pair.levelsEnd; ++k) {
          if (pair.placed != index) placeAt(levels[k], index);
          run.plan.levels.push_back(std::move(levels[k]));
        }
        run.plan.tooLarge = run.plan.tooLarge || pair.tooLarge;
        continue;
      }
    }
    planChildren(run, Path{index}, *local.at(size_t(mine)), *remote.at(theirs));
  }
}

// Applies the plan's levels in order, each as one transaction of remote origin. Answers whether
// anything was applied.
bool applyPlan(EditorState &state, const MergePlan &plan) {
  for (const LevelChange &level : plan.levels) {
    const NodePtr parent = state.document().root()->childAtPath(level.parent);
    Transaction transaction = state.transaction();
    transaction.origin = Transaction::remoteOrigin;
    for (const Operation &update : level.updates) transaction.add(update);
    for (int index : level.deletes) transaction.deleteNode(parent->childAtIndexOrNull(index));
    // Each index is the block's final place: once this level's deletions are done only the kept
    // blocks remain, in order, so the insertions go in, in order, without being moved over them.
    for (const auto &[index, block] : level.inserts)
      transaction.add(InsertOperation(level.parent.child(index), {block}), false);
    state.apply(std::move(transaction), ApplyOptions{false, false}, false, false);
  }
  return !plan.levels.empty();
}

// Whether `now` holds what `then` held, in the same objects: a change anywhere below the root
// makes the root take that run of its children's snapshots again.
bool unchangedSince(const NodeSnapshot &now, const NodeSnapshot &then) {
  return now.type == then.type && now.attributes == then.attributes && now.children == then.children;
}

// Whether a block or one inside it was typed into after the remote version arrived.
bool holdsTyped(const MergeRun &run, const Node &block) {
  if (run.typedMeanwhile(block)) return true;
  const QList<NodePtr> children = block.children();
  for (const NodePtr &child : children)
    if (holdsTyped(run, *child)) return true;
  return false;
}

// `typed`: copies of blocks to keep, by their index before the rebuild, in order.
void rebuildBlocksInPlace(EditorState &state, const Document &remote, const std::vector<std::pair<int, NodePtr>> &typed) {
  QList<NodePtr> fresh = remote.root()->children();
  for (const auto &[index, block] : typed) fresh.insert(std::min<qsizetype>(index, fresh.size()), block);
  if (fresh.isEmpty()) return;
  const QList<NodePtr> old = state.document().root()->children();
  Transaction transaction = state.transaction();
  transaction.origin = Transaction::remoteOrigin;
  // One insertion and one deletion: an operation per block makes every later one move over all
  // before it.
  transaction.insertNodes(Path{int(old.size())}, fresh, true);
  if (!old.isEmpty()) transaction.add(DeleteOperation(Path{0}, old));
  state.apply(std::move(transaction), ApplyOptions{false, false}, false, false);
}

// The match against the editor as it is now; blocks typed into since `editorThen` are kept.
// `now`: a snapshot of the editor's root taken here, when the plan made then can be drawn on.
bool mergeLive(EditorState &state, PreparedRemoteDocument &prepared, const NodeSnapshot *now) {
  const Document &document = prepared.document;
  MergeRun run{prepared, {}};
  if (now)
    planLiveTakingOverThen(run, *state.document().root(), *now, *document.root());
  else
    planChildren(run, Path{}, *state.document().root(), *document.root());
  bool changed = applyPlan(state, run.plan);
  if ((changed || run.plan.tooLarge) && !run.plan.keptTyped) {
    if (!treesEqual(run, *state.document().root(), *document.root())) {
      // The remote version does not hold what was typed since it arrived: those blocks stay,
      // where they were among the others.
      std::vector<std::pair<int, NodePtr>> typed;
      const QList<NodePtr> blocks = state.document().root()->children();
      for (qsizetype k = 0; k < blocks.size(); ++k)
        if (holdsTyped(run, *blocks.at(k))) typed.emplace_back(int(k), blocks.at(k)->copyWith());
      rebuildBlocksInPlace(state, document, typed);
      changed = true;
    }
  }
  return changed;
}

QString plainTextOf(const Node &block) {
  const std::optional<Delta> delta = block.delta();
  return delta ? delta->toPlainText() : QString();
}

// The caret's block after the merge, and its offset moved over the change of that block's text
// (`before`: the text it had), so that it stays after the same characters.
std::optional<Position> remapPosition(const EditorState &state, const Position &position, const NodePtr &remembered,
                                      const QString &before) {
  const Node &root = *state.document().root();
  NodePtr block = remembered && isAttached(*remembered, root) ? remembered : state.getNodeAtPath(position.path());
  if (!block) return std::nullopt;
  int offset = position.offset();
  if (const std::optional<TextSpanChange> change = findTextChange(before, plainTextOf(*block)))
    offset = offsetAfterChange(*change, offset);
  return Position(block->path(), std::clamp(offset, 0, textLength(*block)));
}

}  // namespace

std::string canonicalText(const Json &value) {
  std::string out;
  writeCanonical(out, value);
  return out;
}

QString _canonical(const Json &value) { return QString::fromStdString(canonicalText(value)); }

RememberedBlock RememberedBlock::of(NodePtr node) {
  QString text = node ? plainTextOf(*node) : QString();
  return RememberedBlock{std::move(node), std::move(text)};
}

std::string blockKey(const Node &block) {
  std::string out;
  writeBlockKey(out, block.type(), block.attributes());
  return out;
}

namespace {

std::optional<std::vector<std::pair<int, int>>> anchorsOfIds(const std::vector<int> &keysA, const std::vector<int> &keysB,
                                                             size_t maxCells) {
  const size_t n = keysA.size();
  const size_t m = keysB.size();
  std::vector<std::pair<int, int>> anchors;
  if (n == 0 || m == 0) return anchors;

  // A longest common subsequence can always take the common head and tail, so only the middle
  // needs the table; this keeps a small edit of a long note cheap.
  size_t head = 0;
  while (head < n && head < m && keysA[head] == keysB[head]) ++head;
  size_t tail = 0;
  while (tail < n - head && tail < m - head && keysA[n - 1 - tail] == keysB[m - 1 - tail]) ++tail;
  const size_t midN = n - head - tail;
  const size_t midM = m - head - tail;
  const bool tableFits = midN == 0 || midM == 0 || (midN + 1) <= maxCells / (midM + 1);

  std::vector<std::pair<int, int>> middle;
  if (midN > 0 && midM > 0) {
    const std::vector<int> a(keysA.begin() + ptrdiff_t(head), keysA.begin() + ptrdiff_t(head + midN));
    const std::vector<int> b(keysB.begin() + ptrdiff_t(head), keysB.begin() + ptrdiff_t(head + midM));
    if (tableFits) {
      middle = std::min(midN, midM) < 0xFFFF ? lcsWalk<uint16_t>(a, b) : lcsWalk<uint32_t>(a, b);
    } else {
      // Too long for the table: a middle that differs in few places still keeps its blocks, within
      // the same budget of work.
      std::optional<std::vector<std::pair<int, int>>> few = fewEditsWalk(a, b, maxCells / (midN + midM + 1));
      if (!few) return std::nullopt;
      middle = std::move(*few);
    }
  }
  for (size_t k = 0; k < head; ++k) anchors.emplace_back(int(k), int(k));
  for (const auto &[x, y] : middle) anchors.emplace_back(int(head) + x, int(head) + y);
  for (size_t k = 0; k < tail; ++k) anchors.emplace_back(int(n - tail + k), int(m - tail + k));
  return anchors;
}

}  // namespace

std::optional<std::vector<std::pair<int, int>>> _lcsAnchors(const std::vector<std::string> &keysA,
                                                            const std::vector<std::string> &keysB, size_t maxCells) {
  // Keys as small numbers, so that the walks compare integers.
  std::unordered_map<std::string, int> ids;
  auto idsOf = [&ids](const std::vector<std::string> &keys) {
    std::vector<int> out;
    out.reserve(keys.size());
    for (const std::string &key : keys) out.push_back(ids.emplace(key, int(ids.size())).first->second);
    return out;
  };
  return anchorsOfIds(idsOf(keysA), idsOf(keysB), maxCells);
}

std::optional<Json> _attrPatch(const Json &oldAttributes, const Json &newAttributes) {
  static const Json none = nullptr;
  auto lookup = [](const Json &map, const std::string &key) -> const Json & {
    if (!map.is_object()) return none;
    auto it = map.find(key);
    return it == map.end() ? none : *it;
  };
  Json patch = Json::object();
  if (newAttributes.is_object()) {
    for (auto it = newAttributes.begin(); it != newAttributes.end(); ++it) {
      const Json &o = lookup(oldAttributes, it.key());
      const Json &v = it.value();
      if (&o == &v) continue;
      const bool differs = (o.is_null() || v.is_null()) ? o != v : !canonicalEquals(o, v);
      if (differs) patch[it.key()] = v;
    }
  }
  if (oldAttributes.is_object()) {
    for (auto it = oldAttributes.begin(); it != oldAttributes.end(); ++it) {
      if (!newAttributes.is_object() || !newAttributes.contains(it.key())) patch[it.key()] = nullptr;
    }
  }
  if (patch.empty()) return std::nullopt;
  return patch;
}

std::optional<Selection> _remapSelection(const EditorState &state, const std::optional<Selection> &old,
                                         const RememberedBlock &startBlock, const RememberedBlock &endBlock) {
  if (!old) return std::nullopt;
  std::optional<Position> start = remapPosition(state, old->start(), startBlock.node, startBlock.text);
  std::optional<Position> end = remapPosition(state, old->end(), endBlock.node, endBlock.text);
  if (!start || !end) return std::nullopt;
  return Selection(*start, *end);
}

}  // namespace remote_document

std::shared_ptr<PreparedRemoteDocument> prepareRemoteDocument(const Json &remote, NodeSnapshot editorThen) {
  auto prepared = std::make_shared<PreparedRemoteDocument>(PreparedRemoteDocument{Document::fromJson(remote), {}, false, {}, {}, {}, {}});
  prepared->learnTree(*prepared->document.root());
  prepared->hasEditorThen = true;
  prepared->editorThen = std::move(editorThen);
  prepared->learnTree(prepared->editorThen);
  remote_document::MergeRun run{*prepared, {}};
  remote_document::planThen(run, prepared->editorThen, *prepared->document.root(), prepared->topLevelThen);
  prepared->planThen = std::move(run.plan);
  return prepared;
}

bool applyRemoteDocument(EditorState &state, const Json &remote) {
  PreparedRemoteDocument prepared{Document::fromJson(remote), {}, false, {}, {}, {}, {}};
  return applyPreparedRemoteDocument(state, prepared);
}

namespace {

// `takeOverThen`: the match made when the version arrived may be drawn on.
bool applyPrepared(EditorState &state, PreparedRemoteDocument &prepared, bool takeOverThen) {
  using namespace remote_document;

  const std::optional<Selection> selection = state.selection();
  RememberedBlock startBlock;
  RememberedBlock endBlock;
  if (selection) {
    startBlock = RememberedBlock::of(state.getNodeAtPath(selection->start().path()));
    endBlock = RememberedBlock::of(state.getNodeAtPath(selection->end().path()));
  }

  const bool wasEditable = state.editable();
  if (!wasEditable) state.setEditable(true);
  struct RestoreEditable {
    EditorState &state;
    bool wasEditable;
    ~RestoreEditable() {
      if (!wasEditable) state.setEditable(false);
    }
  } restore{state, wasEditable};

  bool changed = false;
  if (!prepared.planThen || !takeOverThen) {
    changed = mergeLive(state, prepared, nullptr);
  } else {
    const NodeSnapshot now = state.document().root()->snapshot();
    if (!prepared.planThen->tooLarge && unchangedSince(now, prepared.editorThen)) {
      // Nothing typed since the version arrived: the match made then holds, and a complete match
      // ends equal to the remote document.
      changed = applyPlan(state, *prepared.planThen);
    } else {
      changed = mergeLive(state, prepared, &now);
    }
  }
  if (changed) {
    state.updateSelectionWithReason(_remapSelection(state, selection, startBlock, endBlock),
                                    SelectionUpdateReason::transaction);
  }
  return changed;
}

}  // namespace

bool applyPreparedRemoteDocument(EditorState &state, PreparedRemoteDocument &prepared) {
  return applyPrepared(state, prepared, true);
}

bool remote_document::_applyMatchedAfresh(EditorState &state, PreparedRemoteDocument &prepared) {
  return applyPrepared(state, prepared, false);
}
