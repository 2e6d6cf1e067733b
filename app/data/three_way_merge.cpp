#include "app/data/three_way_merge.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/data/apply_remote_document.h"
#include "app/data/text_change.h"

namespace detail_three_way_merge {

using Keys = std::vector<std::string>;

const Json *pageOf(const Json &content) {
  if (!content.is_object()) return nullptr;
  auto document = content.find("document");
  if (document == content.end() || !document->is_object()) return nullptr;
  return &*document;
}

Json childrenOf(const Json &page) {
  auto children = page.find("children");
  return children != page.end() && children->is_array() ? *children : Json::array();
}

// The page node without its blocks: its type and data, which a side may change too.
Json pageShell(const Json &page) {
  Json shell = page;
  shell.erase("children");
  return shell;
}

Keys keysOf(const Json &blocks) {
  Keys keys;
  keys.reserve(blocks.size());
  for (const Json &block : blocks) keys.push_back(remote_document::canonicalText(block));
  return keys;
}

// One change of a side: the base blocks [start, end) replaced by `blocks` (an insertion when the
// range is empty, a deletion when `blocks` is).
struct Hunk {
  int start = 0;
  int end = 0;
  Json blocks = Json::array();
  std::string key;
};

std::optional<std::vector<Hunk>> hunksOf(const Keys &base, const Keys &side, const Json &sideBlocks) {
  const auto anchors = remote_document::_lcsAnchors(base, side);
  if (!anchors) return std::nullopt;
  std::vector<Hunk> hunks;
  int b = 0, s = 0;
  auto close = [&](int toB, int toS) {
    if (toB > b || toS > s) {
      Hunk hunk{b, toB, Json::array(), {}};
      for (int k = s; k < toS; ++k) {
        hunk.blocks.push_back(sideBlocks[size_t(k)]);
        hunk.key += side[size_t(k)];
        hunk.key += '\n';
      }
      hunks.push_back(std::move(hunk));
    }
    b = toB + 1;
    s = toS + 1;
  };
  for (const auto &[ab, as] : *anchors) close(ab, as);
  close(int(base.size()), int(side.size()));
  return hunks;
}

bool isInsertion(const Hunk &h) { return h.start == h.end; }

// Whether the blocks of `part` stand together, in order, among those of `whole`.
bool holds(const Hunk &whole, const Hunk &part) {
  for (size_t at = whole.key.find(part.key); at != std::string::npos; at = whole.key.find(part.key, at + 1))
    if (at == 0 || whole.key[at - 1] == '\n') return true;
  return false;
}

// Whether two changes touch the same base blocks: ranges that overlap, or an insertion inside the
// other's range. Insertions at the same place, or at the edge of the other's range, do not.
bool overlap(const Hunk &a, const Hunk &b) {
  if (isInsertion(a) && isInsertion(b)) return false;
  if (isInsertion(a)) return b.start < a.start && a.start < b.end;
  if (isInsertion(b)) return a.start < b.start && b.start < a.end;
  return a.start < b.end && b.start < a.end;
}

// ---- One block changed on both sides ----------------------------------------------------------

// One character of a block's text with its inline attributes (the canonical text of the map, and
// the map itself to write back).
struct Unit {
  QChar c;
  std::string attrKey;
  const Json *attributes = nullptr;
};

// None when the text holds anything but plain inserts (an embed, a change delta).
std::optional<std::vector<Unit>> unitsOf(const Json &delta) {
  if (!delta.is_array()) return std::nullopt;
  std::vector<Unit> units;
  for (const Json &op : delta) {
    if (!op.is_object() || op.contains("retain") || op.contains("delete")) return std::nullopt;
    auto insert = op.find("insert");
    if (insert == op.end() || !insert->is_string()) return std::nullopt;
    auto attrs = op.find("attributes");
    const Json *attributes = attrs != op.end() && attrs->is_object() && !attrs->empty() ? &*attrs : nullptr;
    const std::string key = attributes ? remote_document::canonicalText(*attributes) : std::string();
    for (QChar c : fromStd(insert->get<std::string>())) units.push_back(Unit{c, key, attributes});
  }
  return units;
}

bool sameUnit(const Unit &a, const Unit &b) { return a.c == b.c && a.attrKey == b.attrKey; }

// One side's change of a text: the base characters [start, end) replaced by `units`.
struct TextChange {
  int start = 0;
  int end = 0;
  std::vector<Unit> units;
  bool isInsertion() const { return start == end; }
};

std::optional<TextChange> textChange(const std::vector<Unit> &base, const std::vector<Unit> &side) {
  const std::optional<TextSpanChange> span = findTextChange(
      int(base.size()), int(side.size()), [&](int i, int j) { return sameUnit(base[size_t(i)], side[size_t(j)]); },
      [&](int i) { return base[size_t(i)].c; });
  if (!span) return std::nullopt;
  TextChange change{span->start, span->end, {}};
  change.units.assign(side.begin() + span->start, side.begin() + span->start + span->inserted);
  return change;
}

bool sameChange(const TextChange &a, const TextChange &b) {
  return a.start == b.start && a.end == b.end &&
         std::equal(a.units.begin(), a.units.end(), b.units.begin(), b.units.end(), sameUnit);
}

Json deltaOf(const std::vector<Unit> &units) {
  Json delta = Json::array();
  size_t k = 0;
  while (k < units.size()) {
    QString text;
    const Unit &first = units[k];
    while (k < units.size() && units[k].attrKey == first.attrKey) text += units[k++].c;
    Json op = Json::object();
    op["insert"] = toStd(text);
    if (first.attributes) op["attributes"] = *first.attributes;
    delta.push_back(std::move(op));
  }
  return delta;
}

// Both sides' changes of one text when they touch different characters: two insertions at one
// place are both kept, the other device's first. None when they change the same characters.
std::optional<Json> mergeText(const Json &base, const Json &local, const Json &remote) {
  const auto baseUnits = unitsOf(base);
  const auto localUnits = unitsOf(local);
  const auto remoteUnits = unitsOf(remote);
  if (!baseUnits || !localUnits || !remoteUnits) return std::nullopt;
  const std::optional<TextChange> mine = textChange(*baseUnits, *localUnits);
  const std::optional<TextChange> theirs = textChange(*baseUnits, *remoteUnits);
  if (!mine) return remote;
  if (!theirs || sameChange(*mine, *theirs)) return local;
  const bool bothInsert = mine->isInsertion() && theirs->isInsertion();
  // Ranges that share characters, or an insertion inside the other's range.
  if (!bothInsert && mine->start < theirs->end && theirs->start < mine->end) return std::nullopt;
  const bool mineFirst =
      mine->start < theirs->start || (mine->start == theirs->start && !bothInsert && mine->isInsertion());
  const TextChange &first = mineFirst ? *mine : *theirs;
  const TextChange &second = mineFirst ? *theirs : *mine;
  std::vector<Unit> merged(baseUnits->begin(), baseUnits->begin() + first.start);
  merged.insert(merged.end(), first.units.begin(), first.units.end());
  merged.insert(merged.end(), baseUnits->begin() + first.end, baseUnits->begin() + second.start);
  merged.insert(merged.end(), second.units.begin(), second.units.end());
  merged.insert(merged.end(), baseUnits->begin() + second.end, baseUnits->end());
  return deltaOf(merged);
}

std::optional<Json> mergeBlocks(const Json &baseBlocks, const Json &localBlocks, const Json &remoteBlocks);

// A map's values merged key by key: a key changed on one side takes that side's value; a key
// changed on both sides differently is merged by `both`, or is a conflict (none).
std::optional<Json> mergeMaps(const Json &base, const Json &local, const Json &remote,
                              const std::function<std::optional<Json>(const std::string &key, const Json &b,
                                                                      const Json &l, const Json &r)> &both) {
  if (!base.is_object() || !local.is_object() || !remote.is_object()) return std::nullopt;
  std::vector<std::string> keys;
  for (const Json *side : {&remote, &local, &base})
    for (auto it = side->begin(); it != side->end(); ++it)
      if (std::find(keys.begin(), keys.end(), it.key()) == keys.end()) keys.push_back(it.key());
  const Json absent = Json(nullptr);
  Json merged = Json::object();
  for (const std::string &key : keys) {
    const bool inL = local.contains(key), inR = remote.contains(key), inB = base.contains(key);
    const Json &b = inB ? base.at(key) : absent;
    const Json &l = inL ? local.at(key) : absent;
    const Json &r = inR ? remote.at(key) : absent;
    const std::string lText = inL ? remote_document::canonicalText(l) : std::string();
    const std::string rText = inR ? remote_document::canonicalText(r) : std::string();
    const std::string bText = inB ? remote_document::canonicalText(b) : std::string();
    if (inL == inR && lText == rText) {
      if (inL) merged[key] = l;
    } else if (inL == inB && lText == bText) {
      if (inR) merged[key] = r;
    } else if (inR == inB && rText == bText) {
      if (inL) merged[key] = l;
    } else {
      if (!inL || !inR || !inB) return std::nullopt;
      std::optional<Json> value = both(key, b, l, r);
      if (!value) return std::nullopt;
      merged[key] = std::move(*value);
    }
  }
  return merged;
}

// A block that both sides changed: its text, its other data and its children merged when the
// two changes do not touch the same thing.
std::optional<Json> mergeBlock(const Json &base, const Json &local, const Json &remote) {
  return mergeMaps(base, local, remote,
                   [](const std::string &key, const Json &b, const Json &l, const Json &r) -> std::optional<Json> {
                     if (key == "children") return mergeBlocks(b, l, r);
                     if (key != "data") return std::nullopt;
                     return mergeMaps(b, l, r,
                                      [](const std::string &dataKey, const Json &bd, const Json &ld,
                                         const Json &rd) -> std::optional<Json> {
                                        if (dataKey != "delta") return std::nullopt;
                                        return mergeText(bd, ld, rd);
                                      });
                   });
}

// A change that replaces some blocks by as many others is one change per block: the other side
// may have changed a neighbour, or the same block's other part.
std::vector<Hunk> perBlock(std::vector<Hunk> hunks) {
  std::vector<Hunk> split;
  for (Hunk &hunk : hunks) {
    const int count = hunk.end - hunk.start;
    if (count < 2 || size_t(count) != hunk.blocks.size()) {
      split.push_back(std::move(hunk));
      continue;
    }
    for (int k = 0; k < count; ++k) {
      const Json &block = hunk.blocks[size_t(k)];
      split.push_back(Hunk{hunk.start + k, hunk.start + k + 1, Json::array({block}),
                           remote_document::canonicalText(block) + '\n'});
    }
  }
  return split;
}

}  // namespace detail_three_way_merge

namespace detail_three_way_merge {

std::optional<Json> mergeBlocks(const Json &baseBlocks, const Json &localBlocks, const Json &remoteBlocks) {
  if (!baseBlocks.is_array() || !localBlocks.is_array() || !remoteBlocks.is_array()) return std::nullopt;
  const Keys b = keysOf(baseBlocks);
  const auto localFound = hunksOf(b, keysOf(localBlocks), localBlocks);
  const auto remoteFound = hunksOf(b, keysOf(remoteBlocks), remoteBlocks);
  if (!localFound || !remoteFound) return std::nullopt;
  const std::vector<Hunk> localHunks = perBlock(*localFound);
  const std::vector<Hunk> remoteHunks = perBlock(*remoteFound);

  Json blocks = Json::array();
  int at = 0;  // the next base block not yet written
  auto emit = [&](const Hunk &hunk) {
    for (int k = at; k < hunk.start; ++k) blocks.push_back(baseBlocks[size_t(k)]);
    for (const Json &block : hunk.blocks) blocks.push_back(block);
    at = std::max(at, hunk.end);
  };
  size_t i = 0, j = 0;
  while (i < localHunks.size() || j < remoteHunks.size()) {
    if (i == localHunks.size()) {
      emit(remoteHunks[j++]);
      continue;
    }
    if (j == remoteHunks.size()) {
      emit(localHunks[i++]);
      continue;
    }
    const Hunk &mine = localHunks[i];
    const Hunk &theirs = remoteHunks[j];
    if (mine.start == theirs.start && mine.end == theirs.end && mine.key == theirs.key) {
      emit(mine);
      ++i, ++j;
    } else if (isInsertion(mine) && isInsertion(theirs) && mine.start == theirs.start) {
      // Both sides only added blocks at the same place: keep both, the other device's first,
      // unless one side's addition already holds the other's (it came back through the server).
      if (holds(theirs, mine)) {
        emit(theirs);
      } else if (holds(mine, theirs)) {
        emit(mine);
      } else {
        emit(theirs);
        emit(mine);
      }
      ++i, ++j;
    } else if (mine.start == theirs.start && mine.end == mine.start + 1 && theirs.end == mine.end &&
               mine.blocks.size() == 1 && theirs.blocks.size() == 1) {
      // The same block changed on both sides: kept when the two changes touch different parts.
      std::optional<Json> block = mergeBlock(baseBlocks[size_t(mine.start)], mine.blocks[0], theirs.blocks[0]);
      if (!block) return std::nullopt;
      emit(Hunk{mine.start, mine.end, Json::array({std::move(*block)}), {}});
      ++i, ++j;
    } else if (overlap(mine, theirs)) {
      return std::nullopt;
    } else if (mine.start < theirs.start || (mine.start == theirs.start && isInsertion(mine))) {
      emit(mine);
      ++i;
    } else {
      emit(theirs);
      ++j;
    }
  }
  for (int k = at; k < int(b.size()); ++k) blocks.push_back(baseBlocks[size_t(k)]);
  return blocks;
}

}  // namespace detail_three_way_merge

std::optional<Json> mergeThreeWay(const Json &base, const Json &local, const Json &remote) {
  using namespace detail_three_way_merge;
  const std::string baseText = remote_document::canonicalText(base);
  const std::string localText = remote_document::canonicalText(local);
  const std::string remoteText = remote_document::canonicalText(remote);
  if (localText == baseText || localText == remoteText) return remote;
  if (remoteText == baseText) return local;

  const Json *basePage = pageOf(base);
  const Json *localPage = pageOf(local);
  const Json *remotePage = pageOf(remote);
  if (!basePage || !localPage || !remotePage) return std::nullopt;

  // The page itself (its type and data): taken from the side that changed it.
  const Json baseShell = pageShell(*basePage);
  const Json localShell = pageShell(*localPage);
  const Json remoteShell = pageShell(*remotePage);
  const std::string baseShellText = remote_document::canonicalText(baseShell);
  const std::string localShellText = remote_document::canonicalText(localShell);
  const std::string remoteShellText = remote_document::canonicalText(remoteShell);
  Json merged = *remotePage;
  if (remoteShellText == baseShellText) {
    merged = *localPage;
  } else if (localShellText != baseShellText && localShellText != remoteShellText) {
    return std::nullopt;
  }

  std::optional<Json> blocks = mergeBlocks(childrenOf(*basePage), childrenOf(*localPage), childrenOf(*remotePage));
  if (!blocks) return std::nullopt;
  merged["children"] = std::move(*blocks);
  Json content = Json::object();
  content["document"] = merged;
  return content;
}
