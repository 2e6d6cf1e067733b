/*
 * Matches typed text against the known tags, keeping their order, and gives changed tag lists as
 * new lists, leaving those passed in as they were.
 */
#include "app/shell/sidebar/tag_suggestions.h"

#include "app/data/note_tags.h"

namespace detail_tag_suggestions {

QStringList containing(const QString &needle, const QStringList &known, const QStringList &noteTags) {
  QStringList out;
  // Every string contains the empty one, so without this an empty field would offer every known
  // tag the note lacks.
  if (needle.isEmpty()) return out;
  for (const QString &tag : known)
    if (tag.contains(needle) && !noteTags.contains(tag)) out.append(tag);
  return out;
}

}  // namespace detail_tag_suggestions

QStringList tagBarSuggestions(const QString &typed, const QStringList &knownSorted, const QStringList &noteTags) {
  return detail_tag_suggestions::containing(typed.trimmed().toLower(), knownSorted, noteTags);
}

QStringList tagDialogSuggestions(const QString &typed, const QStringList &knownSorted, const QStringList &noteTags) {
  return detail_tag_suggestions::containing(normalizeTag(typed), knownSorted, noteTags);
}

std::optional<QStringList> tagsWithAdded(const QStringList &noteTags, const QString &typed) {
  const QString tag = normalizeTag(typed);
  if (tag.isEmpty() || noteTags.contains(tag)) return std::nullopt;
  // The new tag goes last, which keeps the tags in the order they were added.
  return noteTags + QStringList{tag};
}

QStringList tagsWithout(const QStringList &noteTags, const QString &tag) {
  QStringList out;
  for (const QString &t : noteTags)
    if (t != tag) out.append(t);
  return out;
}
