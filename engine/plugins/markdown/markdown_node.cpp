#include "engine/plugins/markdown/markdown_node.h"

MarkdownNode MarkdownNode::text(const QString &text) { return utf8Text(text.toStdString()); }

MarkdownNode MarkdownNode::utf8Text(std::string text) {
  MarkdownNode node;
  node._text = std::move(text);
  return node;
}

MarkdownNode MarkdownNode::element(QString tag, std::vector<Attribute> attributes, std::vector<MarkdownNode> children) {
  MarkdownNode node;
  node._tag = std::move(tag);
  node._attributes = std::move(attributes);
  node._children = std::move(children);
  return node;
}

const QString *MarkdownNode::attribute(QLatin1String name) const {
  for (const Attribute &attribute : _attributes)
    if (attribute.first == name) return &attribute.second;
  return nullptr;
}

void MarkdownNode::setAttribute(const QString &name, const QString &value) {
  for (Attribute &attribute : _attributes) {
    if (attribute.first == name) {
      attribute.second = value;
      return;
    }
  }
  _attributes.emplace_back(name, value);
}

void MarkdownNode::appendTextContent(std::string &out) const {
  if (isText()) {
    out += _text;
    return;
  }
  for (const MarkdownNode &child : _children) child.appendTextContent(out);
}

QString MarkdownNode::textContent() const {
  std::string out;
  appendTextContent(out);
  return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

QString MarkdownNode::toString() const {
  if (isText()) return textValue();
  QString out = QLatin1Char('<') + _tag;
  for (const Attribute &attribute : _attributes)
    out += QLatin1Char(' ') + attribute.first + QLatin1String("=\"") + attribute.second + QLatin1Char('"');
  out += QLatin1Char('>');
  for (const MarkdownNode &child : _children) out += child.toString();
  out += QLatin1String("</") + _tag + QLatin1Char('>');
  return out;
}
