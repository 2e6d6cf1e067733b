#pragma once
// The inline side of ENML: the text of a block as a delta with the marks of the enclosing
// elements and their styles, CSS colours in the app's "0xAARRGGBB" form, font families and
// alignment. Pure functions over the parsed element tree.
#include <QString>
#include <optional>
#include <vector>

#include "app/import/enml_tree.h"
#include "engine/infra/json.h"

// The "style" attribute lower-cased with every blank removed; every style test runs on it.
QString enmlStyle(const HtmlNode &element);

std::optional<QString> cssColorToArgb(const QString &css);
std::optional<QString> enmlParseColor(const QString &style);
std::optional<QString> enmlParseBackgroundColor(const QString &style);
std::optional<QString> enmlMapFontFamily(const QString &style);

// Adds the element's own marks (by its name, then by its style) to `marks`.
void enmlApplyInlineAttrs(const HtmlNode &element, Json &marks);
// Appends the inserts of a run of nodes; lists and media are left out, a br is one blank.
void enmlWalkInlineNodes(const std::vector<const HtmlNode *> &nodes, const Json &marks, Json &delta);
// The delta of the element's content with the element's own marks.
Json enmlInlineDelta(const HtmlNode &element);
// Without white space at the start of the first insert and the end of the last.
Json enmlTrimEdgeWhitespace(Json delta);
// {"align": …} for a known text alignment in the style, else an empty map.
Json enmlAlignExtra(const HtmlNode &element);
