#pragma once
// The links of an HTML page as a browser reads them: each <a> element's text and its href after the
// parser has decoded the attribute (entities included), in document order.
#include <QList>
#include <QPair>
#include <QString>
#include <gumbo.h>

namespace page_links_detail {
inline QString textBelow(const GumboNode *node) {
  if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE) return QString::fromUtf8(node->v.text.text);
  if (node->type != GUMBO_NODE_ELEMENT) return {};
  QString text;
  for (unsigned i = 0; i < node->v.element.children.length; ++i)
    text += textBelow(static_cast<const GumboNode *>(node->v.element.children.data[i]));
  return text;
}

inline void collect(const GumboNode *node, QList<QPair<QString, QString>> &links) {
  if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) return;
  const GumboVector &children = node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
  if (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_A) {
    const GumboAttribute *href = gumbo_get_attribute(&node->v.element.attributes, "href");
    links.append({textBelow(node), href ? QString::fromUtf8(href->value) : QString()});
  }
  for (unsigned i = 0; i < children.length; ++i) collect(static_cast<const GumboNode *>(children.data[i]), links);
}
}  // namespace page_links_detail

// (text, href) of every link of `html`.
inline QList<QPair<QString, QString>> pageLinks(const QString &html) {
  const QByteArray utf8 = html.toUtf8();
  GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size()));
  QList<QPair<QString, QString>> links;
  page_links_detail::collect(output->document, links);
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return links;
}
