#pragma once
// Parses Markdown (CommonMark with the GitHub extensions: tables, task lists, strikethrough,
// extended autolinks, foot-notes) into the element tree that the block parsers read, with the
// two inline forms of this editor: "$formula$" and "<u>underline</u>".
//
// The tree follows these rules, whatever the parser underneath makes of the text:
// - a tight list item holds its inline content directly, a loose one holds `p` elements;
// - a task item is an `li` with class "task-list-item" whose first child is an `input` whose
//   "checked" is "true" when ticked; other items have no attributes;
// - an `ol` has "start" only when it does not start at 1;
// - a code block is `pre` > `code` ("class" = "language-" + the first word of the info string);
// - a table is `table` > `thead` > `tr` > `th`…, then `tbody` > `tr` > `td`… when there are body
//   rows, every row padded or cut to the header's width;
// - `img` has "src", "alt" and, when given, "title"; `a` has "href"; a hard break is `br`; a soft
//   break stays a line feed in the text; raw HTML stays text, entities are decoded;
// - a formula is a `formula` element whose "formula" is the TeX source, holding the text "$";
// - "<u>" pairs with the next "</u>" on the same line, making a `u` element.
// Nesting deeper than a generous limit is flattened, so crafted input cannot exhaust the stack.
#include <QString>
#include <memory>

#include "engine/plugins/markdown/markdown_node.h"

// Block containers (quotes, lists, items) nested deeper than this are unwrapped.
inline constexpr int kMaxMarkdownBlockDepth = 64;
// Inline containers (emphasis, links, …) nested deeper than this become their plain text.
inline constexpr int kMaxMarkdownInlineDepth = 64;

// Parses the whole text up front, then hands out its top-level elements one at a time in text
// order. An element and everything below it stay valid until the next call of `next`; the
// reader reuses their storage for the next one, so a long note is read without one allocation
// per node.
class MarkdownTreeReader {
 public:
  explicit MarkdownTreeReader(const QString &markdown);
  ~MarkdownTreeReader();
  MarkdownTreeReader(const MarkdownTreeReader &) = delete;
  MarkdownTreeReader &operator=(const MarkdownTreeReader &) = delete;

  // The next top-level element, or null after the last.
  const MarkdownNode *next();

 private:
  struct State;
  std::unique_ptr<State> _state;
};
