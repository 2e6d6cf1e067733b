/*
 * Checks formatBytes against byte counts at and around the unit boundaries.
 */
#include <gtest/gtest.h>

#include "app/data/format_bytes.h"

namespace format_bytes_test {

struct Case {
  int64_t bytes;
  const char *text;
};

TEST(FormatBytes, WritesEachUnitWithItsDecimals) {
  const int64_t gib = 1024LL * 1024 * 1024;
  // The unit is chosen before rounding: 1048575 is still below 1 MB, so it reads 1024 KB. GB is
  // the largest unit here.
  const Case cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {-5, "-5 B"},
      {1024, "1 KB"},
      {1536, "2 KB"},
      {1048575, "1024 KB"},
      {1048576, "1.0 MB"},
      {1572864, "1.5 MB"},
      {gib - 1, "1024.0 MB"},
      {gib, "1.00 GB"},
      {gib * 1024, "1024.00 GB"},
      {gib * 3 / 2, "1.50 GB"},
  };
  for (const Case &c : cases) EXPECT_EQ(formatBytes(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

}  // namespace format_bytes_test
