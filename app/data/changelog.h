#pragma once
// The changelog shipped with the application ("assets/changelog.json"): versions, newest first,
// each with the items that concern one platform, every item's text per language.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <stdexcept>

struct ChangelogItem {
  QHash<QString, QString> text;          // language code -> text
  std::optional<QSet<QString>> platforms;  // none: every platform
};

struct ChangelogVersion {
  QString version;
  QDateTime date;  // its own fields as written; a time with a zone designator is in UTC
  QList<ChangelogItem> items;  // never empty
};

// A changelog text that breaks the format.
class ChangelogError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The versions with items for `platform`, in file order; a version without such items is left out
// unread. Throws ChangelogError for any other shape.
QList<ChangelogVersion> parseChangelog(const QByteArray &json, const QString &platform);

// The item's text in `language`, else in English, else in Dutch, else empty.
QString changelogItemText(const ChangelogItem &item, const QString &language);
