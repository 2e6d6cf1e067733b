/*
 * Pulls top-level elements from the reader one at a time, gathers the blocks each one gives and
 * builds the page once at the end.
 */
#include "engine/plugins/markdown/document_markdown_decoder.h"

#include "engine/editor/block_component/block_node_factories.h"
#include "engine/infra/tessel_editor_log.h"
#include "engine/plugins/markdown/markdown_image_prepass.h"
#include "engine/plugins/markdown/markdown_tree_parser.h"

Document DocumentMarkdownDecoder::convert(const QString &markdown) const {
  MarkdownTreeReader reader(formatMarkdownImages(markdown));
  QList<NodePtr> blocks;
  while (const MarkdownNode *node = reader.next()) blocks.append(parseNode(*node));
  // The same page as a blank document with the blocks inserted at its start, made in one step.
  return Document(pageNode(blocks));
}

QList<NodePtr> DocumentMarkdownDecoder::parseNode(const MarkdownNode &node) const {
  for (const CustomMarkdownParser *parser : _parsers) {
    // The whole list goes along, so that a parser for a container can run its children through the
    // same parsers.
    QList<NodePtr> blocks = parser->transform(node, _parsers);
    if (!blocks.isEmpty()) return blocks;
  }
  const TesselEditorLogChannel &log = TesselEditorLog::editor();
  // The element's text is built only when debug output is on.
  if (log.debugEnabled())
    log.debug(QStringLiteral("empty result from node: ") + node.toString() + QStringLiteral(", text: ") +
              node.textContent());
  return {};
}
