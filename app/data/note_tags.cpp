/*
 * Brings tags to one form and looks up known tags by typed text in that form.
 */
#include "app/data/note_tags.h"

#include <QRegularExpression>
#include <QSet>

QString normalizeTag(const QString &text) {
  static const QRegularExpression hashes(QStringLiteral("^#+"));
  // The second trim takes the spaces that stood behind the hashes: " ## Work " becomes "## work",
  // then " work", then "work".
  return text.trimmed().toLower().remove(hashes).trimmed();
}

QStringList normalizeTags(const QStringList &texts) {
  QStringList out;
  QSet<QString> seen;
  for (const QString &t : texts) {
    const QString tag = normalizeTag(t);
    if (tag.isEmpty() || seen.contains(tag)) continue;
    seen.insert(tag);
    out << tag;
  }
  return out;
}

QStringList tagsMatchingPrefix(const QString &typed, const QStringList &known) {
  const QString prefix = normalizeTag(typed);
  if (prefix.isEmpty()) return {};
  QStringList out;
  // The known tags are compared as they come, so they must already be normalised to be found.
  for (const QString &tag : known)
    if (tag.startsWith(prefix)) out << tag;
  return out;
}
