/*
 * Each call copies the caller's parser list, appends the standard one and hands the result to a
 * codec made for that call alone. Pasting takes the same decode path with the standard parsers
 * only.
 */
#include "engine/plugins/markdown/document_markdown.h"

#include "engine/plugins/markdown/markdown_block_parsers.h"
#include "engine/plugins/markdown/markdown_node_parsers.h"
#include "engine/plugins/markdown/tessel_editor_markdown_codec.h"

Document markdownToDocument(const QString &markdown, const MarkdownParsers &markdownParsers) {
  MarkdownParsers parsers = markdownParsers;
  const MarkdownParsers &standard = standardMarkdownParsers();
  parsers.insert(parsers.end(), standard.begin(), standard.end());
  return TesselEditorMarkdownCodec(std::move(parsers), {}).decode(markdown);
}

QString documentToMarkdown(const Document &document, const NodeParsers &customParsers, MarkdownWriteOptions options) {
  NodeParsers parsers = customParsers;
  const NodeParsers &standard = standardNodeParsers();
  // Order matters: the encoder stops at the first parser with a matching id, even when that parser
  // writes nothing.
  parsers.insert(parsers.end(), standard.begin(), standard.end());
  return TesselEditorMarkdownCodec({}, std::move(parsers), options).encode(document);
}

QList<NodePtr> markdownPasteBlocks(const QString &markdown) {
  const Document document = markdownToDocument(markdown);
  QList<NodePtr> blocks = document.root()->children();
  // The loop runs over a copy of the child list, so detaching a block does not disturb it.
  for (const NodePtr &block : blocks) block->unlink();
  return blocks;
}
