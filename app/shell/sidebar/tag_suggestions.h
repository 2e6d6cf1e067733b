#pragma once
// The tags of a note: suggestions while one is typed, and the lists that adding or removing
// one gives. Tags are kept in their normalised form, in the order they were added.
#include <QString>
#include <QStringList>
#include <optional>

// The tags bar only trims and lowers what was typed (a leading "#" then finds nothing); the
// phone dialog normalises it. Both offer known tags containing it that the note lacks.
QStringList tagBarSuggestions(const QString &typed, const QStringList &knownSorted, const QStringList &noteTags);
QStringList tagDialogSuggestions(const QString &typed, const QStringList &knownSorted, const QStringList &noteTags);
// The note's new list after adding `typed`, or none when nothing changes (empty or present).
std::optional<QStringList> tagsWithAdded(const QStringList &noteTags, const QString &typed);
QStringList tagsWithout(const QStringList &noteTags, const QString &tag);
