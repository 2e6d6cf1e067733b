/*
 * Checks how raw server samples, given as JSON, turn into the cards and rows of the health page.
 * Samples go through buildServerHealth, and the tests then look up cards by title and rows by
 * label in the resulting view to compare value, kind, fraction and warning. Much of the input is
 * incomplete or of the wrong type on purpose, since a gap in a sample must lead to a dash, a
 * default or an absent row. The last test calls the formatting functions for uptime, bytes and
 * numbers directly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/account/server_health_model.h"
#include "app/l10n/lookup_app_localizations.h"
#include "engine/l10n/locale_id.h"

namespace server_health_model_test {

// The texts live in a static, so the reference stays valid for the whole run.
const AppLocalizations &english() {
  static const auto t = lookupAppLocalizations(LocaleId(QStringLiteral("en")));
  return *t;
}

Json sample(const char *json) { return parseJson(json, false); }

// Returns a reference into the view, so the view must outlive it. A missing title records a
// failure and yields an empty card, which lets the remaining lookups of the test go on.
const HealthCard &card(const ServerHealthView &view, const QString &title) {
  for (const HealthCard &c : view.cards)
    if (c.title == title) return c;
  static const HealthCard none;
  ADD_FAILURE() << "no card " << title.toStdString();
  return none;
}

// The first row with the label wins. A missing one is reported with its card and replaced by an
// empty row, as in card.
const HealthRow &row(const HealthCard &card, const QString &label) {
  for (const HealthRow &r : card.rows)
    if (r.label == label) return r;
  static const HealthRow none;
  ADD_FAILURE() << "no row " << label.toStdString() << " in " << card.title.toStdString();
  return none;
}

QList<HealthRow::Kind> kinds(const HealthCard &card) {
  QList<HealthRow::Kind> out;
  for (const HealthRow &r : card.rows) out << r.kind;
  return out;
}

// One sample that mixes good values with awkward ones: numbers written as strings, a percentage
// above 100, a disk that is no object, missing fields and an empty backup.
const char *full = R"({
  "collected_at": "2026-03-14T09:30:00Z",
  "host": {"cpu_percent": 130, "cpu_cores": 4, "cpu_window_seconds": 90, "load1": 1, "load5": "2", "load15": 0.125,
           "uptime_seconds": 90061, "hostname": "box", "os": "Debian 12"},
  "memory": {"total": 10737418240, "used": 10200547328, "available": 536870912, "swap_total": 0},
  "disks": [{"mount": "/", "percent": 95, "used": 1024, "total": 2048}, "junk"],
  "docker": {"containers": [{"name": "b", "state": "running", "cpu_percent_host": 5, "mem_percent": 40},
                            {"name": "a", "state": "exited", "cpu_percent_host": 5},
                            {"name": "quiet", "state": "running"},
                            {"name": "web", "state": "running", "cpu_percent_host": 12.5, "cpu_percent": 150, "mem_percent": 40}]},
  "database": {"size_bytes": 1536, "connections": 3, "rest_pool": 5, "rest_pool_max": 10, "rest_pool_active": 9,
               "rest_pool_stuck": 1, "counts": {"users": 2, "notes": "7"},
               "largest_tables": [{"name": "t1", "bytes": 1}, {"name": "t2"}, {"name": "t3"}, {"name": "t4"},
                                  {"name": "t5"}, {"name": "t6"}, {"name": "t7"}, {"name": "t8"}, {"name": "t9"}, {"name": "t10"}]},
  "tls": [{"domain": "a.nl", "days_left": 13}, {"domain": "b.nl", "days_left": 14}, {"domain": "c.nl"}],
  "backup": {}
})";

TEST(ServerHealthModel, SingleSampleFillsEveryCardAndGapsBothTrendLines) {
  const AppLocalizations &t = english();
  // With a single sample there is one point per line, too few to draw, so both the processor and
  // the memory card show a gap in place of the trend.
  const ServerHealthView view = buildServerHealth({sample(full)}, t);
  ASSERT_TRUE(view.lastUpdated.has_value());
  EXPECT_TRUE(view.lastUpdated->startsWith(QStringLiteral("Last updated: ")));

  const HealthCard &cpu = card(view, t.srvCpu());
  EXPECT_EQ(kinds(cpu), (QList<HealthRow::Kind>{HealthRow::Kind::meter, HealthRow::Kind::keyValue, HealthRow::Kind::trendGap,
                                                 HealthRow::Kind::keyValue, HealthRow::Kind::keyValue, HealthRow::Kind::keyValue}));
  // Over 100 %: a full bar that keeps the primary colour.
  EXPECT_EQ(row(cpu, t.srvUsage()).value, QStringLiteral("130%"));
  EXPECT_EQ(row(cpu, t.srvUsage()).fraction, 1.0);
  EXPECT_FALSE(row(cpu, t.srvUsage()).warn);
  // 90 seconds are 1.5 minutes, rounded up to 2.
  EXPECT_EQ(row(cpu, QStringLiteral("Gemeten over")).value, QStringLiteral("2 minuten"));
  // The share comes from the second figure: a load of 2 on 4 cores is 50%, while the first figure
  // would give 25%. The string "2" counts as a number. 0.125 has an exact binary form, so 0.13
  // shows that halves round up; rounding to even would give 0.12.
  EXPECT_EQ(row(cpu, t.srvLoad()).value, QStringLiteral("1.00 · 2.00 · 0.13 · 50% van 4 kernen"));
  // 90061 seconds are one day, one hour and 61 seconds; once there are days the minutes are
  // dropped.
  EXPECT_EQ(row(cpu, t.srvUptime()).value, QStringLiteral("1d 1h"));

  const HealthCard &mem = card(view, t.srvMemory());
  EXPECT_TRUE(row(mem, t.srvUsed()).warn);  // 9.5 of 10 GB
  EXPECT_EQ(row(mem, t.srvUsed()).value, QStringLiteral("9.5 GB / 10.0 GB"));
  EXPECT_EQ(kinds(mem).count(HealthRow::Kind::trendGap), 1);
  EXPECT_FALSE(kinds(mem).contains(HealthRow::Kind::keyValue) && mem.rows.last().label == t.srvSwap());

  const HealthCard &disks = card(view, t.srvDisk());
  ASSERT_EQ(disks.rows.size(), 2);
  // The warning follows the percent field, 95 here, and not used over total, which would be 50%.
  EXPECT_TRUE(disks.rows[0].warn);
  EXPECT_EQ(disks.rows[1].value, QStringLiteral("0 B / 0 B"));  // not an object: an empty one

  QStringList order;
  QStringList figures;
  for (const HealthRow &r : card(view, t.srvContainers()).rows) {
    order << r.label;
    figures << r.value;
  }
  // Highest processor share first. a and b tie at 5 and come by name although b precedes a in the
  // input, and quiet, which has no figure, goes last.
  EXPECT_EQ(order, (QStringList{"web", "a", "b", "quiet"}));
  // 150% of one core reads as 1.5 cores. A container without a memory figure gets a dash in that
  // place, and one with neither figure shows nothing.
  EXPECT_EQ(figures[0], QStringLiteral("12.5% (1.5 kern) · 40%"));
  EXPECT_EQ(figures[1], QStringLiteral("5.0% · –"));
  EXPECT_EQ(figures[3], QString());

  const HealthCard &db = card(view, t.srvDatabase());
  EXPECT_EQ(row(db, t.srvConnections()).value, QStringLiteral("3 / –"));
  // 5 of 10 pool connections is fine, 9 active ones raise the warning, and a single stuck one is
  // enough for it.
  EXPECT_FALSE(row(db, t.srvRestPool()).warn);
  EXPECT_TRUE(row(db, t.srvRestPoolActive()).warn);
  EXPECT_TRUE(row(db, t.srvRestPoolStuck()).warn);
  EXPECT_EQ(row(db, t.adminColNotes()).value, QStringLiteral("7"));
  EXPECT_EQ(row(db, t.folders()).value, QStringLiteral("–"));
  // Ten tables are in the sample, and the list breaks off after the sixth.
  EXPECT_EQ(row(db, QStringLiteral("t6")).kind, HealthRow::Kind::keyValue);
  for (const HealthRow &r : db.rows) EXPECT_NE(r.label, QStringLiteral("t7"));

  const HealthCard &tls = card(view, t.srvTls());
  EXPECT_TRUE(row(tls, QStringLiteral("a.nl")).warn);
  // The warning limit lies between 13 and 14 days. A certificate without a figure reads 0 days yet
  // does not warn, so the text's default is not what decides the warning.
  EXPECT_FALSE(row(tls, QStringLiteral("b.nl")).warn);
  EXPECT_FALSE(row(tls, QStringLiteral("c.nl")).warn);
  EXPECT_EQ(row(tls, QStringLiteral("c.nl")).value, QStringLiteral("0 days"));
  for (const HealthCard &c : view.cards) EXPECT_NE(c.title, t.srvBackup());  // an empty backup object
  EXPECT_EQ(row(card(view, t.srvServerInfo()), QStringLiteral("Kernel")).value, QStringLiteral("–"));
}

TEST(ServerHealthModel, TrendLinesKeepSlotsOfSamplesWithoutTheValue) {
  const AppLocalizations &t = english();
  QList<Json> five;
  // Builds five samples of the form {"host": {"cpu_percent": 10}}, two of them with null.
  for (const char *cpu : {"10", "null", "30", "null", "50"})
    five << sample((std::string(R"({"host": {"cpu_percent": )") + cpu + "}}").c_str());
  // The row is copied because the view is a temporary that is gone after this statement. The trend
  // is the second row here, not the third as above, since no measuring window was sent and that
  // row falls away.
  const HealthRow line = card(buildServerHealth(five, t), t.srvCpu()).rows[1];
  ASSERT_EQ(line.kind, HealthRow::Kind::trend);
  ASSERT_EQ(line.values.size(), 5);
  EXPECT_EQ(line.values[0], 10);
  // A missing value keeps its slot as NaN, so the later points stay at their place in time. NaN
  // equals nothing, itself included, hence isnan.
  EXPECT_TRUE(std::isnan(line.values[1]));
  EXPECT_EQ(line.values[4], 50);

  const QList<Json> oneMissing{sample(R"({"host": {}})"), sample(R"({"host": {"cpu_percent": 5}})")};
  // Two samples but one value still make a gap: known values count, not samples. Two values are
  // enough for a line.
  EXPECT_EQ(card(buildServerHealth(oneMissing, t), t.srvCpu()).rows[1].kind, HealthRow::Kind::trendGap);
  const QList<Json> two{sample(R"({"host": {"cpu_percent": 5}})"), sample(R"({"host": {"cpu_percent": 6}})")};
  EXPECT_EQ(card(buildServerHealth(two, t), t.srvCpu()).rows[1].values, (QList<double>{5, 6}));
}

TEST(ServerHealthModel, MemoryThresholdAndOptionalCards) {
  const AppLocalizations &t = english();
  // 8.9 of 10 is 89%, below the limit that the 95% of the full sample exceeds. The empty docker
  // list and the absent disks keep their cards without rows, whereas an empty tls list removes its
  // card.
  const ServerHealthView view = buildServerHealth(
      {sample(R"({"memory": {"total": 10, "used": 8.9, "swap_total": 4, "swap_used": 1}, "docker": [], "tls": [],
                  "backup": {"last_at": "nonsense", "size_bytes": 2048}})")},
      t);
  EXPECT_FALSE(view.lastUpdated.has_value());
  const HealthCard &mem = card(view, t.srvMemory());
  EXPECT_FALSE(row(mem, t.srvUsed()).warn);
  EXPECT_EQ(row(mem, t.srvSwap()).value, QStringLiteral("1 B / 4 B"));
  EXPECT_TRUE(card(view, t.srvContainers()).rows.isEmpty());
  EXPECT_TRUE(card(view, t.srvDisk()).rows.isEmpty());
  // The card stays because the backup has a size; only the unreadable time becomes a dash.
  EXPECT_EQ(row(card(view, t.srvBackup()), t.srvLastBackup()).value, QStringLiteral("–"));
  for (const HealthCard &c : view.cards) EXPECT_NE(c.title, t.srvTls());
  // Without a host object the core count falls back to 1.
  EXPECT_EQ(row(card(view, t.srvCpu()), t.srvCores()).value, QStringLiteral("1"));
  for (const HealthRow &r : card(view, t.srvCpu()).rows) EXPECT_NE(r.label, QStringLiteral("Gemeten over"));
}

TEST(ServerHealthModel, UptimeWindowAndByteTexts) {
  const AppLocalizations &t = english();
  struct Uptime {
    std::optional<double> seconds;
    const char *text;
  };
  // 3700 seconds are one hour and 100 seconds, so 1h 1m: units are cut off, not rounded. Less than
  // a minute and no value both read 0m.
  for (const Uptime &c : {Uptime{90061, "1d 1h"}, Uptime{3700, "1h 1m"}, Uptime{59, "0m"}, Uptime{std::nullopt, "0m"},
                          Uptime{3700.9, "1h 1m"}})
    EXPECT_EQ(healthUptime(c.seconds, t), QString::fromLatin1(c.text));
  struct Window {
    const char *value;
    const char *text;  // empty: no row
  };
  for (const Window &c : {Window{"60", "60 seconden"}, Window{"90", "2 minuten"}, Window{"0", ""}, Window{"null", ""}}) {
    const ServerHealthView view =
        buildServerHealth({sample((std::string(R"({"host": {"cpu_window_seconds": )") + c.value + "}}").c_str())}, t);
    QString shown;
    // shown stays empty when the row is absent, which is what a window of zero or null must lead
    // to.
    for (const HealthRow &r : card(view, t.srvCpu()).rows)
      if (r.label == QLatin1String("Gemeten over")) shown = r.value;
    EXPECT_EQ(shown, QString::fromLatin1(c.text)) << c.value;
  }
  struct Bytes {
    std::optional<double> bytes;
    const char *text;
  };
  // 1048575 is one byte short of a megabyte. The unit is chosen before rounding, so it remains in
  // KB and reads 1024.0. Negative and absent sizes count as zero.
  for (const Bytes &c : {Bytes{0, "0 B"}, Bytes{-4, "0 B"}, Bytes{std::nullopt, "0 B"}, Bytes{512, "512 B"},
                         Bytes{1023, "1023 B"}, Bytes{1024, "1.0 KB"}, Bytes{1536, "1.5 KB"}, Bytes{1048575, "1024.0 KB"},
                         Bytes{3.0 * 1024 * 1024 * 1024, "3.0 GB"}})
    EXPECT_EQ(healthBytes(c.bytes), QString::fromLatin1(c.text));
  // A string of digits counts as a number, but a word or a boolean does not.
  EXPECT_EQ(healthNumber(Json("12.5")), 12.5);
  EXPECT_FALSE(healthNumber(Json("twelve")).has_value());
  EXPECT_FALSE(healthNumber(Json(true)).has_value());
}

}  // namespace server_health_model_test
