#include <gtest/gtest.h>

#include "engine/infra/json.h"
#include "engine/infra/number_text.h"
#include "engine/infra/utc_time.h"
#include "tests/support/fake_clock.h"

TEST(NumberText, Shortest) {
  const std::pair<double, const char *> cases[] = {
      {14.0, "14"}, {0.1, "0.1"}, {-2.5, "-2.5"}, {1.0 / 3, "0.3333333333333333"}, {0.0, "0"}, {1e21, "1e+21"},
  };
  for (auto [v, want] : cases) EXPECT_EQ(formatShortest(v), QString::fromLatin1(want)) << v;
}

TEST(NumberText, FixedRoundsHalvesAwayFromZero) {
  struct Case { double v; int decimals; const char *want; };
  const Case cases[] = {
      {2.675, 2, "2.68"}, {1.005, 2, "1.01"}, {0.5, 0, "1"},   {-0.5, 0, "-1"},   {2.5, 0, "3"},
      {1.25, 1, "1.3"},   {-1.25, 1, "-1.3"}, {9.995, 2, "10.00"}, {0.0, 2, "0.00"}, {-0.001, 2, "0.00"},
      {123.0, 1, "123.0"}, {0.0004, 3, "0.000"}, {0.0005, 3, "0.001"}, {1e-7, 2, "0.00"},
  };
  for (const auto &c : cases) EXPECT_EQ(formatFixed(c.v, c.decimals), QString::fromLatin1(c.want)) << c.v;
}

TEST(UtcTime, ReadsAndWritesIso) {
  struct Case { const char *in; const char *iso; };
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
  EXPECT_EQ(UtcTime::fromMicros(1'500'001).toIsoMillis(), QStringLiteral("1970-01-01T00:00:01.500Z"));
}

TEST(Json, KeepsOrderAndIntegersApart) {
  const std::string text = R"({"b":14,"a":14.0,"c":[1,2.5]})";
  EXPECT_EQ(Json::parse(text).dump(), text);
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
  a->start(50);  // restart pushes the seal back, like a debounce
  clock.advance(60);
  EXPECT_EQ(fired, (std::vector<std::string>{"b@20", "b@40", "b@60", "b@80", "a@95", "b@100"}));
}

TEST(FakeClock, SingleShotDiesWithItsContext) {
  FakeClock clock;
  int calls = 0;
  {
    QObject context;
    clock.singleShot(10, &context, [&] { ++calls; });
  }
  QObject alive;
  clock.singleShot(10, &alive, [&] { ++calls; });
  clock.advance(10);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(clock.activeTimers(), 0);
}
