#include "engine/plugins/markdown/document_markdown_encoder.h"

#include "engine/core/document/document.h"

QString DocumentMarkdownEncoder::convert(const Document &document) const {
  return convertSequence(document.root()->children());
}

QString DocumentMarkdownEncoder::convertSequence(const QList<NodePtr> &nodes) const {
  QString out;
  for (const NodePtr &node : nodes) {
    for (const NodeParser *parser : _parsers) {
      if (parser->id() != node->type()) continue;
      out += parser->transform(*node, *this);
      break;
    }
  }
  return out;
}

QString DocumentMarkdownEncoder::convertNodes(const QList<NodePtr> &nodes) const {
  const QString markdown = convertSequence(nodes);
  if (markdown.isEmpty()) return markdown;
  QString out;
  out.reserve(markdown.size() + markdown.size() / 16 + 1);
  qsizetype lineStart = 0;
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
