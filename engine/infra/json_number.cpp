/*
 * Reads JSON numbers into a caller's integer range, clamping before any conversion that could
 * overflow; reals go through wholeNumberOfReal.
 */
#include "engine/infra/json_number.h"

#include <algorithm>
#include <cmath>

std::optional<int64_t> wholeNumberOfReal(double value, int64_t lowest, int64_t highest) {
  const double d = std::trunc(value);
  if (std::isnan(d)) return std::nullopt;
  // Only a real within [-2^63, 2^63) converts to a 64-bit integer at all.
  constexpr double twoTo63 = 9223372036854775808.0;
  if (d >= twoTo63) return highest;
  if (d < -twoTo63) return lowest;
  return std::clamp(int64_t(d), lowest, highest);
}

std::optional<int64_t> jsonWholeNumber(const Json &value, int64_t lowest, int64_t highest) {
  // Unsigned comes first because is_number_integer also accepts it, and get<int64_t> would turn
  // 2^64 - 1 into -1.
  if (value.is_number_unsigned()) {
    const uint64_t n = value.get<uint64_t>();
    // A negative `highest` is tested first, since its cast to uint64_t would be huge.
    return highest < 0 || n > uint64_t(highest) ? highest : std::max(int64_t(n), lowest);
  }
  if (value.is_number_integer()) return std::clamp(value.get<int64_t>(), lowest, highest);
  if (value.is_number_float()) return wholeNumberOfReal(value.get<double>(), lowest, highest);
  return std::nullopt;
}
