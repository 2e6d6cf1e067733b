// Linked into every benchmark program: the allocator is set as the app's entry point sets it,
// before main, so that what a benchmark measures is what the app does (frees of a long note's
// pieces on a worker sweep very differently under the C library's default setting).
#include "app/platform/allocator_tuning.h"

namespace {
const bool tuned = (tuneAllocatorForLargeNotes(), true);
}  // namespace
