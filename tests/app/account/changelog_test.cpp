/*
 * Pins down how changelog JSON is parsed for one platform and how an item's text is chosen for a
 * language. The first test flattens each parsed version to one line with shown(), or to "error"
 * when parseChangelog throws, so good and bad input share one table. The second skips parsing and
 * builds items directly to test the language fallback.
 */
#include <gtest/gtest.h>

#include "app/data/changelog.h"

namespace changelog_test {

struct Case {
  const char *name;
  const char *json;
  // "version:date:item texts in en joined by |" per version, or "error".
  std::vector<std::string> expected;
};

// A version line holds at least two colons, so it can't be mistaken for the "error" marker.
std::vector<std::string> shown(const QList<ChangelogVersion> &versions) {
  std::vector<std::string> out;
  for (const ChangelogVersion &v : versions) {
    QStringList texts;
    for (const ChangelogItem &i : v.items) texts << changelogItemText(i, QStringLiteral("en"));
    // ISODate ends a UTC time in Z and gives a local time no suffix, so the expected text also
    // shows which kind of time was parsed.
    const QString line = v.version + QLatin1Char(':') + v.date.toString(Qt::ISODate) + QLatin1Char(':') +
                         texts.join(QLatin1Char('|'));
    out.push_back(line.toStdString());
  }
  return out;
}

TEST(Changelog, keepsThisPlatformsItemsInFileOrderAndFailsOnAnyOtherShape) {
  // In the first case a missing or null platforms value means every platform, while an empty list
  // means none, leaving all, mac and null. In the zone case 23:30 at -02:00 becomes 01:30Z on the
  // next day, and version a still precedes the later b.
  const Case cases[] = {
      {"items for every platform, for macos and for others only",
       R"({"versions":[{"version":"2","date":"2025-03-05","items":[
            {"text":{"en":"all"}},{"text":{"en":"mac"},"platforms":["macos","ios"]},
            {"text":{"en":"win"},"platforms":["windows"]},{"text":{"en":"none"},"platforms":[]},
            {"text":{"en":"null"},"platforms":null}]}]})",
       {"2:2025-03-05T00:00:00:all|mac|null"}},
      {"a version with only other platforms is dropped unread, even without version and date",
       R"({"versions":[{"items":[{"text":{"en":"x"},"platforms":["android"]}]},
                       {"version":"1","date":"2024-01-02T10:30:00","items":[{"text":{"en":"y"}}]}]})",
       {"1:2024-01-02T10:30:00:y"}},
      {"file order, not date order; a zone designator gives a UTC time",
       R"({"versions":[{"version":"a","date":"2020-01-01T23:30:00-02:00","items":[{"text":{"en":"old"}}]},
                       {"version":"b","date":"2025-06-01","items":[{"text":{"en":"new"}}]}]})",
       {"a:2020-01-02T01:30:00Z:old", "b:2025-06-01T00:00:00:new"}},
      {"empty versions", R"({"versions":[]})", {}},
      {"an unparsable date", R"({"versions":[{"version":"1","date":"5 March","items":[{"text":{"en":"x"}}]}]})",
       {"error"}},
      {"a version number that is not a text",
       R"({"versions":[{"version":1,"date":"2025-01-01","items":[{"text":{"en":"x"}}]}]})", {"error"}},
      {"a text value that is not a text", R"({"versions":[{"version":"1","date":"2025-01-01","items":[{"text":{"en":3}}]}]})",
       {"error"}},
      {"platforms not a list", R"({"versions":[{"items":[{"text":{"en":"x"},"platforms":"macos"}]}]})", {"error"}},
      {"items missing", R"({"versions":[{"version":"1","date":"2025-01-01"}]})", {"error"}},
      {"root not an object", R"([])", {"error"}},
      {"versions missing", R"({})", {"error"}},
      {"malformed JSON", R"({"versions":[)", {"error"}},
  };
  for (const Case &c : cases) {
    std::vector<std::string> got;
    // Only ChangelogError counts as the expected failure; another exception type would escape and
    // fail the test.
    try {
      got = shown(parseChangelog(QByteArray(c.json), QStringLiteral("macos")));
    } catch (const ChangelogError &) {
      got = {"error"};
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(Changelog, itemTextFallsBackToEnglishThenDutchThenEmpty) {
  // Each row takes away the language that won the row before. The last has only German, which is
  // not used as a substitute, so the text is empty.
  const struct {
    QHash<QString, QString> text;
    const char *expected;
  } cases[] = {
      {{{"fr", "Nouveau"}, {"en", "New"}, {"nl", "Nieuw"}}, "Nouveau"},
      {{{"en", "New"}, {"nl", "Nieuw"}}, "New"},
      {{{"nl", "Nieuw"}}, "Nieuw"},
      {{{"de", "Neu"}}, ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(changelogItemText(ChangelogItem{c.text, std::nullopt}, QStringLiteral("fr")), QString::fromUtf8(c.expected));
}

}  // namespace changelog_test
