#pragma once
// One node of the parsed Markdown tree that the block parsers read: a text, or an element with an
// HTML tag name, string attributes in the order they were set, and child nodes. The tree is made
// by `parseMarkdownTree` and never changed by the parsers.
#include <QLatin1String>
#include <QString>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class MarkdownNode {
 public:
  using Attribute = std::pair<QString, QString>;

  static MarkdownNode text(const QString &text);
  // A text node from UTF-8, as the parser reads it; texts are kept in UTF-8 until a block's text
  // is written.
  static MarkdownNode utf8Text(std::string text);
  static MarkdownNode element(QString tag, std::vector<Attribute> attributes = {},
                              std::vector<MarkdownNode> children = {});

  bool isText() const { return _tag.isEmpty(); }
  bool isElement() const { return !_tag.isEmpty(); }
  bool is(QLatin1String tag) const { return _tag == tag; }

  // Empty for a text node.
  const QString &tag() const { return _tag; }
  // The text of a text node; empty for an element.
  QString textValue() const { return QString::fromUtf8(_text.data(), qsizetype(_text.size())); }
  const std::string &utf8() const { return _text; }
  void appendUtf8(std::string_view text) { _text += text; }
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
  void appendTextContent(std::string &out) const;

  QString _tag;
  std::string _text;
  std::vector<Attribute> _attributes;
  std::vector<MarkdownNode> _children;
};
