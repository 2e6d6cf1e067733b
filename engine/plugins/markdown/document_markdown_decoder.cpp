#include "engine/plugins/markdown/document_markdown_decoder.h"

#include "engine/infra/tessel_editor_log.h"
#include "engine/plugins/markdown/markdown_image_prepass.h"
#include "engine/plugins/markdown/markdown_tree_parser.h"

Document DocumentMarkdownDecoder::convert(const QString &markdown) const {
  const std::vector<MarkdownNode> tree = parseMarkdownTree(formatMarkdownImages(markdown));
  QList<NodePtr> blocks;
  for (const MarkdownNode &node : tree) blocks.append(parseNode(node));
  Document document = Document::blank();
  if (!blocks.isEmpty()) document.insert({0}, blocks);
  return document;
}

QList<NodePtr> DocumentMarkdownDecoder::parseNode(const MarkdownNode &node) const {
  for (const CustomMarkdownParser *parser : _parsers) {
    QList<NodePtr> blocks = parser->transform(node, _parsers);
    if (!blocks.isEmpty()) return blocks;
  }
  const TesselEditorLogChannel &log = TesselEditorLog::editor();
  if (log.debugEnabled())
    log.debug(QStringLiteral("empty result from node: ") + node.toString() + QStringLiteral(", text: ") +
              node.textContent());
  return {};
}
