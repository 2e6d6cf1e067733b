/*
 * Covers the small building blocks the engine shares: number and time formatting, JSON reading and
 * writing, and the fake clock that other tests depend on. Most tests are tables of inputs with the
 * exact text expected, and many also read the output back to show that nothing is lost. The JSON
 * tests centre on two cases: text that is not well-formed UTF-16, and nesting too deep to read.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/infra/json.h"
#include "engine/infra/json_nesting.h"
#include "engine/infra/number_text.h"
#include "engine/infra/utc_time.h"
#include "tests/support/fake_clock.h"

TEST(NumberText, Shortest) {
  const std::pair<double, const char *> cases[] = {
      {14.0, "14"}, {0.1, "0.1"}, {-2.5, "-2.5"}, {1.0 / 3, "0.3333333333333333"}, {0.0, "0"}, {1e21, "1e+21"},
  };
  // The text is the shortest that still reads back as the same double, so 14.0 loses its fraction
  // and 1/3 stops at sixteen digits.
  for (auto [v, want] : cases) EXPECT_EQ(formatShortest(v), QString::fromLatin1(want)) << v;
}

TEST(NumberText, FixedRoundsHalvesAwayFromZero) {
  struct Case { double v; int decimals; const char *want; };
  // A double cannot hold 2.675 exactly and stores a slightly smaller value, yet "2.68" is wanted:
  // rounding goes by the decimal digits a person would see. A negative number that rounds to zero
  // loses its sign, so -0.001 gives "0.00".
  const Case cases[] = {
      {2.675, 2, "2.68"}, {1.005, 2, "1.01"}, {0.5, 0, "1"},   {-0.5, 0, "-1"},   {2.5, 0, "3"},
      {1.25, 1, "1.3"},   {-1.25, 1, "-1.3"}, {9.995, 2, "10.00"}, {0.0, 2, "0.00"}, {-0.001, 2, "0.00"},
      {123.0, 1, "123.0"}, {0.0004, 3, "0.000"}, {0.0005, 3, "0.001"}, {1e-7, 2, "0.00"},
  };
  for (const auto &c : cases) EXPECT_EQ(formatFixed(c.v, c.decimals), QString::fromLatin1(c.want)) << c.v;
}

TEST(UtcTime, ReadsAndWritesIso) {
  struct Case { const char *in; const char *iso; };
  // Output is in UTC with three fraction digits, or six when the microseconds need them; digits
  // beyond the sixth are cut off. "12:20:30.5+02:00" becomes 10:20:30.500Z, and -0130 adds an hour
  // and a half. A time without a zone is read as UTC. The 1969 case lies one microsecond before
  // the epoch and so tests negative values.
  const Case cases[] = {
      {"2024-05-01T10:20:30Z", "2024-05-01T10:20:30.000Z"},
      {"2024-05-01T10:20:30.123456Z", "2024-05-01T10:20:30.123456Z"},
      {"2024-05-01T10:20:30.123+00:00", "2024-05-01T10:20:30.123Z"},
      {"2024-05-01T12:20:30.5+02:00", "2024-05-01T10:20:30.500Z"},
      {"2024-05-01 10:20:30.1234567", "2024-05-01T10:20:30.123456Z"},
      {"1969-12-31T23:59:59.999999Z", "1969-12-31T23:59:59.999999Z"},
      {"2024-02-29T00:00:00-0130", "2024-02-29T01:30:00.000Z"},
  };
  for (const auto &c : cases) {
    auto t = UtcTime::parseIso(QString::fromLatin1(c.in));
    ASSERT_TRUE(t.has_value()) << c.in;
    EXPECT_EQ(t->toIso(), QString::fromLatin1(c.iso)) << c.in;
    EXPECT_EQ(UtcTime::parseIso(t->toIsoMicros()), t) << c.in;
  }
  for (const char *bad : {"", "yesterday", "2024-13-01T00:00:00Z", "2024-05-01T10:20:30Zjunk"})
    EXPECT_FALSE(UtcTime::parseIso(QString::fromLatin1(bad)).has_value()) << bad;
  // 1,500,001 microseconds are 1.500001 seconds; the millisecond form drops the last one.
  EXPECT_EQ(UtcTime::fromMicros(1'500'001).toIsoMillis(), QStringLiteral("1970-01-01T00:00:01.500Z"));
}

TEST(Json, KeepsOrderAndIntegersApart) {
  const std::string text = R"({"b":14,"a":14.0,"c":[1,2.5]})";
  // "b" stays ahead of "a", and 14.0 does not collapse into 14.
  EXPECT_EQ(Json::parse(text).dump(), text);
}

TEST(Json, TextIsWhatTheLibraryWritesForWellFormedStrings) {
  const char *const strings[] = {"", "plain", "q\"b\\s/", "\b\f\n\r\t\x01\x1f\x7f", "\xc3\xa9\xe2\x82\xac",
                                 "\xf0\x9f\x98\x80", "\xef\xb7\x90"};
  for (const char *s : strings) {
    // Every string is used both as a key and as a value, next to numbers at the edges of their
    // types.
    const Json value = Json{{s, Json::array({s, 14, 14.0, -3, 0.1, 1e300, uint64_t(-1), true, false, nullptr})}};
    EXPECT_EQ(jsonText(value), value.dump()) << s;
    EXPECT_EQ(parseJson(jsonText(value)), value) << s;
  }
  // The byte 0xFF never occurs in UTF-8. It is refused with an exception rather than replaced.
  EXPECT_THROW(jsonText(Json("bad \xff byte")), Json::type_error);
}

// A lone surrogate half survives QString -> UTF-8 -> JSON text -> UTF-8 -> QString; the text holds
// it as an escape (what other clients write too), never as "?".
TEST(Json, LoneSurrogateHalvesTravelAsEscapes) {
  const char16_t high = 0xD83D, low = 0xDE00;
  struct Case { std::u16string units; const char *text; };
  // Only a half without its partner is escaped. In {high, high, low} the first unit stands alone
  // and becomes an escape, while the other two form a normal pair written as plain UTF-8. {low,
  // high} is the wrong order for a pair, so both are escaped.
  const Case cases[] = {
      {{u'a', high}, R"("a\ud83d")"},
      {{low, u'b'}, R"("\ude00b")"},
      {{low, high}, R"("\ude00\ud83d")"},
      {{high, high, low}, "\"\\ud83d\xf0\x9f\x98\x80\""},
      {{high, 0xFDD0, u'x'}, "\"\\ud83d\xef\xb7\x90x\""},
  };
  for (const auto &c : cases) {
    const QString s = QString::fromStdU16String(c.units);
    EXPECT_EQ(fromStd(toStd(s)), s) << c.text;
    EXPECT_EQ(jsonText(Json(toStd(s))), c.text);
    const Json read = parseJson(c.text);
    EXPECT_EQ(fromStd(read.get<std::string>()), s) << c.text;
    // Keys must survive in the same way as values, so the text is used as both.
    const Json keyed = parseJson("{" + std::string(c.text) + ":[" + c.text + "]}");
    EXPECT_EQ(fromStd(keyed.begin().key()), s) << c.text;
    EXPECT_EQ(jsonText(keyed), "{" + std::string(c.text) + ":[" + c.text + "]}");
  }
}

// Text nested deeper than the reader's bound is refused as a parse failure by both readers; up to
// the bound it reads, and brackets inside strings do not count.
TEST(Json, ReadingRefusesNestingBeyondTheBound) {
  const auto lists = [](int depth, const std::string &inside = {}) {
    return std::string(std::size_t(depth), '[') + inside + std::string(std::size_t(depth), ']');
  };
  // Counts the levels the reader opened, and what it refused.
  struct Depths : JsonSax {
    int depth = 0, deepest = 0;
    std::string refusal;
    // depth is raised before the comparison, so deepest includes the level just opened.
    bool open() { deepest = std::max(deepest, ++depth); return true; }
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t &) override { return true; }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    bool start_object(std::size_t) override { return open(); }
    bool key(string_t &) override { return true; }
    bool end_object() override { --depth; return true; }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { --depth; return true; }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e) override {
      // Keeps the message for the checks below; returning false stops the reading.
      refusal = e.what();
      return false;
    }
  };
  struct Case {
    const char *name;
    std::string text;
    int depth;  // 0: refused
  };
  // In the map case the outer map, the lists and the innermost {} add up to 1 + (bound - 2) + 1.
  // The last case holds an escaped quote and an escaped backslash: misreading either would put the
  // end of a string in the wrong place and count its brackets. Really open are the outer list and
  // the {}, so 2.
  const Case cases[] = {
      {"at the bound", lists(maxReadJsonNesting), maxReadJsonNesting},
      {"maps at the bound", "{\"a\":" + lists(maxReadJsonNesting - 2, "{}") + "}", maxReadJsonNesting},
      {"one level beyond", lists(maxReadJsonNesting + 1), 0},
      {"a hundred thousand levels", lists(100000), 0},
      {"unclosed, beyond the bound", std::string(100000, '{'), 0},
      {"brackets in strings", "[\"" + std::string(100000, '[') + "\\\"{\",\"\\\\\",{}]", 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Depths sax;
    parseJsonSax(c.text, sax);
    if (c.depth == 0) {
      EXPECT_THROW(parseJson(c.text), Json::parse_error);
      EXPECT_TRUE(parseJson(c.text, false).is_discarded());
      EXPECT_NE(sax.refusal.find("nested deeper than " + std::to_string(maxReadJsonNesting) + " levels"),
                std::string::npos)
          << sax.refusal;
      // Not one level was opened, so the depth is checked before the first event reaches the
      // receiver.
      EXPECT_EQ(sax.deepest, 0) << "refused before reading";
    } else {
      EXPECT_EQ(jsonText(parseJson(c.text)), c.text);
      EXPECT_EQ(sax.deepest, c.depth);
      EXPECT_EQ(sax.refusal, "");
    }
  }
}

TEST(Json, ReadingEscapesOfLoneHalves) {
  struct Case { const char *text; std::u16string want; };
  // In the last case a raw marker is followed by the letters d800. They must stay letters and not
  // turn into the lone half they spell.
  const Case cases[] = {
      {R"("\uD83D")", {0xD83D}},                       // other clients write upper case
      {R"("\ud83d\ude00")", {0xD83D, 0xDE00}},        // a pair stays a pair
      {R"("\\ud83d")", u"\\ud83d"},                  // an escaped backslash, not an escape
      {R"("\ufdd0\ud800")", {0xFDD0, 0xD800}},        // the reader's own marker, escaped ...
      {"\"\xef\xb7\x90" "d800\\udc00\"", {0xFDD0, u'd', u'8', u'0', u'0', 0xDC00}},  // ... and raw
  };
  for (const auto &c : cases) EXPECT_EQ(fromStd(parseJson(c.text).get<std::string>()), QString::fromStdU16String(c.want)) << c.text;
  // Handling lone halves must not hide ordinary syntax errors.
  EXPECT_THROW(parseJson(R"(["\ud83d" x])"), Json::parse_error);
  EXPECT_TRUE(parseJson(R"(["\ud83d")", false).is_discarded());
}

TEST(FakeClock, FiresTimersInTimeOrderWithoutSleeping) {
  FakeClock clock;
  std::vector<std::string> fired;
  auto a = clock.createTimer();
  auto b = clock.createTimer();
  QObject::connect(a.get(), &ClockTimer::timeout, [&] { fired.push_back("a@" + std::to_string(clock.monotonicMs())); });
  QObject::connect(b.get(), &ClockTimer::timeout, [&] { fired.push_back("b@" + std::to_string(clock.monotonicMs())); });
  a->start(50);
  b->setSingleShot(false);
  b->start(20);
  clock.advance(45);
  // a was due at 50 and is now due at 45 + 50 = 95, while b goes on every 20 ms. The clock ends at
  // 105, but each callback sees the time at which its own timer was due.
  a->start(50);  // restart pushes the seal back, like a debounce
  clock.advance(60);
  EXPECT_EQ(fired, (std::vector<std::string>{"b@20", "b@40", "b@60", "b@80", "a@95", "b@100"}));
}

TEST(FakeClock, SingleShotDiesWithItsContext) {
  FakeClock clock;
  int calls = 0;
  {
    // The context is destroyed before the clock moves, so its call is dropped and only the second
    // one counts.
    QObject context;
    clock.singleShot(10, &context, [&] { ++calls; });
  }
  QObject alive;
  clock.singleShot(10, &alive, [&] { ++calls; });
  clock.advance(10);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(clock.activeTimers(), 0);
}
