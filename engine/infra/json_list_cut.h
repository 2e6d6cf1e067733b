#pragma once
// Where a long list sits in a JSON text and where it can be cut between its elements, so that the
// pieces can be read side by side on several threads.
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/infra/json.h"

struct JsonListCut {
  // Offsets of the list's '[' and ']' in the text.
  std::size_t open = 0;
  std::size_t close = 0;
  // Runs of whole elements of about equal length, in order, without the commas between runs;
  // empty for an empty list. Views into the text.
  std::vector<std::string_view> pieces;
};

// The list at `path` (the keys of nested maps from the outermost map) cut into at most `pieces`
// runs. None unless the text is plainly of that shape: the path's maps and the list are there, no
// key on the path is written twice in its map or with an escape, and every bracket and string is
// closed. Checks nothing more: whoever uses the cut still reads each piece with a full reader.
std::optional<JsonListCut> cutJsonList(std::string_view text, std::span<const std::string_view> path, int pieces);

// The first `elements` elements of the list at `path` (without the comma after them), found
// without reading the text past them: a long list's head can be read while the rest is not. None
// when the list has no more than that many elements or the text before is not of that shape (as
// for cutJsonList, though nothing after the head is checked).
std::optional<std::string_view> headOfJsonList(std::string_view text, std::span<const std::string_view> path,
                                               int elements);

// How many pieces a text of `size` bytes is best read in: 1 below a megabyte (read in a few
// milliseconds anyway), else up to 4, as the processor allows.
int jsonReadingPieces(std::size_t size);

// parseJson(text), with the list at `path` read in up to `pieces` runs side by side on the thread
// pool (the calling thread takes part). Whatever any run's reading refuses, the whole text's
// reading decides: the same value or the same failure as parseJson(text).
Json parseJsonInPieces(std::string_view text, std::span<const std::string_view> path, int pieces);
