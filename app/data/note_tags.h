#pragma once
// Tags in their one stored form: trimmed, lower case, without leading "#".
#include <QString>
#include <QStringList>

QString normalizeTag(const QString &text);
// Normalised, empties dropped, each kept once in first-seen order.
QStringList normalizeTags(const QStringList &texts);
// The known tags (in their order) that start with the normalised typed text; none for an empty one.
QStringList tagsMatchingPrefix(const QString &typed, const QStringList &known);
