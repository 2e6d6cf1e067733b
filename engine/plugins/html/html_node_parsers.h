#pragma once
// The nine block writers of the HTML encoder. Every other block type is left out with its children.
#include "engine/plugins/html/html_node_parser.h"

// "paragraph": `p` with the text (a lone `br` when it is empty), its children after it in an
// indented `div`.
class HTMLTextNodeParser : public HTMLNodeParser {
 public:
  QString id() const override;
  std::vector<HtmlNode> transformNodeToDomNodes(const Node &node, const HTMLNodeParsers &parsers) const override;
};

// "bulleted_list": an `li`; a run of top-level items shares one `ul`.
class HTMLBulletedListNodeParser : public HTMLNodeParser {
 public:
  QString id() const override;
  std::vector<HtmlNode> transformNodeToDomNodes(const Node &node, const HTMLNodeParsers &parsers) const override;
  QString transformNodeToHTMLString(const Node &node, const HTMLNodeParsers &parsers) const override;
};

// "numbered_list": an `li`; a run of top-level items shares one `ol`, started at the first item's
// number when it has one.
class HTMLNumberedListNodeParser : public HTMLNodeParser {
 public:
  QString id() const override;
  std::vector<HtmlNode> transformNodeToDomNodes(const Node &node, const HTMLNodeParsers &parsers) const override;
  QString transformNodeToHTMLString(const Node &node, const HTMLNodeParsers &parsers) const override;
};

// "todo_list": a `div` holding a disabled-looking checkbox `input`, the text and the children.
class HTMLTodoListNodeParser : public HTMLNodeParser {
 public:
  QString id() const override;
  std::vector<HtmlNode> transformNodeToDomNodes(const Node &node, const HTMLNodeParsers &parsers) const override;
};

// "quote": a `blockquote`.
class HTMLQuoteNodeParser : public HTMLNodeParser {
 public:
  QString id() const override;
  std::vector<HtmlNode> transformNodeToDomNodes(const Node &node, const HTMLNodeParsers &parsers) const override;
};

// "heading": `h1` … `h6` with the text, its children after it.
class HTMLHeadingNodeParser : public HTMLNodeParser {
 public:
  QString id() const override;
  std::vector<HtmlNode> transformNodeToDomNodes(const Node &node, const HTMLNodeParsers &parsers) const override;
};

// "image": an `img`, its children after it.
class HTMLImageNodeParser : public HTMLNodeParser {
 public:
  QString id() const override;
  std::vector<HtmlNode> transformNodeToDomNodes(const Node &node, const HTMLNodeParsers &parsers) const override;
};

// "table": `table` > `tr` > `td` per written cell child.
class HtmlTableNodeParser : public HTMLNodeParser {
 public:
  QString id() const override;
  std::vector<HtmlNode> transformNodeToDomNodes(const Node &node, const HTMLNodeParsers &parsers) const override;
};

// "divider": `hr`.
class HTMLDividerNodeParser : public HTMLNodeParser {
 public:
  QString id() const override;
  std::vector<HtmlNode> transformNodeToDomNodes(const Node &node, const HTMLNodeParsers &parsers) const override;
};

// The nine in the encoder's fixed order.
const HTMLNodeParsers &standardHTMLNodeParsers();
