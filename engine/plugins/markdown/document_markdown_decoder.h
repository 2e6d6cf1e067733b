#pragma once
// Markdown text to a document: the image pre-pass, the parse into the element tree, then each
// top-level element handed to the block parsers in list order (the first non-empty answer wins).
#include <QString>

#include "engine/core/document/document.h"
#include "engine/plugins/markdown/custom_markdown_parser.h"

class DocumentMarkdownDecoder {
 public:
  explicit DocumentMarkdownDecoder(MarkdownParsers parsers) : _parsers(std::move(parsers)) {}

  // Never fails: elements that no parser takes are dropped (with a debug line).
  Document convert(const QString &markdown) const;

 private:
  QList<NodePtr> parseNode(const MarkdownNode &node) const;

  MarkdownParsers _parsers;
};
