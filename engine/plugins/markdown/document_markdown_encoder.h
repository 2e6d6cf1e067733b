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

// How a whole document is laid out. The defaults write what the note format and the table cells
// need; a Markdown file for other readers separates its blocks and keeps its line breaks.
struct MarkdownWriteOptions {
  // Top-level blocks separated by a blank line (two list items in a row by one line feed), so
  // that readers do not join neighbouring paragraphs.
  bool separateBlocks = false;
  // Line feeds inside a paragraph written as hard breaks.
  bool hardLineBreaks = false;
};

// What stands between two top-level blocks written one after the other: one line feed between
// two list items (bulleted, numbered or to-do), a blank line otherwise.
QString markdownBlockSeparator(const QString &previousType, const QString &type);

class DocumentMarkdownEncoder {
 public:
  explicit DocumentMarkdownEncoder(NodeParsers parsers, MarkdownWriteOptions options = {})
      : _parsers(std::move(parsers)), _options(options) {}

  const MarkdownWriteOptions &options() const { return _options; }

  QString convert(const Document &document) const;
  // The blocks' Markdown with a tab before every non-empty line: how child blocks are written.
  QString convertNodes(const QList<NodePtr> &nodes) const;
  // The blocks' Markdown as a sequence of their own, without indentation.
  QString convertSequence(const QList<NodePtr> &nodes) const;

 private:
  // One block by the first parser of its type; empty when none.
  QString convertNode(const Node &node) const;

  NodeParsers _parsers;
  MarkdownWriteOptions _options;
};
