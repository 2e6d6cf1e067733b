/*
 * Turns a document's blocks into text by looking up a node parser for each. A parser is given the
 * encoder itself, so it can call back for child blocks and the recursion follows the tree.
 * Separators from the options apply to the top level only; nested blocks go through
 * convertSequence in both layouts.
 */
#include "engine/plugins/markdown/document_markdown_encoder.h"

#include "engine/core/document/document.h"
#include "engine/plugins/markdown/markdown_node_parsers.h"

namespace detail_document_markdown_encoder {

bool isListType(const QString &type) {
  return type == QLatin1String("bulleted_list") || type == QLatin1String("numbered_list") ||
         type == QLatin1String("todo_list");
}

QString withoutTrailingSpace(QString text) {
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  text.truncate(end);
  return text;
}

}  // namespace detail_document_markdown_encoder

QString markdownBlockSeparator(const QString &previousType, const QString &type) {
  namespace dme = detail_document_markdown_encoder;
  return dme::isListType(previousType) && dme::isListType(type) ? QStringLiteral("\n") : QStringLiteral("\n\n");
}

QString DocumentMarkdownEncoder::convert(const Document &document) const {
  if (!_options.separateBlocks) return convertSequence(document.root()->children());
  QString out;
  QString previousType;
  for (const NodePtr &node : document.root()->children()) {
    // Trailing space goes first, so that the separator alone sets the gap: "a\n" and "b\n" become
    // "a\n\nb\n".
    const QString text = detail_document_markdown_encoder::withoutTrailingSpace(convertNode(*node));
    // A block that writes nothing leaves previousType alone, so two list items around it still
    // count as neighbours.
    if (text.isEmpty()) continue;
    if (!out.isEmpty()) out += markdownBlockSeparator(previousType, node->type());
    out += text;
    previousType = node->type();
  }
  return out.isEmpty() ? out : out + QLatin1Char('\n');
}

QString DocumentMarkdownEncoder::convertNode(const Node &node) const {
  for (const NodeParser *parser : _parsers)
    if (parser->id() == node.type()) return parser->transform(node, *this);
  return {};
}

QString DocumentMarkdownEncoder::convertSequence(const QList<NodePtr> &nodes) const {
  QString out;
  // A table cell's blocks share one row: nothing may come between them.
  const bool inCell = !nodes.isEmpty() && nodes.constFirst()->parent() &&
                      nodes.constFirst()->parent()->type() == QLatin1String("table/cell");
  const Node *previous = nullptr;
  for (const NodePtr &node : nodes) {
    const QString markdown = convertNode(*node);
    if (markdown.isEmpty()) continue;
    // The comparison is with the last block that wrote something, which need not be the one just
    // before in the list.
    if (previous && !inCell && markdownBlocksJoin(*previous, *node)) out += QLatin1Char('\n');
    out += markdown;
    previous = node.get();
  }
  return out;
}

QString DocumentMarkdownEncoder::convertNodes(const QList<NodePtr> &nodes) const {
  const QString markdown = convertSequence(nodes);
  if (markdown.isEmpty()) return markdown;
  QString out;
  out.reserve(markdown.size() + markdown.size() / 16 + 1);
  qsizetype lineStart = 0;
  // Empty lines stay without a tab: "a\n\nb" becomes "\ta\n\n\tb". After a final line feed
  // lineStart equals the size, and that last pass adds nothing and ends the loop.
  while (lineStart <= markdown.size()) {
    qsizetype lineEnd = markdown.indexOf(QLatin1Char('\n'), lineStart);
    const bool last = lineEnd < 0;
    if (last) lineEnd = markdown.size();
    if (lineEnd > lineStart) {
      out += QLatin1Char('\t');
      out += QStringView(markdown).mid(lineStart, lineEnd - lineStart);
    }
    if (last) break;
    out += QLatin1Char('\n');
    lineStart = lineEnd + 1;
  }
  return out;
}
