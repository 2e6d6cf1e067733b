#pragma once
// One node of the parsed Markdown tree that the block parsers read: a text, or an element with an
// HTML tag name, string attributes in the order they were set, and child nodes. The tree is made
// by `parseMarkdownTree` and never changed by the parsers.
#include <QLatin1String>
#include <QString>
#include <utility>
#include <vector>

class MarkdownNode {
 public:
  using Attribute = std::pair<QString, QString>;

  static MarkdownNode text(QString text);
  static MarkdownNode element(QString tag, std::vector<Attribute> attributes = {},
                              std::vector<MarkdownNode> children = {});

  bool isText() const { return _tag.isEmpty(); }
  bool isElement() const { return !_tag.isEmpty(); }
  bool is(QLatin1String tag) const { return _tag == tag; }

  // Empty for a text node.
  const QString &tag() const { return _tag; }
  // The text of a text node; empty for an element.
  const QString &textValue() const { return _text; }
  QString &textValue() { return _text; }
  const std::vector<Attribute> &attributes() const { return _attributes; }
  const std::vector<MarkdownNode> &children() const { return _children; }
  std::vector<MarkdownNode> &children() { return _children; }

  // The value of an attribute, or null when the element lacks it.
  const QString *attribute(QLatin1String name) const;
  void setAttribute(const QString &name, const QString &value);

  // All text below this node, concatenated in order.
  QString textContent() const;
  // A compact debug form: the text, or "<tag attr=value>children</tag>".
  QString toString() const;

 private:
  void appendTextContent(QString &out) const;

  QString _tag;
  QString _text;
  std::vector<Attribute> _attributes;
  std::vector<MarkdownNode> _children;
};
