#pragma once
// The eleven standard block parsers of the Markdown decoder, in the order the decoder asks them.
// Each takes only elements of its tag and answers nothing for anything else.
#include "engine/plugins/markdown/custom_markdown_parser.h"

// `p`: one paragraph per run between hard breaks; declines a paragraph that is a lone image.
class MarkdownParagraphParserV2 : public CustomMarkdownParser {
 public:
  QList<NodePtr> transform(const MarkdownNode &node, const MarkdownParsers &parsers, MarkdownListType listType,
                           std::optional<int> startNumber) const override;
};

// `h1` … `h6`: a heading of that level.
class MarkdownHeadingParserV2 : public CustomMarkdownParser {
 public:
  QList<NodePtr> transform(const MarkdownNode &node, const MarkdownParsers &parsers, MarkdownListType listType,
                           std::optional<int> startNumber) const override;
};

// A task item: a to-do whose trailing nested list becomes its children.
class MarkdownTodoListParserV2 : public CustomMarkdownParser {
 public:
  QList<NodePtr> transform(const MarkdownNode &node, const MarkdownParsers &parsers, MarkdownListType listType,
                           std::optional<int> startNumber) const override;
};

// `ul`: its items, read as unordered.
class MarkdownUnorderedListParserV2 : public CustomMarkdownParser {
 public:
  QList<NodePtr> transform(const MarkdownNode &node, const MarkdownParsers &parsers, MarkdownListType listType,
                           std::optional<int> startNumber) const override;
};

// `ol`: its items, read as ordered with the list's start number.
class MarkdownOrderedListParserV2 : public CustomMarkdownParser {
 public:
  QList<NodePtr> transform(const MarkdownNode &node, const MarkdownParsers &parsers, MarkdownListType listType,
                           std::optional<int> startNumber) const override;
};

// An `li` without attributes from an unordered list: a bulleted item.
class MarkdownUnorderedListItemParserV2 : public CustomMarkdownParser {
 public:
  QList<NodePtr> transform(const MarkdownNode &node, const MarkdownParsers &parsers, MarkdownListType listType,
                           std::optional<int> startNumber) const override;
};

// An `li` without attributes from an ordered list: a numbered item carrying the start number.
class MarkdownOrderedListItemParserV2 : public CustomMarkdownParser {
 public:
  QList<NodePtr> transform(const MarkdownNode &node, const MarkdownParsers &parsers, MarkdownListType listType,
                           std::optional<int> startNumber) const override;
};

// `blockquote`: one quote holding all its text.
class MarkdownBlockQuoteParserV2 : public CustomMarkdownParser {
 public:
  QList<NodePtr> transform(const MarkdownNode &node, const MarkdownParsers &parsers, MarkdownListType listType,
                           std::optional<int> startNumber) const override;
};

// `table` with a header and body rows: an engine table, one paragraph per cell.
class MarkdownTableListParserV2 : public CustomMarkdownParser {
 public:
  QList<NodePtr> transform(const MarkdownNode &node, const MarkdownParsers &parsers, MarkdownListType listType,
                           std::optional<int> startNumber) const override;
};

// `hr`: a divider.
class MarkdownDividerParserV2 : public CustomMarkdownParser {
 public:
  QList<NodePtr> transform(const MarkdownNode &node, const MarkdownParsers &parsers, MarkdownListType listType,
                           std::optional<int> startNumber) const override;
};

// An element with "src", or one whose only child is such an `img`: an image block.
class MarkdownImageParserV2 : public CustomMarkdownParser {
 public:
  QList<NodePtr> transform(const MarkdownNode &node, const MarkdownParsers &parsers, MarkdownListType listType,
                           std::optional<int> startNumber) const override;
};

// An engine "table" block of the given columns, each entry the content block of one cell: the
// block TableNode::fromList makes.
NodePtr tableFromColumns(const QList<QList<NodePtr>> &columns);

// The eleven in the decoder's fixed order.
const MarkdownParsers &standardMarkdownParsers();
