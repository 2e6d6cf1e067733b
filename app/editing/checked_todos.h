#pragma once
// Pure functions over a note's content map for the checked to-do commands: unchecking every
// to-do, removing the checked ones, and the copy that keeps only the checked to-dos under the
// headings they stood under.
#include <QDate>
#include <QString>
#include <QStringList>
#include <utility>

#include "engine/infra/json.h"

// (new content, number of to-dos unchecked); a content without a document map comes back as is.
std::pair<Json, int> withoutCheckmarks(const Json &content);
// (new content, number of checked to-dos removed); the children of a removed to-do take its place.
std::pair<Json, int> withoutCheckedTodos(const Json &content);
// The checked to-dos with the headings above them, as a document note.
Json checkedOnlyUnderHeadings(const Json &content);
// The same for any note; a Markdown note is converted to a document and back.
Json checkedOnlyContent(const Json &content);

// The title of the safety copy: "·" (one more for each day's copy that exists), a blank, the date
// as yyyyMMdd, a blank and the note's title.
QString checkedCopyTitle(const QString &noteTitle, const QDate &today, const QStringList &titlesInUse);
