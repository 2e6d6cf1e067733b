#pragma once
// The small HTML tree the encoder builds: elements (tag, attributes in insertion order, children)
// and text nodes, serialised by the HTML fragment serialisation rules.
#include <QString>
#include <utility>
#include <vector>

class HtmlNode {
 public:
  using Attribute = std::pair<QString, QString>;

  static HtmlNode text(QString text);
  static HtmlNode element(QString tag, std::vector<Attribute> attributes = {}, std::vector<HtmlNode> children = {});

  bool isText() const { return _tag.isEmpty(); }
  const QString &tag() const { return _tag; }
  const QString &textValue() const { return _text; }
  const std::vector<Attribute> &attributes() const { return _attributes; }
  const std::vector<HtmlNode> &children() const { return _children; }
  std::vector<HtmlNode> &children() { return _children; }

  // An element's outer HTML; a text node escaped as element content would be.
  QString outerHtml() const;
  void appendOuterHtml(QString &out) const;

 private:
  QString _tag;
  QString _text;
  std::vector<Attribute> _attributes;
  std::vector<HtmlNode> _children;
};

// Text as element content: "&", no-break space, "<" and ">" as entities.
QString escapeHtmlText(const QString &text);
// Text as a double-quoted attribute value: "&", no-break space and '"' as entities.
QString escapeHtmlAttribute(const QString &text);
