#pragma once
// Writes one block text as HTML nodes, one node per insert: plain text, a single element chosen by
// a lone mark, a link wrapping its other marks, or a span with the marks as inline style. A line
// feed in the text becomes a `br`.
#include <QString>
#include <vector>

#include "engine/core/document/attributes.h"
#include "engine/plugins/html/html_node.h"

class Delta;
class TextInsert;

class DeltaHTMLEncoder {
 public:
  std::vector<HtmlNode> convert(const Delta &delta) const;

  HtmlNode convertTextInsertToDomNode(const QString &text, const Attributes &attributes) const;
  HtmlNode convertSingleAttributeTextInsertToDomNode(const QString &text, const Attributes &attributes) const;
  HtmlNode convertMultipleAttributeTextInsertToDomNode(const QString &text, const Attributes &attributes) const;
  HtmlNode hrefEdgeCaseAttributes(const QString &text, const Attributes &attributes) const;
  // "font-weight: bold; text-decoration: underline; …" of the marks; empty when none is written.
  QString convertAttributesToCssStyle(const Attributes &attributes) const;
};

// The one shared, stateless instance.
const DeltaHTMLEncoder &deltaHTMLEncoder();
