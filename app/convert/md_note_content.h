#pragma once
// The note content map: {"document": root} for a rich note, {"markdown": text} for a Markdown
// note. These functions are the only code that builds or tells apart the two forms.
#include <QString>

#include "engine/infra/json.h"

// Whether content["markdown"] is a string (whatever else the map holds).
bool isMarkdownContent(const Json &content);
// content["markdown"] when it is a string, else "".
QString markdownOf(const Json &content);
// The rich form: a Markdown note decoded into a fresh document JSON; any other map as it is.
Json documentJsonOf(const Json &content);
// {"markdown": the document written as a Markdown note}.
Json contentFromDocument(const Json &documentJson);
// {"markdown": text}.
Json markdownContent(const QString &text);
// The search text of any note content (a Markdown note through its decoded document).
QString searchTextOf(const Json &content);
