#pragma once
// The memory of one parse by a C parser (cmark-gfm, gumbo): taken from growing chunks and given
// back all at once when the arena goes. Nothing is freed one by one, which spares the parsers'
// own per-node teardown (recursive in gumbo) and most of their allocation cost.
#include <cstddef>
#include <memory>
#include <vector>

class ParseArena {
 public:
  ParseArena() = default;
  ParseArena(const ParseArena &) = delete;
  ParseArena &operator=(const ParseArena &) = delete;

  // Uninitialised memory, aligned for any type; with `zero`, cleared.
  void *allocate(size_t size, bool zero = false);
  // A block of `size` bytes holding the start of the old block (which stays in the arena).
  void *reallocate(void *old, size_t size);

 private:
  using Block = std::unique_ptr<std::max_align_t[]>;
  std::vector<Block> _blocks;
  char *_current = nullptr;
  size_t _chunk = size_t(1) << 14;
  size_t _used = 0;
};
