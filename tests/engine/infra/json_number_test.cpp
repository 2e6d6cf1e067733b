#include <gtest/gtest.h>

#include "engine/infra/json_number.h"

namespace json_number_test_cases {

// Numbers a stored note may hold where a reader wants a small whole number: each is read into the
// range, and only numbers are read at all.
TEST(JsonWholeNumber, ReadsEveryNumberIntoItsRangeAndRefusesTheRest) {
  struct Case {
    const char *json;
    int64_t lowest;
    int64_t highest;
    std::optional<int64_t> read;
  };
  constexpr int64_t lo = std::numeric_limits<int64_t>::min(), hi = std::numeric_limits<int64_t>::max();
  const Case cases[] = {
      {"3", 1, 6, 3},
      {"2.9", 1, 6, 2},
      {"-2.9", -10, 10, -2},
      {"1e300", 1, 6, 6},
      {"-1e300", 1, 6, 1},
      {"9223372036854775808", 1, 6, 6},
      {"18446744073709551615", lo, hi, hi},
      {"-9223372036854775808", 1, 6, 1},
      {"-9223372036854775808", lo, hi, lo},
      {"9223372036854775807", lo, hi, hi},
      {"9.3e18", lo, hi, hi},
      {"-9.3e18", lo, hi, lo},
      {"1e300", lo, hi, hi},
      {"5", 10, 20, 10},
      {"7", -5, -1, -1},
      {"\"4\"", 1, 6, std::nullopt},
      {"true", 1, 6, std::nullopt},
      {"null", 1, 6, std::nullopt},
      {"[1]", 1, 6, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.json) + " in " + std::to_string(c.lowest) + " … " + std::to_string(c.highest));
    EXPECT_EQ(jsonWholeNumber(parseJson(c.json), c.lowest, c.highest), c.read);
  }
  EXPECT_EQ(wholeNumberOfReal(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
  EXPECT_EQ(wholeNumberOfReal(std::numeric_limits<double>::infinity(), 0, 400), 400);
}

}  // namespace json_number_test_cases
