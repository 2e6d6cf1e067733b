/*
 * Builds editor blocks from the elements of a parsed Markdown tree. An empty answer from a parser
 * counts as a refusal and passes the element to the next one. Lists recurse: a list parser sends
 * its items through parseElementChildren together with the kind of list, and an item parser makes
 * its block and sends nested lists back the same way. Tables are built directly, with data maps
 * that are kept between decodes and shared under a lock, so those maps must stay unchanged.
 */
#include "engine/plugins/markdown/markdown_block_parsers.h"

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/block_component/table/table_config.h"
#include "engine/editor/block_component/table/util.h"
#include "engine/plugins/markdown/delta_markdown_decoder.h"

namespace detail_markdown_block_parsers {

bool isListElement(const MarkdownNode &node) {
  return node.is(QLatin1String("ul")) || node.is(QLatin1String("ol"));
}

// The paragraph parser declines by this test and the image parser accepts by it, so the two must
// keep using the same one.
bool isLoneImage(const MarkdownNode &node) {
  return node.children().size() == 1 && node.children().front().is(QLatin1String("img"));
}

// The children of a list item: the text before its trailing run of nested lists, and that run.
struct ItemParts {
  MarkdownNodes text;
  MarkdownNodes lists;
};

// Only lists at the very end are split off. Children text, ul, text, ul, ol give three text nodes,
// with the first ul among them, and two lists.
ItemParts splitItem(const MarkdownNode &item) {
  const MarkdownNodes children = item.children();
  size_t textEnd = children.size();
  while (textEnd > 0 && isListElement(children[textEnd - 1])) --textEnd;
  return {children.first(textEnd), children.subspan(textEnd)};
}

// Block data of `size` keys, filled in the order the block factories write them.
Json blockData(size_t size) {
  Json data = Json::object();
  data.get_ref<Json::object_t &>().reserve(size);
  return data;
}

// A text block with the data keys in the order the block factories write them.
NodePtr textBlock(const QString &type, Json delta) {
  Json data = blockData(1);
  // emplace_back appends without looking for an equal key, so a key may be added only once this
  // way.
  data.get_ref<Json::object_t &>().emplace_back("delta", std::move(delta));
  return Node::create(type, std::move(data));
}

// Maps that depend only on a cell's place or a table's size, made once per place and shared by
// the blocks of every table decoded after (nodes never change a map in place). Places beyond the
// kept range get maps of their own.
class SharedPlaceMaps {
 public:
  using Make = Json (*)(int64_t column, int64_t row);
  // The function's result is kept, so it must depend on its two arguments alone. It runs with the
  // lock held and must not call back into the same object.
  explicit SharedPlaceMaps(Make make) : _make(make) {}

  std::shared_ptr<const Attributes> at(int64_t column, int64_t row) {
    // Only the upper bounds are checked; both numbers must be zero or more, as they become an
    // array index. Past the bounds no lock is needed, since nothing is stored.
    if (column >= kColumns || row >= kRows) return std::make_shared<const Attributes>(_make(column, row));
    // The lock covers both the look-up and the making, so that two threads decoding at once end up
    // with the same map.
    std::lock_guard<std::mutex> lock(_mutex);
    // Slots run column by column: column 2, row 3 is slot 2 * 64 + 3 = 131.
    std::shared_ptr<const Attributes> &map = _maps[size_t(column * kRows + row)];
    if (!map) map = std::make_shared<const Attributes>(_make(column, row));
    return map;
  }

 private:
  // Indexes 0 to 15 and 0 to 63 are kept, 1024 slots in all. When the pair is a table's size, a
  // table of 16 columns is already past the range.
  static constexpr int64_t kColumns = 16;
  static constexpr int64_t kRows = 64;
  const Make _make;
  std::mutex _mutex;
  std::array<std::shared_ptr<const Attributes>, size_t(kColumns * kRows)> _maps;
};

// A table cell's data, with the keys in the order TableNode::fromList writes them.
Json tableCellData(int64_t column, int64_t row) {
  static const TableConfig defaults;
  Json data = blockData(4);
  Json::object_t &fields = data.get_ref<Json::object_t &>();
  fields.emplace_back(TableCellBlockKeys::colPosition, column);
  fields.emplace_back(TableCellBlockKeys::rowPosition, row);
  fields.emplace_back(TableCellBlockKeys::height, numberJson(defaults.rowDefaultHeight));
  fields.emplace_back(TableCellBlockKeys::width, numberJson(defaults.colDefaultWidth));
  return data;
}

// A "table" block's data.
Json tableData(int64_t columns, int64_t rows) {
  // The default sizes are turned into JSON once; their keys follow the two counts in the order
  // toJson gives them.
  static const Json sizes = TableConfig().toJson();
  Json data = blockData(2 + sizes.size());
  Json::object_t &fields = data.get_ref<Json::object_t &>();
  fields.emplace_back(TableBlockKeys::colsLen, columns);
  fields.emplace_back(TableBlockKeys::rowsLen, rows);
  for (auto it = sizes.begin(); it != sizes.end(); ++it) fields.emplace_back(it.key(), it.value());
  return data;
}

// A cell of the engine's table holding `content`, sized as TableNode::fromList sizes it.
NodePtr tableCell(int64_t column, int64_t row, const NodePtr &content) {
  static SharedPlaceMaps maps(tableCellData);
  return Node::createSharing(QStringLiteral("table/cell"), maps.at(column, row), {content});
}

// The "table" block over its cells, listed column by column.
NodePtr tableOfCells(int64_t columns, int64_t rows, const QList<NodePtr> &cells) {
  // This cache must stay apart from the one for cells: the pair (2, 3) is a place there and a size
  // here.
  static SharedPlaceMaps maps(tableData);
  return Node::createSharing(QStringLiteral("table"), maps.at(columns, rows), cells);
}

// The cells of the first `section` child of a table, row by row.
void appendSectionCells(const MarkdownNode &table, QLatin1String section, QLatin1String cellTag,
                        std::vector<const MarkdownNode *> &cells) {
  // The list keeps no row ends. The caller finds a cell by counting, which relies on rows as wide
  // as the header. The pointers lead into the table's own tree and are good only as long as it
  // lives.
  for (const MarkdownNode &child : table.children()) {
    if (!child.is(section)) continue;
    for (const MarkdownNode &row : child.children()) {
      if (!row.is(QLatin1String("tr"))) continue;
      for (const MarkdownNode &cell : row.children())
        if (cell.is(cellTag)) cells.push_back(&cell);
    }
    // Leaves after the first matching section; a second one is not read.
    return;
  }
}

NodePtr cellParagraph(const MarkdownNode &cell) {
  return textBlock(QStringLiteral("paragraph"), DeltaMarkdownDecoder().convertNodesToJson(cell.children()));
}

}  // namespace detail_markdown_block_parsers

NodePtr tableFromColumns(const QList<QList<NodePtr>> &columns) {
  // Built in one pass: the view's per-cell searches would cost the square of the cell count on a
  // long pasted table.
  const int64_t rowsLen = columns.isEmpty() ? 0 : columns.first().size();
  // The first column sets the row count, and longer columns are cut to it. With columns of 2 and 3
  // blocks the table has 2 rows and 4 cells. No columns give a table of size 0 by 0.
  QList<NodePtr> cells;
  cells.reserve(columns.size() * rowsLen);
  for (qsizetype c = 0; c < columns.size(); ++c)
    for (qsizetype r = 0; r < rowsLen && r < columns.at(c).size(); ++r)
      cells.append(detail_markdown_block_parsers::tableCell(c, r, columns.at(c).at(r)));
  return detail_markdown_block_parsers::tableOfCells(columns.size(), rowsLen, cells);
}

QList<NodePtr> parseElementChildren(MarkdownNodes nodes, const MarkdownParsers &parsers, MarkdownListType listType,
                                    std::optional<int> startNumber) {
  QList<NodePtr> out;
  out.reserve(qsizetype(nodes.size()));
  // A child that no parser takes is dropped without stopping the rest. The list type and start
  // number go unchanged to each child, so both items of a list starting at 3 receive 3.
  for (const MarkdownNode &node : nodes) {
    for (const CustomMarkdownParser *parser : parsers) {
      QList<NodePtr> blocks = parser->transform(node, parsers, listType, startNumber);
      if (blocks.isEmpty()) continue;
      out.append(std::move(blocks));
      break;
    }
  }
  return out;
}

QList<NodePtr> MarkdownParagraphParserV2::transform(const MarkdownNode &node, const MarkdownParsers &,
                                                    MarkdownListType, std::optional<int>) const {
  if (!node.is(QLatin1String("p"))) return {};
  if (detail_markdown_block_parsers::isLoneImage(node)) return {};
  const MarkdownNodes children = node.children();
  // A paragraph without children still gives a block, with an empty delta; an empty answer would
  // read as a refusal and lose it.
  if (children.empty()) return {detail_markdown_block_parsers::textBlock(QStringLiteral("paragraph"), Json::array())};
  QList<NodePtr> out;
  size_t groupStart = 0;
  // The index runs one step past the last child, so that the end closes a run just as a break
  // does. For text, br, text the runs are [0, 1) and [2, 3).
  for (size_t i = 0;; ++i) {
    if (i == children.size() || children[i].is(QLatin1String("br"))) {
      // Two breaks in a row make an empty run, which gives no block. A paragraph of breaks alone
      // therefore answers nothing.
      if (i != groupStart)
        out.append(detail_markdown_block_parsers::textBlock(
            QStringLiteral("paragraph"),
            DeltaMarkdownDecoder().convertNodesToJson(children.subspan(groupStart, i - groupStart))));
      if (i == children.size()) break;
      groupStart = i + 1;
    }
  }
  return out;
}

QList<NodePtr> MarkdownHeadingParserV2::transform(const MarkdownNode &node, const MarkdownParsers &, MarkdownListType,
                                                  std::optional<int>) const {
  static const QLatin1String tags[] = {QLatin1String("h1"), QLatin1String("h2"), QLatin1String("h3"),
                                       QLatin1String("h4"), QLatin1String("h5"), QLatin1String("h6")};
  // The level is the tag's place in the array plus one: "h3" at index 2 gives level 3.
  for (int level = 1; level <= 6; ++level) {
    if (node.is(tags[level - 1])) {
      Json data = detail_markdown_block_parsers::blockData(2);
      data["delta"] = DeltaMarkdownDecoder().convertNodesToJson(node.children());
      data["level"] = level;
      return {Node::create(QStringLiteral("heading"), std::move(data))};
    }
  }
  return {};
}

QList<NodePtr> MarkdownTodoListParserV2::transform(const MarkdownNode &node, const MarkdownParsers &parsers,
                                                   MarkdownListType, std::optional<int>) const {
  if (!node.is(QLatin1String("li"))) return {};
  const QString *klass = node.attribute(QLatin1String("class"));
  if (!klass || *klass != QLatin1String("task-list-item") || node.children().empty()) return {};
  const MarkdownNodes children = node.children();
  // The first child carries the checked state and is left out of the text below. A missing
  // attribute, or a value other than "true", means unchecked.
  const QString *checked = children.front().attribute(QLatin1String("checked"));
  size_t textEnd = children.size();
  QList<NodePtr> nested;
  // Only the last child can become nested blocks here, unlike in splitItem. Asking for more than
  // one child keeps textEnd at 1 or above, so textEnd - 1 cannot wrap around.
  if (children.size() > 1 && detail_markdown_block_parsers::isListElement(children.back())) {
    --textEnd;
    nested = parseElementChildren(children.last(1), parsers, MarkdownListType::unknown);
  }
  Json data = detail_markdown_block_parsers::blockData(2);
  data["checked"] = checked && *checked == QLatin1String("true");
  // For three children ending in a list, textEnd is 2 and the text is the single child at index 1.
  data["delta"] = DeltaMarkdownDecoder().convertNodesToJson(children.subspan(1, textEnd - 1));
  return {Node::create(QStringLiteral("todo_list"), std::move(data), nested)};
}

QList<NodePtr> MarkdownUnorderedListParserV2::transform(const MarkdownNode &node, const MarkdownParsers &parsers,
                                                        MarkdownListType, std::optional<int>) const {
  if (!node.is(QLatin1String("ul"))) return {};
  // An li does not tell which kind of list it stands in, so the kind is passed down for the item
  // parsers to choose by.
  return parseElementChildren(node.children(), parsers, MarkdownListType::unordered);
}

QList<NodePtr> MarkdownOrderedListParserV2::transform(const MarkdownNode &node, const MarkdownParsers &parsers,
                                                      MarkdownListType, std::optional<int>) const {
  if (!node.is(QLatin1String("ol"))) return {};
  // Stays empty when the attribute is missing or is not an integer; the items then carry a null
  // number.
  std::optional<int> start;
  if (const QString *text = node.attribute(QLatin1String("start"))) {
    bool ok = false;
    const int value = text->toInt(&ok);
    if (ok) start = value;
  }
  return parseElementChildren(node.children(), parsers, MarkdownListType::ordered, start);
}

QList<NodePtr> MarkdownUnorderedListItemParserV2::transform(const MarkdownNode &node, const MarkdownParsers &parsers,
                                                            MarkdownListType listType, std::optional<int>) const {
  // Task items carry a class and so fail the attribute test, which leaves them to the to-do
  // parser. With an unknown list type neither item parser takes an li.
  if (!node.is(QLatin1String("li")) || !node.attributes().empty() || listType != MarkdownListType::unordered)
    return {};
  const detail_markdown_block_parsers::ItemParts parts = detail_markdown_block_parsers::splitItem(node);
  Json data = detail_markdown_block_parsers::blockData(1);
  data["delta"] = DeltaMarkdownDecoder().convertNodesToJson(parts.text);
  return {Node::create(QStringLiteral("bulleted_list"), std::move(data),
                       parseElementChildren(parts.lists, parsers, MarkdownListType::unknown))};
}

QList<NodePtr> MarkdownOrderedListItemParserV2::transform(const MarkdownNode &node, const MarkdownParsers &parsers,
                                                          MarkdownListType listType,
                                                          std::optional<int> startNumber) const {
  if (!node.is(QLatin1String("li")) || !node.attributes().empty() || listType != MarkdownListType::ordered) return {};
  const detail_markdown_block_parsers::ItemParts parts = detail_markdown_block_parsers::splitItem(node);
  Json data = detail_markdown_block_parsers::blockData(2);
  data["delta"] = DeltaMarkdownDecoder().convertNodesToJson(parts.text);
  // The key is written even without a start number, as null.
  data["number"] = startNumber ? Json(*startNumber) : Json(nullptr);
  // The standard ul and ol parsers ignore both values and set their own from the nested element,
  // so a nested list does not inherit this number.
  return {Node::create(QStringLiteral("numbered_list"), std::move(data),
                       parseElementChildren(parts.lists, parsers, MarkdownListType::ordered, startNumber))};
}

QList<NodePtr> MarkdownBlockQuoteParserV2::transform(const MarkdownNode &node, const MarkdownParsers &,
                                                     MarkdownListType, std::optional<int>) const {
  if (!node.is(QLatin1String("blockquote"))) return {};
  // The quote gets no child blocks: whatever the element holds goes into the one delta.
  return {detail_markdown_block_parsers::textBlock(QStringLiteral("quote"),
                                                   DeltaMarkdownDecoder().convertNodesToJson(node.children()))};
}

QList<NodePtr> MarkdownTableListParserV2::transform(const MarkdownNode &node, const MarkdownParsers &,
                                                    MarkdownListType, std::optional<int>) const {
  if (!node.is(QLatin1String("table")) || node.children().empty()) return {};
  namespace mbp = detail_markdown_block_parsers;
  // One list for the header's cells and then the body's, row by row.
  std::vector<const MarkdownNode *> cells;
  mbp::appendSectionCells(node, QLatin1String("thead"), QLatin1String("th"), cells);
  const size_t width = cells.size();
  // Without header cells there is no width to divide by below.
  if (width == 0) return {};
  mbp::appendSectionCells(node, QLatin1String("tbody"), QLatin1String("td"), cells);
  // Every column must be as long as the first: a ragged last row is cut.
  const size_t rows = cells.size() / width;
  // The count includes the header, so fewer than two rows means no full body row. A header of 3
  // cells with 7 body cells makes 10 / 3 = 3 rows, and the tenth cell is left out.
  if (rows < 2) return {};
  QList<NodePtr> blocks;
  blocks.reserve(qsizetype(width * rows));
  // Cells were collected row by row but are listed column by column. At width 3, column 1 of row 2
  // is read from index 2 * 3 + 1 = 7.
  for (size_t c = 0; c < width; ++c)
    for (size_t r = 0; r < rows; ++r)
      blocks.append(mbp::tableCell(int64_t(c), int64_t(r), mbp::cellParagraph(*cells[r * width + c])));
  return {mbp::tableOfCells(int64_t(width), int64_t(rows), blocks)};
}

QList<NodePtr> MarkdownDividerParserV2::transform(const MarkdownNode &node, const MarkdownParsers &, MarkdownListType,
                                                  std::optional<int>) const {
  if (!node.is(QLatin1String("hr"))) return {};
  return {dividerNode()};
}

QList<NodePtr> MarkdownImageParserV2::transform(const MarkdownNode &node, const MarkdownParsers &, MarkdownListType,
                                                std::optional<int>) const {
  if (!node.isElement()) return {};
  // The tag is not checked: an element of another kind with "src" also becomes an image.
  if (const QString *src = node.attribute(QLatin1String("src"))) return {imageNode(*src)};
  if (detail_markdown_block_parsers::isLoneImage(node)) {
    if (const QString *src = node.children().front().attribute(QLatin1String("src"))) return {imageNode(*src)};
  }
  return {};
}

// The parsers hold no state, so one set serves every decode. They are static because the list
// stores bare pointers to them.
const MarkdownParsers &standardMarkdownParsers() {
  static const MarkdownParagraphParserV2 paragraph;
  static const MarkdownHeadingParserV2 heading;
  static const MarkdownTodoListParserV2 todo;
  static const MarkdownUnorderedListParserV2 unorderedList;
  static const MarkdownOrderedListParserV2 orderedList;
  static const MarkdownUnorderedListItemParserV2 unorderedItem;
  static const MarkdownOrderedListItemParserV2 orderedItem;
  static const MarkdownBlockQuoteParserV2 quote;
  static const MarkdownTableListParserV2 table;
  static const MarkdownDividerParserV2 divider;
  static const MarkdownImageParserV2 image;
  // The image parser must come after the heading, item and quote parsers: it takes an element
  // whose only child is an image, and would turn a list item holding just a picture into a bare
  // image block.
  static const MarkdownParsers list{&paragraph,     &heading,     &todo,  &unorderedList, &orderedList, &unorderedItem,
                                    &orderedItem,   &quote,       &table, &divider,       &image};
  return list;
}
