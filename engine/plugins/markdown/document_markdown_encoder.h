#pragma once
// A document to Markdown text: each top-level block is written by the first node parser whose id
// equals its type, and the results are concatenated; blocks without a parser write nothing.
// Encoding never changes the document.
#include <QList>
#include <QString>
#include <stdexcept>
#include <vector>

#include "engine/core/document/node.h"
#include "engine/plugins/markdown/node_parser.h"

class Document;

using NodeParsers = std::vector<const NodeParser *>;

// A block that cannot be written ("Delta is null" for a code block without text, a malformed
// table); the whole run fails with it.
class MarkdownEncodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DocumentMarkdownEncoder {
 public:
  explicit DocumentMarkdownEncoder(NodeParsers parsers) : _parsers(std::move(parsers)) {}

  QString convert(const Document &document) const;
  // The blocks' Markdown with a tab before every non-empty line: how child blocks are written.
  QString convertNodes(const QList<NodePtr> &nodes) const;
  // The blocks' Markdown as a sequence of their own, without indentation.
  QString convertSequence(const QList<NodePtr> &nodes) const;

 private:
  NodeParsers _parsers;
};
