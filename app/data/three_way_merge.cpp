#include "app/data/three_way_merge.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/data/apply_remote_document.h"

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

  const Json baseBlocks = childrenOf(*basePage);
  const Json localBlocks = childrenOf(*localPage);
  const Json remoteBlocks = childrenOf(*remotePage);
  const Keys b = keysOf(baseBlocks);
  const auto localHunks = hunksOf(b, keysOf(localBlocks), localBlocks);
  const auto remoteHunks = hunksOf(b, keysOf(remoteBlocks), remoteBlocks);
  if (!localHunks || !remoteHunks) return std::nullopt;

  Json blocks = Json::array();
  int at = 0;  // the next base block not yet written
  auto emit = [&](const Hunk &hunk) {
    for (int k = at; k < hunk.start; ++k) blocks.push_back(baseBlocks[size_t(k)]);
    for (const Json &block : hunk.blocks) blocks.push_back(block);
    at = std::max(at, hunk.end);
  };
  size_t i = 0, j = 0;
  while (i < localHunks->size() || j < remoteHunks->size()) {
    if (i == localHunks->size()) {
      emit((*remoteHunks)[j++]);
      continue;
    }
    if (j == remoteHunks->size()) {
      emit((*localHunks)[i++]);
      continue;
    }
    const Hunk &mine = (*localHunks)[i];
    const Hunk &theirs = (*remoteHunks)[j];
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
  merged["children"] = blocks;
  Json content = Json::object();
  content["document"] = merged;
  return content;
}
