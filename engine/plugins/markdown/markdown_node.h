#pragma once
// One node of the parsed Markdown tree that the block parsers read: a text, or an element with an
// HTML tag name, string attributes in the order they were set, and child nodes. The tree is made
// by `parseMarkdownTree` and never changed by the parsers.
//
// A node is a small view: its text, attributes and children live in the `MarkdownTree` that made
// it (or, for a hand-made node, in storage its maker keeps alive), so that a long note is read
// without one allocation per node.
#include <QLatin1String>
#include <QString>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>

class MarkdownNode;
// A run of sibling nodes.
using MarkdownNodes = std::span<const MarkdownNode>;

class MarkdownNode {
 public:
  using Attribute = std::pair<QString, QString>;
  using Attributes = std::span<const Attribute>;

  MarkdownNode() = default;
  // A text node over UTF-8 that outlives the node.
  static MarkdownNode text(std::string_view utf8) {
    MarkdownNode node;
    node._text = utf8;
    return node;
  }
  // An element; the tag names static text, the attributes and children outlive the node.
  static MarkdownNode element(QLatin1String tag, Attributes attributes = {}, MarkdownNodes children = {}) {
    MarkdownNode node;
    node._tag = tag.data();
    node._tagSize = uint32_t(tag.size());
    node._attributes = attributes.data();
    node._attributeCount = uint32_t(attributes.size());
    node._children = children.data();
    node._childCount = uint32_t(children.size());
    return node;
  }

  bool isText() const { return !_tag; }
  bool isElement() const { return _tag; }
  bool is(QLatin1String tag) const {
    return _tag && qsizetype(_tagSize) == tag.size() && std::memcmp(_tag, tag.data(), _tagSize) == 0;
  }

  // Empty for a text node.
  QLatin1String tag() const { return QLatin1String(_tag, qsizetype(_tagSize)); }
  // The text of a text node; empty for an element.
  QString textValue() const { return QString::fromUtf8(_text.data(), qsizetype(_text.size())); }
  std::string_view utf8() const { return _text; }
  Attributes attributes() const { return {_attributes, _attributeCount}; }
  MarkdownNodes children() const { return {_children, _childCount}; }

  // The value of an attribute, or null when the element lacks it.
  const QString *attribute(QLatin1String name) const;

  // All text below this node, concatenated in order.
  QString textContent() const;
  // A compact debug form: the text, or "<tag attr=value>children</tag>".
  QString toString() const;

 private:
  void appendTextContent(std::string &out) const;

  const char *_tag = nullptr;
  uint32_t _tagSize = 0;
  uint32_t _attributeCount = 0;
  std::string_view _text;
  const Attribute *_attributes = nullptr;
  const MarkdownNode *_children = nullptr;
  uint32_t _childCount = 0;
};
