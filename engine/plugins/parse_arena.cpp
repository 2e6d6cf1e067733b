#include "engine/plugins/parse_arena.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>

namespace detail_parse_arena {

// Each allocation is preceded by its size, so that a reallocation knows how much to copy.
constexpr size_t kHeader = sizeof(std::max_align_t);
constexpr size_t kMaxChunk = size_t(1) << 22;

size_t &sizeOf(void *block) { return *reinterpret_cast<size_t *>(static_cast<char *>(block) - kHeader); }

}  // namespace detail_parse_arena

void *ParseArena::allocate(size_t size, bool zero) {
  namespace pa = detail_parse_arena;
  if (size > (size_t(1) << 40)) std::abort();  // as the parsers' own allocators do on exhaustion
  const size_t rounded = (size + pa::kHeader - 1) / pa::kHeader * pa::kHeader;
  const size_t needed = rounded + pa::kHeader;
  char *start;
  if (needed > _chunk / 4) {
    _blocks.push_back(Block(new std::max_align_t[needed / sizeof(std::max_align_t)]));
    start = reinterpret_cast<char *>(_blocks.back().get());
  } else {
    if (!_current || _used + needed > _chunk) {
      // Chunks grow with the document, so a small text costs little and a large one few chunks.
      if (_current && _chunk < pa::kMaxChunk) _chunk *= 2;
      _blocks.push_back(Block(new std::max_align_t[_chunk / sizeof(std::max_align_t)]));
      _current = reinterpret_cast<char *>(_blocks.back().get());
      _used = 0;
    }
    start = _current + _used;
    _used += needed;
  }
  void *out = start + pa::kHeader;
  pa::sizeOf(out) = size;
  if (zero) std::memset(out, 0, size);
  return out;
}

void *ParseArena::reallocate(void *old, size_t size) {
  void *out = allocate(size);
  if (old) std::memcpy(out, old, std::min(size, detail_parse_arena::sizeOf(old)));
  return out;
}
