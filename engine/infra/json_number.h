#pragma once
// Whole numbers from stored JSON. A note, a backup or a request is outside input: its numbers may
// be 1e300, -2^63 or 2^64 - 1 where a reader expects a heading level or a byte count, and a C++
// conversion of such a number to an integer type is undefined.
#include <cstdint>
#include <limits>
#include <optional>

#include "engine/infra/json.h"

// A JSON number as a whole number within [lowest, highest]: an integer as it is, a real truncated
// towards zero, either one clamped into the range (1e300 reads as `highest`). None for anything
// that is not a number (absent, text, true, null) and for NaN.
std::optional<int64_t> jsonWholeNumber(const Json &value, int64_t lowest = std::numeric_limits<int64_t>::min(),
                                       int64_t highest = std::numeric_limits<int64_t>::max());
// The same for a real read from JSON already.
std::optional<int64_t> wholeNumberOfReal(double value, int64_t lowest = std::numeric_limits<int64_t>::min(),
                                         int64_t highest = std::numeric_limits<int64_t>::max());
