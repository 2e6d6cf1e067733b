#pragma once
// ENML note bodies as a small element tree (lower-case names, attributes, text), read by the
// lenient HTML parser. Self-closing custom elements are made open/close pairs first, and nesting
// deeper than a fixed depth is kept as its plain text (lists as one flat list of their items).
#include <QString>
#include <vector>

#include "engine/plugins/html/html_node.h"

// Elements nested deeper than this become their text (a list: its items side by side), so crafted
// bodies cannot exhaust the stack.
inline constexpr int kMaxEnmlDepth = 64;
// Tags nested deeper than this are dropped before parsing (their text stays): the parser's time
// grows with the depth of every tag.
inline constexpr int kMaxEnmlParseDepth = 256;

// "<en-media … />" and every other self-closed element that HTML does not know as void becomes
// "<en-media …></en-media>": the HTML parser would otherwise open it and swallow what follows.
QString expandSelfClosingElements(const QString &markup);

// The top-level nodes of the markup's body, comments left out.
std::vector<HtmlNode> parseEnmlFragment(const QString &markup);

// Every text beneath the node, in document order.
QString enmlTextContent(const HtmlNode &node);
// The attribute's value, or none.
const QString *enmlAttribute(const HtmlNode &node, const char *name);
