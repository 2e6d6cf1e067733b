/*
 * Looks up attributes, gathers text and prints a debug form for nodes of the Markdown tree,
 * walking children by recursion.
 */
#include "engine/plugins/markdown/markdown_node.h"

#include <string>

// A linear search: with duplicate names the first wins. The pointer leads into the node's
// attribute storage.
const QString *MarkdownNode::attribute(QLatin1String name) const {
  for (const Attribute &attribute : attributes())
    if (attribute.first == name) return &attribute.second;
  return nullptr;
}

void MarkdownNode::appendTextContent(std::string &out) const {
  if (isText()) {
    out += _text;
    return;
  }
  for (const MarkdownNode &child : children()) child.appendTextContent(out);
}

QString MarkdownNode::textContent() const {
  // Bytes are gathered first and decoded once, at the end.
  std::string out;
  appendTextContent(out);
  return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

QString MarkdownNode::toString() const {
  if (isText()) return textValue();
  QString out = QLatin1Char('<') + tag();
  for (const Attribute &attribute : attributes())
    out += QLatin1Char(' ') + attribute.first + QLatin1String("=\"") + attribute.second + QLatin1Char('"');
  out += QLatin1Char('>');
  for (const MarkdownNode &child : children()) out += child.toString();
  out += QLatin1String("</") + tag() + QLatin1Char('>');
  return out;
}
