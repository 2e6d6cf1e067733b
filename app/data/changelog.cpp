/*
 * Reads the changelog JSON into the versions that matter to one platform, and picks an item's text
 * by language. parseChangelog walks the versions and their items through small checked readers,
 * which throw ChangelogError naming the part that is wrong, and filters by platform as it goes.
 */
#include "app/data/changelog.h"

#include "engine/infra/json.h"

namespace detail_changelog {

// The returned reference points into `object`, so it is usable only while the parsed root lives.
const Json &member(const Json &object, const char *key) {
  if (!object.is_object() || !object.contains(key)) throw ChangelogError(std::string("missing ") + key);
  return object.at(key);
}

QString string(const Json &value, const char *what) {
  if (!value.is_string()) throw ChangelogError(std::string(what) + " is not a text");
  return QString::fromStdString(value.get<std::string>());
}

const Json &array(const Json &value, const char *what) {
  if (!value.is_array()) throw ChangelogError(std::string(what) + " is not a list");
  return value;
}

// A calendar date, optionally with a time; a zone designator makes it a UTC time.
QDateTime date(const QString &text) {
  QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!parsed.isValid()) {
    // A text that reads only as a day becomes midnight in local time.
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (!day.isValid()) throw ChangelogError("date is not ISO-8601");
    return QDateTime(day, QTime(0, 0));
  }
  // Without a zone the written fields stay as local time. With an offset they move to UTC:
  // 2026-01-05T01:00+02:00 becomes 2026-01-04 23:00.
  return parsed.timeSpec() == Qt::LocalTime ? parsed : parsed.toUTC();
}

ChangelogItem item(const Json &json) {
  ChangelogItem out;
  const Json &text = member(json, "text");
  if (!text.is_object()) throw ChangelogError("text is not an object");
  for (auto it = text.begin(); it != text.end(); ++it)
    out.text.insert(QString::fromStdString(it.key()), string(it.value(), "a text value"));
  // Absent or null leaves the set unset, which matches every platform; an empty list gives an
  // empty set, which matches none.
  if (json.contains("platforms") && !json.at("platforms").is_null()) {
    QSet<QString> platforms;
    for (const Json &p : array(json.at("platforms"), "platforms")) platforms.insert(string(p, "a platform"));
    out.platforms = platforms;
  }
  return out;
}

}  // namespace detail_changelog

QList<ChangelogVersion> parseChangelog(const QByteArray &json, const QString &platform) {
  using namespace detail_changelog;
  // The last argument turns parse exceptions off, so broken JSON comes back as a discarded value.
  const Json root = Json::parse(json.constData(), json.constData() + json.size(), nullptr, false);
  if (root.is_discarded()) throw ChangelogError("not JSON");
  if (!root.is_object()) throw ChangelogError("root is not an object");
  QList<ChangelogVersion> versions;
  for (const Json &v : array(member(root, "versions"), "versions")) {
    QList<ChangelogItem> kept;
    for (const Json &i : array(member(v, "items"), "items")) {
      // The item is read before its platform is tested, so a malformed one fails the whole parse
      // even when it concerns another platform.
      ChangelogItem read = item(i);
      if (!read.platforms || read.platforms->contains(platform)) kept << std::move(read);
    }
    if (kept.isEmpty()) continue;
    versions << ChangelogVersion{string(member(v, "version"), "version"), date(string(member(v, "date"), "date")),
                                 std::move(kept)};
  }
  return versions;
}

QString changelogItemText(const ChangelogItem &item, const QString &language) {
  // A language that is present with an empty text counts as found and ends the search.
  for (const QString &code : {language, QStringLiteral("en"), QStringLiteral("nl")})
    if (auto it = item.text.constFind(code); it != item.text.cend()) return *it;
  return {};
}
