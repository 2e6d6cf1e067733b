#include "engine/infra/json_list_cut.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cstring>

#include "engine/infra/json_nesting.h"

namespace {

// The offset just past the string whose opening quote is at `at`; npos when it never closes.
// `escaped` tells whether it holds a backslash.
std::size_t pastString(std::string_view text, std::size_t at, bool &escaped) {
  escaped = false;
  std::size_t i = at + 1;
  while (i < text.size()) {
    const char *from = text.data() + i;
    const char *quote = static_cast<const char *>(std::memchr(from, '"', text.size() - i));
    if (!quote) return std::string_view::npos;
    const char *slash = static_cast<const char *>(std::memchr(from, '\\', std::size_t(quote - from)));
    if (!slash) return std::size_t(quote - text.data()) + 1;
    escaped = true;
    i = std::size_t(slash - text.data()) + 2;
  }
  return std::string_view::npos;
}

// Where the list at `path` sits and the commas between its elements, read from the start of the
// text. With `elementsWanted`, the reading stops at the comma that ends that many elements
// (`close` stays 0 then); without, it reads the whole text and checks every bracket is closed.
struct ListScan {
  std::size_t open = 0;
  std::size_t close = 0;
  std::vector<std::size_t> commas;
};

std::optional<ListScan> scanJsonList(std::string_view text, std::span<const std::string_view> path,
                                     std::optional<std::size_t> elementsWanted) {
  if (path.empty()) return std::nullopt;
  const int steps = int(path.size());
  // Each open map or list; a map on the path knows which key of the path it holds (`level`).
  struct Open {
    char kind;
    int level;
    bool expectKey;
    bool keyFound;
  };
  std::vector<Open> open;
  // The level of the path's key whose value comes next; -1 when the next value is off the path.
  int pendingStep = -1;
  std::optional<ListScan> cut;
  std::size_t listDepth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '{': {
        int level = -1;
        if (open.empty()) level = 0;
        else if (pendingStep >= 0) level = pendingStep + 1;
        if (level >= steps) return std::nullopt;
        pendingStep = -1;
        open.push_back({'{', level, true, false});
        break;
      }
      case '[':
        if (pendingStep >= 0) {
          if (pendingStep + 1 != steps) return std::nullopt;
          cut.emplace();
          cut->open = i;
          listDepth = open.size() + 1;
        }
        pendingStep = -1;
        open.push_back({'[', -1, false, false});
        break;
      case '}':
      case ']':
        if (open.empty() || open.back().kind != (c == '}' ? '{' : '[')) return std::nullopt;
        if (open.back().level >= 0 && !open.back().keyFound) return std::nullopt;
        if (cut && cut->close == 0 && open.size() == listDepth) {
          // A list no longer than the head wanted has no head of its own.
          if (elementsWanted) return std::nullopt;
          cut->close = i;
        }
        pendingStep = -1;
        open.pop_back();
        break;
      case ',':
        if (!open.empty() && open.back().kind == '{') open.back().expectKey = true;
        if (cut && cut->close == 0 && open.size() == listDepth) {
          cut->commas.push_back(i);
          if (elementsWanted && cut->commas.size() == *elementsWanted) return cut;
        }
        pendingStep = -1;
        break;
      case ':':
      case ' ':
      case '\n':
      case '\r':
      case '\t':
        break;
      case '"': {
        bool escaped = false;
        const std::size_t end = pastString(text, i, escaped);
        if (end == std::string_view::npos) return std::nullopt;
        pendingStep = -1;
        if (!open.empty() && open.back().kind == '{' && open.back().expectKey) {
          Open &map = open.back();
          map.expectKey = false;
          if (map.level >= 0) {
            if (escaped) return std::nullopt;
            if (text.substr(i + 1, end - i - 2) == path[std::size_t(map.level)]) {
              if (map.keyFound) return std::nullopt;
              map.keyFound = true;
              pendingStep = map.level;
            }
          }
        }
        i = end - 1;
        break;
      }
      default:
        // Numbers and the words true, false and null.
        pendingStep = -1;
        break;
    }
  }
  if (elementsWanted || !open.empty() || !cut || cut->close == 0) return std::nullopt;
  return cut;
}

}  // namespace

std::optional<JsonListCut> cutJsonList(std::string_view text, std::span<const std::string_view> path, int pieces) {
  if (pieces < 1) return std::nullopt;
  const std::optional<ListScan> scan = scanJsonList(text, path, std::nullopt);
  if (!scan) return std::nullopt;
  const std::vector<std::size_t> &commas = scan->commas;
  std::optional<JsonListCut> cut = JsonListCut{scan->open, scan->close, {}};
  const std::size_t first = cut->open + 1;
  const std::size_t total = cut->close - first;
  if (text.substr(first, total).find_first_not_of(" \n\r\t") == std::string_view::npos) return cut;
  std::size_t start = first;
  for (int piece = 1; piece < pieces; ++piece) {
    const std::size_t target = first + total * std::size_t(piece) / std::size_t(pieces);
    auto comma = std::lower_bound(commas.begin(), commas.end(), std::max(target, start));
    if (comma == commas.end()) break;
    cut->pieces.push_back(text.substr(start, *comma - start));
    start = *comma + 1;
  }
  cut->pieces.push_back(text.substr(start, cut->close - start));
  return cut;
}

std::optional<std::string_view> headOfJsonList(std::string_view text, std::span<const std::string_view> path,
                                               int elements) {
  if (elements < 1) return std::nullopt;
  const std::optional<ListScan> scan = scanJsonList(text, path, std::size_t(elements));
  if (!scan) return std::nullopt;
  return text.substr(scan->open + 1, scan->commas.back() - scan->open - 1);
}

int jsonReadingPieces(std::size_t size) {
  if (size < (std::size_t(1) << 20)) return 1;
  return std::clamp(QThread::idealThreadCount(), 1, 4);
}

Json parseJsonInPieces(std::string_view text, std::span<const std::string_view> path, int pieces) {
  // A run sits a few levels higher alone than in the whole text: the whole text's nesting decides.
  if (pieces < 2 || jsonNestsDeeperThan(text, maxReadJsonNesting)) return parseJson(text);
  const std::optional<JsonListCut> cut = cutJsonList(text, path, pieces);
  if (!cut || cut->pieces.size() < 2) return parseJson(text);
  // Each run is read into its own place: a mapped result would be copied on its way out.
  struct Run {
    std::string_view piece;
    std::optional<Json> list;
  };
  std::vector<Run> runs;
  for (std::string_view piece : cut->pieces) runs.push_back({piece, std::nullopt});
  QtConcurrent::blockingMap(runs, [](Run &run) {
    std::string list = "[";
    list.reserve(run.piece.size() + 2);
    list.append(run.piece);
    list += ']';
    Json value = parseJson(list, false);
    if (!value.is_discarded()) run.list = std::move(value);
  });
  std::string outer(text.substr(0, cut->open + 1));
  outer.append(text.substr(cut->close));
  Json whole = parseJson(outer, false);
  if (whole.is_discarded()) return parseJson(text);
  Json *list = &whole;
  for (std::string_view key : path) list = &(*list)[std::string(key)];
  for (const Run &run : runs)
    if (!run.list) return parseJson(text);
  for (Run &run : runs)
    for (Json &element : *run.list) list->push_back(std::move(element));
  return whole;
}
