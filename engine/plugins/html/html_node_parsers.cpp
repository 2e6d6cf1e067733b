/*
 * Turns blocks into HTML tree nodes, one writer per block type. A writer builds nodes from the
 * block's text and attributes, then passes the children back through `processChildrenNodes` with
 * the same parser list, so nested blocks find their writers the same way. List items get their
 * `ul` or `ol` by two routes: nested ones from `processChildrenNodes`, top-level ones from the
 * `transformNodeToHTMLString` overrides here, which look at the neighbouring blocks. The writers
 * hold no state, and `standardHTMLNodeParsers` keeps one shared instance of each.
 */
#include "engine/plugins/html/html_node_parsers.h"

#include <QHash>
#include <algorithm>

#include "engine/plugins/html/delta_html_encoder.h"
#include "engine/plugins/json_value_text.h"

namespace detail_html_node_parsers {

// A block without a delta gives no nodes, which callers treat as empty text, not as an error.
std::vector<HtmlNode> textNodes(const Node &node) {
  const std::optional<Delta> delta = node.delta();
  return delta ? deltaHTMLEncoder().convert(*delta) : std::vector<HtmlNode>();
}

// The text must go in first: both parts end up in the same element, and their order here is their
// order on the page.
std::vector<HtmlNode> textThenChildren(const Node &node, const HTMLNodeParsers &parsers) {
  std::vector<HtmlNode> out = textNodes(node);
  for (HtmlNode &child : HTMLNodeParser::processChildrenNodes(node.children(), parsers)) out.push_back(std::move(child));
  return out;
}

// A stored null counts as absent. The pointer refers into the node's own attributes, so it must
// not be kept once they change.
const Json *present(const Node &node, const char *key) {
  auto it = node.attributes().find(key);
  if (it == node.attributes().end() || it->is_null()) return nullptr;
  return &*it;
}

// Takes JSON integers only: a real such as 2.0 or a text such as "2" gives nothing, and the caller
// falls back to its default.
std::optional<int64_t> integerOf(const Node &node, const char *key) {
  const Json *value = present(node, key);
  if (!value || !value->is_number_integer()) return std::nullopt;
  return value->get<int64_t>();
}

// The list element around a run of top-level items of one type: opened by the first item of the
// run, closed by the last.
QString wrapListRun(const Node &node, const QString &items, const QString &open, const QString &close) {
  // Each item is serialised on its own, so its neighbours tell where the run begins and ends. For
  // three bulleted items the results are `<ul>` plus the first, the bare second, and the third
  // plus `</ul>`; they balance only when joined in sibling order. A lone item gets both tags.
  const NodePtr previous = node.previousSibling();
  const NodePtr next = node.nextSibling();
  const bool samePrevious = previous && previous->type() == node.type();
  const bool sameNext = next && next->type() == node.type();
  QString out;
  if (!samePrevious) out += open;
  out += items;
  if (!sameNext) out += close;
  return out;
}

}  // namespace detail_html_node_parsers

namespace hnp = detail_html_node_parsers;

// `writerFor` compares this id with the block's type exactly, so changing the text would leave
// such blocks without a writer.
QString HTMLTextNodeParser::id() const { return QStringLiteral("paragraph"); }
std::vector<HtmlNode> HTMLTextNodeParser::transformNodeToDomNodes(const Node &node,
                                                                  const HTMLNodeParsers &parsers) const {
  std::vector<HtmlNode> text = hnp::textNodes(node);
  std::vector<HtmlNode> children = processChildrenNodes(node.children(), parsers);
  std::vector<HtmlNode> out;
  // An empty paragraph becomes a bare `br`, not an empty `p`. The emptiness test is evaluated
  // before `text` is moved from.
  out.push_back(text.empty() ? HtmlNode::element(QStringLiteral("br"))
                             : wrapChildrenNodesWithTagName(QStringLiteral("p"), std::move(text)));
  // A paragraph holds no blocks: its children follow it, indented as the editor shows them.
  if (!children.empty())
    out.push_back(HtmlNode::element(QStringLiteral("div"), {{QStringLiteral("style"), QStringLiteral("margin-left:1.5em")}},
                                    std::move(children)));
  return out;
}

QString HTMLBulletedListNodeParser::id() const { return QStringLiteral("bulleted_list"); }
std::vector<HtmlNode> HTMLBulletedListNodeParser::transformNodeToDomNodes(const Node &node,
                                                                          const HTMLNodeParsers &parsers) const {
  // Returns the bare `li`: whoever collects the items adds the list element, and adding it here
  // would give each item a list of its own.
  return {wrapChildrenNodesWithTagName(QStringLiteral("li"), hnp::textThenChildren(node, parsers))};
}
QString HTMLBulletedListNodeParser::transformNodeToHTMLString(const Node &node, const HTMLNodeParsers &parsers) const {
  return hnp::wrapListRun(node, toHTMLString(transformNodeToDomNodes(node, parsers)), QStringLiteral("<ul>"),
                          QStringLiteral("</ul>"));
}

QString HTMLNumberedListNodeParser::id() const { return QStringLiteral("numbered_list"); }
std::vector<HtmlNode> HTMLNumberedListNodeParser::transformNodeToDomNodes(const Node &node,
                                                                          const HTMLNodeParsers &parsers) const {
  return {wrapChildrenNodesWithTagName(QStringLiteral("li"), hnp::textThenChildren(node, parsers))};
}
QString HTMLNumberedListNodeParser::transformNodeToHTMLString(const Node &node, const HTMLNodeParsers &parsers) const {
  // Worked out for every item, but `wrapListRun` uses it for the first of a run only: items
  // numbered 3, 4 and 5 give a single `<ol start="3">`. This tag is put together as plain text,
  // not as an `HtmlNode`, so the value is escaped by hand; a stored text holding a quote would
  // otherwise end the attribute early.
  const Json *number = hnp::present(node, "number");
  const QString open = number ? QStringLiteral("<ol start=\"") + escapeHtmlAttribute(jsonValueText(*number)) +
                                    QStringLiteral("\">")
                              : QStringLiteral("<ol>");
  return hnp::wrapListRun(node, toHTMLString(transformNodeToDomNodes(node, parsers)), open, QStringLiteral("</ol>"));
}

QString HTMLTodoListNodeParser::id() const { return QStringLiteral("todo_list"); }
std::vector<HtmlNode> HTMLTodoListNodeParser::transformNodeToDomNodes(const Node &node,
                                                                      const HTMLNodeParsers &parsers) const {
  std::vector<HtmlNode::Attribute> box{{QStringLiteral("type"), QStringLiteral("checkbox")}};
  // Only a real boolean true ticks the box; a text "true" or the number 1 leaves it open. In HTML
  // the mere presence of `checked` ticks it, so for false the attribute must be left out, not
  // given a value.
  const Json *checked = hnp::present(node, "checked");
  if (checked && checked->is_boolean() && checked->get<bool>()) box.emplace_back(QStringLiteral("checked"), QString());
  std::vector<HtmlNode> content{HtmlNode::element(QStringLiteral("input"), std::move(box))};
  for (HtmlNode &child : hnp::textThenChildren(node, parsers)) content.push_back(std::move(child));
  return {wrapChildrenNodesWithTagName(QStringLiteral("div"), std::move(content))};
}

QString HTMLQuoteNodeParser::id() const { return QStringLiteral("quote"); }
std::vector<HtmlNode> HTMLQuoteNodeParser::transformNodeToDomNodes(const Node &node,
                                                                   const HTMLNodeParsers &parsers) const {
  // Children stay inside the `blockquote`, unlike those of a heading, which follow it.
  return {wrapChildrenNodesWithTagName(QStringLiteral("blockquote"), hnp::textThenChildren(node, parsers))};
}

QString HTMLHeadingNodeParser::id() const { return QStringLiteral("heading"); }
// A missing or non-integer level gives `h1`; 0 is raised to 1 and 9 lowered to 6.
std::vector<HtmlNode> HTMLHeadingNodeParser::transformNodeToDomNodes(const Node &node,
                                                                     const HTMLNodeParsers &parsers) const {
  // The level becomes part of a tag name: only 1 to 6 can stand there.
  const int64_t level = std::clamp<int64_t>(hnp::integerOf(node, "level").value_or(1), 1, 6);
  // A heading holds text only: the blocks of its section follow it.
  std::vector<HtmlNode> out{
      wrapChildrenNodesWithTagName(QStringLiteral("h") + QString::number(level), hnp::textNodes(node))};
  for (HtmlNode &child : processChildrenNodes(node.children(), parsers)) out.push_back(std::move(child));
  return out;
}

QString HTMLImageNodeParser::id() const { return QStringLiteral("image"); }
std::vector<HtmlNode> HTMLImageNodeParser::transformNodeToDomNodes(const Node &node,
                                                                   const HTMLNodeParsers &parsers) const {
  std::vector<HtmlNode::Attribute> attributes;
  const Json *url = hnp::present(node, "url");
  // `src` is written even without a url, then with an empty value; the attributes below are left
  // out when absent or null.
  attributes.emplace_back(QStringLiteral("src"), url ? jsonValueText(*url) : QString());
  for (const char *key : {"height", "width", "align"}) {
    if (const Json *value = hnp::present(node, key)) attributes.emplace_back(QLatin1String(key), jsonValueText(*value));
  }
  std::vector<HtmlNode> out{HtmlNode::element(QStringLiteral("img"), std::move(attributes))};
  for (HtmlNode &child : processChildrenNodes(node.children(), parsers)) out.push_back(std::move(child));
  return out;
}

QString HtmlTableNodeParser::id() const { return QStringLiteral("table"); }
std::vector<HtmlNode> HtmlTableNodeParser::transformNodeToDomNodes(const Node &node,
                                                                   const HTMLNodeParsers &parsers) const {
  // A missing, non-integer or negative size counts as 0 and gives a table without rows.
  const int64_t rows = std::max<int64_t>(0, hnp::integerOf(node, "rowsLen").value_or(0));
  const int64_t cols = std::max<int64_t>(0, hnp::integerOf(node, "colsLen").value_or(0));
  QHash<QPair<int64_t, int64_t>, const Node *> cells;
  // The highest positions seen; -1 stands for no cell at all, which makes both loop ends 0. With
  // `rowsLen` 5 and the last cell in row 2, three rows are written.
  int64_t lastRow = -1, lastCol = -1;
  for (const NodePtr &child : node.children()) {
    const std::optional<int64_t> col = hnp::integerOf(*child, "colPosition");
    const std::optional<int64_t> row = hnp::integerOf(*child, "rowPosition");
    // Children lacking an integer position are passed over. When two claim the same place the
    // first one wins, since a second `insert` would replace it.
    if (!col || !row || cells.contains({*col, *row})) continue;
    cells.insert({*col, *row}, child.get());
    lastRow = std::max(lastRow, *row);
    lastCol = std::max(lastCol, *col);
  }
  std::vector<HtmlNode> tableRows;
  // Rows and columns beyond the last cell hold nothing: a crafted size cannot make the loop huge.
  const int64_t rowEnd = std::min(rows, lastRow + 1);
  const int64_t colEnd = std::min(cols, lastCol + 1);
  for (int64_t r = 0; r < rowEnd; ++r) {
    std::vector<HtmlNode> tds;
    for (int64_t c = 0; c < colEnd; ++c) {
      // The key is column first, then row, as inserted above; a place without a cell gives a null
      // pointer.
      const Node *cell = cells.value({c, r});
      if (!cell) continue;
      for (const NodePtr &block : cell->children()) {
        // Checked beforehand because `processChildrenNodes` would return nothing for such a block
        // and leave an empty `td`.
        if (!writerFor(block->type(), parsers)) continue;
        // The block is passed as a list of one, so a list item in a cell gets a complete `ul` or
        // `ol` inside its own `td`.
        tds.push_back(wrapChildrenNodesWithTagName(QStringLiteral("td"), processChildrenNodes({block}, parsers)));
      }
    }
    // Added even when no cell was written, so later rows keep their place.
    tableRows.push_back(wrapChildrenNodesWithTagName(QStringLiteral("tr"), std::move(tds)));
  }
  return {wrapChildrenNodesWithTagName(QStringLiteral("table"), std::move(tableRows))};
}

QString HTMLDividerNodeParser::id() const { return QStringLiteral("divider"); }
std::vector<HtmlNode> HTMLDividerNodeParser::transformNodeToDomNodes(const Node &, const HTMLNodeParsers &) const {
  return {HtmlNode::element(QStringLiteral("hr"))};
}

// Built on the first call and kept until the program ends, so the pointers in the list stay valid
// for callers that hold on to them. The ids are all different, so the order does not affect which
// writer is found.
const HTMLNodeParsers &standardHTMLNodeParsers() {
  static const HTMLTextNodeParser text;
  static const HTMLBulletedListNodeParser bulleted;
  static const HTMLNumberedListNodeParser numbered;
  static const HTMLTodoListNodeParser todo;
  static const HTMLQuoteNodeParser quote;
  static const HTMLHeadingNodeParser heading;
  static const HTMLImageNodeParser image;
  static const HtmlTableNodeParser table;
  static const HTMLDividerNodeParser divider;
  static const HTMLNodeParsers list{&text, &bulleted, &numbered, &todo, &quote, &heading, &image, &table, &divider};
  return list;
}
