/*
 * Sorts tag names into inline and block ones by two fixed lists; a tag in neither, such as "br",
 * fails both tests.
 */
#include "engine/plugins/html/html_tags.h"

namespace detail_html_tags {
// The comparison is case-sensitive: "DIV" does not match "div".
bool oneOf(const QString &tag, std::initializer_list<const char *> names) {
  for (const char *name : names)
    if (tag == QLatin1String(name)) return true;
  return false;
}
}  // namespace detail_html_tags

bool HTMLTags::isFormattingElement(const QString &tag) {
  return detail_html_tags::oneOf(tag, {"a", "i", "em", "b", "u", "del", "strong", "span", "code", "s", "font", "mark"});
}

bool HTMLTags::isSpecialElement(const QString &tag) {
  return detail_html_tags::oneOf(tag, {"h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "div", "li", "table", "p",
                                       "blockquote", "input", "img", "section"});
}
