#pragma once
// The ten standard node parsers of the Markdown encoder. "Followed" below means that the block has
// a next sibling; a block without a "delta" list writes an empty text.
#include "engine/plugins/markdown/document_markdown_encoder.h"

// "paragraph": text, a line feed unless inside a table, then children.
class TextNodeParser : public NodeParser {
 public:
  QString id() const override;
  QString transform(const Node &node, const DocumentMarkdownEncoder &encoder) const override;
};

// "bulleted_list": "* ", text, line feed, children.
class BulletedListNodeParser : public NodeParser {
 public:
  QString id() const override;
  QString transform(const Node &node, const DocumentMarkdownEncoder &encoder) const override;
};

// "numbered_list": the stored number ("1" when absent), ". ", text, line feed, children.
class NumberedListNodeParser : public NodeParser {
 public:
  QString id() const override;
  QString transform(const Node &node, const DocumentMarkdownEncoder &encoder) const override;
};

// "todo_list": "- [x]" or "- [ ]", a blank, text, line feed, children.
class TodoListNodeParser : public NodeParser {
 public:
  QString id() const override;
  QString transform(const Node &node, const DocumentMarkdownEncoder &encoder) const override;
};

// "quote": "> ", text, line feed, children (indented, not quoted).
class QuoteNodeParser : public NodeParser {
 public:
  QString id() const override;
  QString transform(const Node &node, const DocumentMarkdownEncoder &encoder) const override;
};

// "code": a backtick fence with the language, the text, the closing fence. Without a "delta" list
// the run fails with "Delta is null".
class CodeBlockNodeParser : public NodeParser {
 public:
  QString id() const override;
  QString transform(const Node &node, const DocumentMarkdownEncoder &encoder) const override;
};

// "heading": "#" per level, a blank, text; children are not written.
class HeadingNodeParser : public NodeParser {
 public:
  QString id() const override;
  QString transform(const Node &node, const DocumentMarkdownEncoder &encoder) const override;
};

// "image": "![](url)".
class ImageNodeParser : public NodeParser {
 public:
  QString id() const override;
  QString transform(const Node &node, const DocumentMarkdownEncoder &encoder) const override;
};

// "table": a pipe table whose first row is the header; a malformed table fails the run.
class TableNodeParser : public NodeParser {
 public:
  QString id() const override;
  QString transform(const Node &node, const DocumentMarkdownEncoder &encoder) const override;
};

// "divider": "---" and a line feed.
class DividerNodeParser : public NodeParser {
 public:
  QString id() const override;
  QString transform(const Node &node, const DocumentMarkdownEncoder &encoder) const override;
};

// The ten in the encoder's fixed order.
const NodeParsers &standardNodeParsers();

// Whether two sibling blocks, as the standard parsers write them line after line, read back as
// something else than the two blocks: a table takes the lines below it as rows, a quote takes the
// next quote, a text left open takes the next lines in (an item's or a quote's text the paragraph
// or table below it, an image the paragraph below it), and under a paragraph a "---" makes it a
// heading, an empty item or a numbered item not from 1 reads as more of its text. Such neighbours
// need a blank line between them. Two paragraphs are the exception the format keeps: they read
// back as one text with a line feed.
bool markdownBlocksJoin(const Node &previous, const Node &next);
