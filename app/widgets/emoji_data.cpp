/*
 * Turns two kinds of Unicode data file into a catalogue: the emoji test list gives groups, entries
 * and skin tone variants, and the CLDR annotations give names and search words per language.
 * forLanguage reads and parses them on first use and keeps the result. The two are joined by
 * emojiAnnotationKey, so whatever stores or looks up an annotation must go through it. A file that
 * cannot be opened yields empty data, not an error.
 */
#include "app/widgets/emoji_data.h"

#include <QFile>
#include <QMap>
#include <QXmlStreamReader>
#include <memory>

namespace detail_emoji_data {

const QStringList &skinTones() {
  static const QStringList tones{QStringLiteral("\U0001F3FB"), QStringLiteral("\U0001F3FC"), QStringLiteral("\U0001F3FD"),
                                 QStringLiteral("\U0001F3FE"), QStringLiteral("\U0001F3FF")};
  return tones;
}

// "1F44B 1F3FB" gives two code points in one string. One unreadable field empties the whole
// result, and parseEmojiTest then skips the line.
QString fromCodePoints(const QString &field) {
  QString out;
  for (const QString &hex : field.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    bool ok = false;
    const char32_t cp = char32_t(hex.toUInt(&ok, 16));
    if (!ok) return {};
    out += QString::fromUcs4(&cp, 1);
  }
  return out;
}

QString readText(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

}  // namespace detail_emoji_data

QString emojiAnnotationKey(const QString &emoji) {
  QString key = emoji;
  // Drops the variation selector, so the forms of an emoji with and without it share one key.
  key.remove(QChar(0xFE0F));
  return key;
}

QList<EmojiGroup> parseEmojiTest(const QString &text) {
  using detail_emoji_data::skinTones;
  QList<EmojiGroup> groups;
  QHash<QString, QPair<int, int>> byBase;  // base emoji -> group index, entry index
  for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
    if (line.startsWith(u"# group:")) {
      const QString name = line.mid(8).trimmed().toString();
      groups << EmojiGroup{name, {}};
      continue;
    }
    // Lines ahead of the first group have nowhere to go; "# subgroup:" lines are dropped here as
    // comments.
    if (line.isEmpty() || line.startsWith(u'#') || groups.isEmpty()) continue;
    const qsizetype semi = line.indexOf(u';');
    const qsizetype hash = line.indexOf(u'#');
    if (semi < 0 || hash < semi) continue;
    if (line.mid(semi + 1, hash - semi - 1).trimmed() != u"fully-qualified") continue;
    const QString emoji = detail_emoji_data::fromCodePoints(line.left(semi).trimmed().toString());
    if (emoji.isEmpty()) continue;
    // "# 👋🏻 E1.0 waving hand: light skin tone": the name follows the version.
    const QStringView comment = line.mid(hash + 1).trimmed();
    // In the example the emoji takes 4 UTF-16 units, so " E" is found at 4, the blank after "1.0"
    // at 9, and the name starts at 10.
    const qsizetype version = comment.indexOf(u" E");
    const qsizetype nameStart = version < 0 ? -1 : comment.indexOf(u' ', version + 2);
    const QString name = nameStart < 0 ? QString() : comment.mid(nameStart + 1).toString();
    if (groups.last().name == QLatin1String("Component")) continue;
    QString base = emoji;
    bool toned = false;
    for (const QString &tone : skinTones()) toned = base.contains(tone) || toned;
    if (toned) {
      for (const QString &tone : skinTones()) base.remove(tone);
      const auto found = byBase.find(base);
      // Only single-tone forms become variants; mixed tones of couples stay out of the grid.
      if (found != byBase.end() && emoji.size() == base.size() + 2) {
        QStringList &variants = groups[found->first].entries[found->second].variants;
        if (variants.size() < 5) variants << emoji;
      }
      continue;
    }
    byBase.insert(emoji, {int(groups.size() - 1), int(groups.last().entries.size())});
    groups.last().entries << EmojiEntry{emoji, name, {}};
  }
  // Done after the loop, since `byBase` holds group indexes that a removal would shift.
  // "Component" goes here, as it received no entries.
  groups.removeIf([](const EmojiGroup &group) { return group.entries.isEmpty(); });
  return groups;
}

EmojiAnnotations parseCldrAnnotations(const QByteArray &xml) {
  EmojiAnnotations annotations;
  QXmlStreamReader reader(xml);
  while (!reader.atEnd()) {
    if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != QLatin1String("annotation")) continue;
    const QString cp = emojiAnnotationKey(reader.attributes().value(QLatin1String("cp")).toString());
    const bool tts = reader.attributes().value(QLatin1String("type")) == QLatin1String("tts");
    const QString text = reader.readElementText();
    // An emoji can have one element for its name and another for its keywords; both land in the
    // same entry, in either order.
    EmojiAnnotation &entry = annotations[cp];
    if (tts) {
      entry.name = text.trimmed();
    } else {
      for (const QString &word : text.split(QLatin1Char('|'), Qt::SkipEmptyParts)) entry.keywords << word.trimmed();
    }
  }
  return annotations;
}

QString emojiTestPath() { return QStringLiteral("/usr/share/unicode/emoji/emoji-test.txt"); }

QString cldrAnnotationsPath(const QString &language) {
  return QStringLiteral("/usr/share/unicode/cldr/common/annotations/%1.xml").arg(language);
}

EmojiCatalog::EmojiCatalog(QList<EmojiGroup> groups, QList<EmojiAnnotations> annotations)
    : _groups(std::move(groups)), _annotations(std::move(annotations)) {}

const EmojiCatalog &EmojiCatalog::forLanguage(const QString &language) {
  // Catalogues stay in the map, so the returned reference remains valid; an empty result from a
  // failed read is kept too and not tried again.
  static QMap<QString, std::shared_ptr<EmojiCatalog>> catalogs;
  static const QList<EmojiGroup> groups = parseEmojiTest(detail_emoji_data::readText(emojiTestPath()));
  std::shared_ptr<EmojiCatalog> &catalog = catalogs[language];
  if (!catalog) {
    auto annotationsOf = [](const QString &code) {
      QFile file(cldrAnnotationsPath(code));
      return file.open(QIODevice::ReadOnly) ? parseCldrAnnotations(file.readAll()) : EmojiAnnotations();
    };
    QList<EmojiAnnotations> annotations{annotationsOf(language)};
    // English comes second, so it fills in where the language itself has no name.
    if (language != QLatin1String("en")) annotations << annotationsOf(QStringLiteral("en"));
    catalog = std::make_shared<EmojiCatalog>(groups, std::move(annotations));
  }
  return *catalog;
}

QList<EmojiEntry> EmojiCatalog::search(const QString &query) const {
  const QString q = query.trimmed().toLower();
  QList<EmojiEntry> found;
  // An empty query would be contained in each name and match everything.
  if (q.isEmpty()) return found;
  for (const EmojiGroup &group : _groups) {
    for (const EmojiEntry &entry : group.entries) {
      bool match = entry.name.toLower().contains(q);
      const QString key = emojiAnnotationKey(entry.emoji);
      for (const EmojiAnnotations &language : _annotations) {
        if (match) break;
        const auto annotation = language.find(key);
        if (annotation == language.end()) continue;
        match = annotation->name.toLower().contains(q);
        for (const QString &keyword : annotation->keywords) match = match || keyword.toLower().contains(q);
      }
      if (match) found << entry;
    }
  }
  return found;
}

// The first annotation list with a non-empty name wins, and the name from the test list is the
// last resort.
QString EmojiCatalog::displayName(const EmojiEntry &entry) const {
  const QString key = emojiAnnotationKey(entry.emoji);
  for (const EmojiAnnotations &language : _annotations) {
    const auto annotation = language.find(key);
    if (annotation != language.end() && !annotation->name.isEmpty()) return annotation->name;
  }
  return entry.name;
}
