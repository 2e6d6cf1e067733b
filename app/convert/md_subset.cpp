// The reduction of a rich document to what the Markdown note format holds, and the analysis that
// lists what the reduction loses.
#include <QHash>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "app/table/marl_table_model.h"
#include "app/convert/block_shapes.h"
#include "app/convert/md_note_codec.h"

namespace detail_md_subset {

// Blocks directly under the root have depth 1. A block at depth 1000 is still written, but
// reduceChildren gives it an empty child list, so a deeply nested document cannot exhaust the call
// stack.
constexpr int kMaxSubsetDepth = 1000;

// The pointers lead into `node` itself, so they hold only as long as that JSON lives and is not
// changed. A missing or non-array "children" gives an empty list, and entries that are not objects
// are skipped, so callers can use each pointer as a block.
std::vector<const Json *> mapChildren(const Json &node) {
  std::vector<const Json *> out;
  auto children = node.find("children");
  if (children == node.end() || !children->is_array()) return out;
  for (const Json &child : *children)
    if (child.is_object()) out.push_back(&child);
  return out;
}

// A string goes through as it stands and any other value as its JSON text: 12 becomes "12" and
// true becomes "true". Checking for null is up to the caller, since null would come out as the
// word "null".
QString textForm(const Json &value) {
  if (value.is_string()) return fromStd(value.get_ref<const std::string &>());
  return fromStd(value.dump());
}

// A key holding null counts as absent, so callers need one pointer test for both cases. The
// pointer leads into `map`.
const Json *present(const Json &map, const char *key) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return nullptr;
  return &*it;
}

Json placeholderParagraph(const QString &text) {
  Json delta = Json::array();
  delta.push_back(Json{{"insert", toStd(text)}});
  Json data = Json::object();
  data["delta"] = std::move(delta);
  Json node = Json::object();
  node["type"] = "paragraph";
  node["data"] = std::move(data);
  return node;
}

// Joins the inserts in order and leaves out their attributes. Inserts that are not strings take
// part in their JSON form, so an embedded object leaves a trace in the text.
QString insertsText(const Json &delta) {
  QString out;
  for (const Json &op : delta) {
    if (!op.is_object()) continue;
    auto insert = op.find("insert");
    if (insert == op.end()) continue;
    out += textForm(*insert);
  }
  return out;
}

// A paragraph without a delta array is blank too. Spaces are not trimmed and a no-break space
// counts as text, so the paragraph that appendReduced writes for a blank one is no longer blank
// when the result is reduced again.
bool isBlankParagraph(const Json &node) {
  if (jsonString(node, "type") != QLatin1String("paragraph")) return false;
  if (!mapChildren(node).empty()) return false;
  auto children = node.find("children");
  // mapChildren skips entries that are not objects, so the raw array is tested as well: a
  // paragraph with entries of that sort is not treated as blank.
  if (children != node.end() && children->is_array() && !children->empty()) return false;
  auto delta = blockData(node).find("delta");
  if (delta == blockData(node).end() || !delta->is_array()) return true;
  QString text;
  for (const Json &op : *delta) {
    if (!op.is_object()) continue;
    auto insert = op.find("insert");
    if (insert != op.end() && insert->is_string()) text += fromStd(insert->get_ref<const std::string &>());
  }
  return text.isEmpty();
}

// Copies the block's data under a new type, without the styling keys that Markdown cannot hold.
// The children come from the caller, already reduced; other keys at the top level of `node` are
// not carried over.
Json rebuild(const Json &node, const QString &type, Json children) {
  Json data = Json::object();
  const Json &old = blockData(node);
  for (auto it = old.begin(); it != old.end(); ++it) {
    const std::string &key = it.key();
    if (key == "bgColor" || key == "font_color" || key == "align" || key == "color") continue;
    data[key] = it.value();
  }
  Json out = Json::object();
  out["type"] = toStd(type);
  out["data"] = std::move(data);
  out["children"] = std::move(children);
  return out;
}

// Keeps the insert of each op and drops its attributes, so bold or linked text stays as plain
// text. A delta that is an empty array stays empty; only a block without a delta array gets a
// single empty insert.
Json plainDelta(const Json &node) {
  Json out = Json::array();
  auto delta = blockData(node).find("delta");
  if (delta != blockData(node).end() && delta->is_array()) {
    for (const Json &op : *delta) {
      if (!op.is_object()) continue;
      auto insert = op.find("insert");
      if (insert != op.end()) out.push_back(Json{{"insert", *insert}});
    }
    return out;
  }
  out.push_back(Json{{"insert", ""}});
  return out;
}

// The prefix goes to the first block in the list that has a non-empty delta, which need not be the
// first block: with an image before a paragraph "Tip", the paragraph gets it. Only the list itself
// is searched, not the children of its blocks.
Json prefixFirstText(const Json &blocks, const QString &prefix) {
  Json out = blocks;
  for (Json &block : out) {
    auto data = block.find("data");
    if (data == block.end() || !data->is_object()) continue;
    auto delta = data->find("delta");
    if (delta == data->end() || !delta->is_array() || delta->empty()) continue;
    // The prefix becomes an op of its own, so it does not take on the bold or link attributes of
    // the text after it.
    Json prefixed = Json::array();
    prefixed.push_back(Json{{"insert", toStd(prefix)}});
    for (const Json &op : *delta) prefixed.push_back(op);
    *delta = std::move(prefixed);
    block.erase("attributes");
    return out;
  }
  // No block has text to carry the prefix, so it gets a paragraph in front. The trim removes the
  // separating space, which has nothing to separate here.
  Json withPlaceholder = Json::array();
  withPlaceholder.push_back(placeholderParagraph(prefix.trimmed()));
  for (const Json &block : out) withPlaceholder.push_back(block);
  return withPlaceholder;
}

// The formula becomes the text of a code block with the language "latex", which MdCodeFenceParser
// reads back as a math block. A missing or null formula gives an empty code block.
Json mathToCode(const Json &node) {
  const Json *formula = present(blockData(node), "formula");
  Json delta = Json::array();
  delta.push_back(Json{{"insert", toStd(formula ? textForm(*formula) : QString())}});
  Json data = Json::object();
  data["delta"] = std::move(delta);
  data["language"] = "latex";
  Json out = Json::object();
  out["type"] = "code";
  out["data"] = std::move(data);
  out["children"] = Json::array();
  return out;
}

// Takes the text of the first child block that has a delta array, even when that array is empty;
// blocks after it in the cell do not contribute.
QString cellText(const Json &cell) {
  for (const Json *block : mapChildren(cell)) {
    auto delta = blockData(*block).find("delta");
    if (delta != blockData(*block).end() && delta->is_array()) return insertsText(*delta);
  }
  return {};
}

// Writes the cells row by row, each with its position and one paragraph. The widest row sets the
// column count and shorter rows are filled with empty cells: {a, b} and {c} give 2 by 2 with an
// empty cell at row 1, column 1.
Json gridToSimpleTable(const QList<QStringList> &grid, const QList<double> &percentages) {
  const int64_t rows = grid.size();
  int64_t cols = 0;
  for (const QStringList &row : grid) cols = std::max<int64_t>(cols, row.size());
  Json cells = Json::array();
  for (int64_t r = 0; r < rows; ++r) {
    for (int64_t c = 0; c < cols; ++c) {
      const QString text = c < grid.at(r).size() ? grid.at(r).at(c) : QString();
      Json paragraph = Json::object();
      paragraph["type"] = "paragraph";
      paragraph["data"] = Json{{"delta", Json::array({Json{{"insert", toStd(text)}}})}};
      paragraph["children"] = Json::array();
      Json cell = Json::object();
      cell["type"] = "table/cell";
      cell["data"] = Json{{"rowPosition", r}, {"colPosition", c}};
      cell["children"] = Json::array({std::move(paragraph)});
      cells.push_back(std::move(cell));
    }
  }
  Json data = Json::object();
  data["colsLen"] = cols;
  data["rowsLen"] = rows;
  // Widths are stored only when there is one for each column; otherwise the table goes without
  // them.
  if (!percentages.isEmpty() && percentages.size() == cols) {
    Json list = Json::array();
    for (double value : percentages) list.push_back(value);
    data["_marlColPct"] = std::move(list);
  }
  Json out = Json::object();
  out["type"] = "table";
  out["data"] = std::move(data);
  out["children"] = std::move(cells);
  return out;
}

// Collects the cell texts by their stored position, lets marlBoundedGrid settle the size and the
// place of each cell, then fills a plain grid. Formatting inside the cells is lost, since cellText
// gives bare text.
Json marlTableToMarkdownTable(const Json &node) {
  const Json &data = blockData(node);
  const std::optional<int64_t> storedCols = wholeNumberAt(data, "colsLen");
  QHash<QPair<int64_t, int64_t>, QString> texts;
  QList<MarlGridPos> held;
  for (const Json *child : mapChildren(node)) {
    const Json &cellData = blockData(*child);
    const std::optional<int64_t> r = wholeNumberAt(cellData, "row");
    const std::optional<int64_t> c = wholeNumberAt(cellData, "col");
    if (!r || !c || *r < 0 || *c < 0) continue;
    // `held` lists a position once, in order of first appearance, while the insert below replaces
    // the text. Two cells at (0, 1) thus take one entry in `held`, and the later text wins.
    if (!texts.contains({*r, *c})) held << MarlGridPos{*r, *c};
    texts.insert({*r, *c}, cellText(*child));
  }
  const MarlGrid bounded = marlBoundedGrid(wholeNumberAt(data, "rowsLen").value_or(0), storedCols.value_or(0), held);
  if (bounded.rows < 1 || bounded.cols < 1) return placeholderParagraph(QStringLiteral("[tabel]"));
  const int64_t cols = bounded.cols;
  // `places` runs parallel to `held`, so the index links a stored position to its place in the
  // bounded grid. A cell without a place is left out, and grid cells that nothing lands on stay
  // empty.
  QList<QStringList> grid(bounded.rows, QStringList(bounded.cols));
  for (qsizetype i = 0; i < held.size(); ++i)
    if (const std::optional<MarlGridPos> &to = bounded.places[i])
      grid[to->row][to->col] = texts.value({held[i].row, held[i].col});
  QList<double> percentages;
  auto widths = data.find("colWidths");
  // The widths belong to the stored columns. After a reflow, or when their number differs from the
  // stored column count, they cannot be matched to the new columns and are ignored.
  if (widths != data.end() && widths->is_array() && !bounded.reflowed &&
      int64_t(widths->size()) == storedCols.value_or(0)) {
    QList<double> values;
    bool numbers = true;
    for (const Json &w : *widths) {
      if (!w.is_number()) {
        // One entry that is not a number discards the whole list, because leaving out a single
        // width would shift the others to the wrong columns.
        numbers = false;
        break;
      }
      values << w.get<double>();
    }
    if (numbers && values.size() == cols) percentages = marlColPercentages(values);
  }
  return gridToSimpleTable(grid, percentages);
}

Json bulletItem(const QString &text, Json children) {
  Json out = Json::object();
  out["type"] = "bulleted_list";
  out["data"] = Json{{"delta", Json::array({Json{{"insert", toStd(text)}}})}};
  out["children"] = std::move(children);
  return out;
}

// The order of `keys` is the order of preference. An empty string counts as found: {"title": "",
// "name": "x"} gives the empty title, whereas a null title falls through to "x".
QString firstTextOf(const Json &map, std::initializer_list<const char *> keys) {
  for (const char *key : keys)
    if (const Json *value = present(map, key)) return textForm(*value);
  return {};
}

// Each stage becomes a bullet with its cards as nested bullets. Cards come from the stage's own
// array if it has one, else from the board's shared "items", matched by stage id.
Json boardToList(const Json &node) {
  const Json &data = blockData(node);
  const Json *stages = nullptr;
  // The first key that holds an array wins, even when that array is empty, so "columns" is read
  // only if "stages" is not an array.
  for (const char *key : {"stages", "columns"}) {
    auto it = data.find(key);
    if (it != data.end() && it->is_array()) {
      stages = &*it;
      break;
    }
  }
  Json out = Json::array();
  if (stages) {
    for (const Json &stage : *stages) {
      if (!stage.is_object()) continue;
      const QString title = firstTextOf(stage, {"title", "name"});
      std::vector<const Json *> cards;
      const Json *own = nullptr;
      for (const char *key : {"items", "cards"}) {
        auto it = stage.find(key);
        if (it != stage.end() && it->is_array()) {
          own = &*it;
          break;
        }
      }
      // A stage's own cards keep the order of their array; the "order" field is used only for the
      // shared list below.
      if (own) {
        for (const Json &card : *own) cards.push_back(&card);
      } else {
        auto items = data.find("items");
        // Without an id, or with a null one, no shared card can be assigned, so the stage appears
        // as a bullet without cards.
        const Json *stageId = present(stage, "id");
        if (items != data.end() && items->is_array() && stageId) {
          for (const Json &item : *items)
            if (item.is_object() && item.contains("stageId") && item["stageId"] == *stageId) cards.push_back(&item);
          // Cards without a numeric "order" sort as 0, and the stable sort keeps the stored order
          // among equals: orders 2, none, 1 come out as none, 1, 2.
          std::stable_sort(cards.begin(), cards.end(), [](const Json *a, const Json *b) {
            const auto order = [](const Json *card) {
              auto it = card->find("order");
              return it != card->end() && it->is_number() ? it->get<double>() : 0.0;
            };
            return order(a) < order(b);
          });
        }
      }
      Json items = Json::array();
      for (const Json *card : cards)
        items.push_back(bulletItem(card->is_object() ? firstTextOf(*card, {"title", "text"}) : textForm(*card),
                                   Json::array()));
      out.push_back(bulletItem(title, std::move(items)));
    }
  }
  if (out.empty()) out.push_back(placeholderParagraph(QStringLiteral("[bord]")));
  return out;
}

// Declared ahead because it and reduceChildren call each other. `inCell` is true for the direct
// children of a "table/cell" only.
void appendReduced(Json &out, const Json &node, int depth, bool inCell = false);

// Reduces the children one level deeper into a new list, which can be longer than the old one
// because a single child may yield several blocks.
Json reduceChildren(const Json &node, int depth) {
  Json out = Json::array();
  if (depth >= kMaxSubsetDepth) return out;
  const bool cell = jsonString(node, "type") == QLatin1String("table/cell");
  for (const Json *child : mapChildren(node)) appendReduced(out, *child, depth + 1, cell);
  return out;
}

// One node reduced, appended to its parent's new list: usually one block; a board's stages and a
// heading's child blocks stand in the list side by side.
void appendReduced(Json &out, const Json &node, int depth, bool inCell) {
  const QString type = jsonString(node, "type");
  // The children are reduced first, so the emoji lands in text that is already in its final form:
  // "💡" before a paragraph "Let op" gives the ops "💡 " and "Let op".
  if (type == QLatin1String("callout")) {
    Json children = reduceChildren(node, depth);
    const Json *emoji = present(blockData(node), "emoji");
    if (emoji && emoji->is_string() && !emoji->get_ref<const std::string &>().empty())
      children = prefixFirstText(children, fromStd(emoji->get_ref<const std::string &>()) + QLatin1Char(' '));
    out.push_back(rebuild(node, QStringLiteral("quote"), std::move(children)));
    return;
  }
  if (type == QLatin1String("marl_table")) {
    out.push_back(marlTableToMarkdownTable(node));
    return;
  }
  if (type == QLatin1String("math")) {
    out.push_back(mathToCode(node));
    return;
  }
  if (type == QLatin1String("board")) {
    for (Json &stage : boardToList(node)) out.push_back(std::move(stage));
    return;
  }
  if (type == QLatin1String("spreadsheet")) {
    out.push_back(placeholderParagraph(QStringLiteral("[rekenblad]")));
    return;
  }
  if (type == QLatin1String("toc")) {
    out.push_back(placeholderParagraph(QStringLiteral("[inhoudsopgave]")));
    return;
  }
  // The types handled above have returned by now, so their cells and cards are never reduced as
  // ordinary child blocks.
  Json children = reduceChildren(node, depth);
  // An unsupported block keeps its own text as a plain paragraph and its reduced children beneath
  // it, so only its type, its other data and its text formatting go.
  if (!isMdSupportedBlockType(type)) {
    Json paragraph = Json::object();
    paragraph["type"] = "paragraph";
    paragraph["data"] = Json{{"delta", plainDelta(node)}};
    paragraph["children"] = std::move(children);
    out.push_back(std::move(paragraph));
    return;
  }
  // A pipe table keeps an empty cell without a marker, and a marker there would come back as
  // "&nbsp;" text in the cell the next time the note is written.
  if (isBlankParagraph(node) && !inCell) {
    // A no-break space, which the Markdown writer puts down as "&nbsp;".
    out.push_back(placeholderParagraph(QString(QChar(0x00A0))));
    return;
  }
  if (type == QLatin1String("heading") && !children.empty()) {
    // Markdown has no blocks under a heading: they follow it instead of being lost.
    out.push_back(rebuild(node, type, Json::array()));
    for (Json &child : children) out.push_back(std::move(child));
    return;
  }
  out.push_back(rebuild(node, type, std::move(children)));
}

}  // namespace detail_md_subset

// Accepts either a map with a "document" object or the root block itself, and always returns the
// form with "document". The root is rebuilt here and not by appendReduced, since the result must
// be one block and appendReduced may give several.
Json MdNoteCodec::toSubset(const Json &documentJson) {
  namespace mds = detail_md_subset;
  const Json *root = &documentJson;
  if (documentJson.is_object()) {
    auto document = documentJson.find("document");
    if (document != documentJson.end() && document->is_object()) root = &*document;
  }
  // The root's blocks are read where they stand: nothing of the argument is copied but data.
  const Json &rootNode = root->is_object() ? *root : blockData(Json());
  const std::vector<const Json *> blocks = mds::mapChildren(rootNode);
  // Blank paragraphs at both ends of the root are dropped, while those in between become no-break
  // spaces: blank, "a", blank, "b", blank gives "a", a no-break space, "b". If all are blank,
  // `first` meets `last` and the child list is empty.
  size_t first = 0, last = blocks.size();
  while (first < last && mds::isBlankParagraph(*blocks[first])) ++first;
  while (last > first && mds::isBlankParagraph(*blocks[last - 1])) --last;
  Json children = Json::array();
  for (size_t i = first; i < last; ++i) mds::appendReduced(children, *blocks[i], 1);
  const QString type = jsonString(rootNode, "type");
  Json reduced = Json::array();
  if (isMdSupportedBlockType(type)) {
    reduced.push_back(mds::rebuild(rootNode, type, std::move(children)));
  } else {
    Json paragraph = Json::object();
    paragraph["type"] = "paragraph";
    paragraph["data"] = Json{{"delta", mds::plainDelta(rootNode)}};
    paragraph["children"] = std::move(children);
    reduced.push_back(std::move(paragraph));
  }
  Json out = Json::object();
  out["document"] = reduced.empty() ? Json::object() : std::move(reduced.front());
  return out;
}

// Changes nothing: it counts the block types that the note format lacks, plus "_styling" for
// supported blocks with colour or alignment, and turns each kind into one line for the user. The
// lines follow the order in which the kinds first appear.
SubsetAnalysis MdNoteCodec::analyze(const Json &content) {
  namespace mds = detail_md_subset;
  const Json *root = &content;
  if (content.is_object()) {
    auto document = content.find("document");
    if (document != content.end() && document->is_object()) root = &*document;
  }
  QStringList kinds;
  QHash<QString, int> counts;
  const auto count = [&](const QString &kind) {
    // The test must come before the increment, because `counts[kind]` adds the key.
    if (!counts.contains(kind)) kinds << kind;
    ++counts[kind];
  };
  // Pre-order walk with an explicit stack: any map is accepted, however deep.
  std::vector<const Json *> stack{root};
  while (!stack.empty()) {
    const Json *node = stack.back();
    stack.pop_back();
    if (!node->is_object()) continue;
    auto type = node->find("type");
    if (type != node->end() && type->is_string()) {
      const QString name = fromStd(type->get_ref<const std::string &>());
      if (!isMdSupportedBlockType(name)) {
        count(name);
      } else {
        const Json &data = blockData(*node);
        // Left alignment is the one value that costs nothing when dropped. A block counts once as
        // styling, however many of these keys it has.
        const Json *align = mds::present(data, "align");
        if (mds::present(data, "bgColor") || mds::present(data, "font_color") ||
            (align && !(align->is_string() && align->get_ref<const std::string &>() == "left")))
          count(QStringLiteral("_styling"));
      }
    }
    const std::vector<const Json *> children = mds::mapChildren(*node);
    // The stack hands out the last entry first, so the children go on in reverse to be visited in
    // document order.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  SubsetAnalysis analysis;
  for (const QString &kind : kinds) {
    // A kind without a case below is shown under its raw type name and reported as becoming plain
    // text.
    QString label = kind, result = QStringLiteral(" → platte tekst");
    if (kind == QLatin1String("marl_table")) {
      label = QStringLiteral("tabel met opmaak/samengevoegde cellen");
      result = QStringLiteral(" → platte tabel");
    } else if (kind == QLatin1String("board")) {
      label = QStringLiteral("bord");
      result = QStringLiteral(" → opsomming");
    } else if (kind == QLatin1String("callout")) {
      label = QStringLiteral("kader");
      result = QStringLiteral(" → citaat");
    } else if (kind == QLatin1String("spreadsheet")) {
      label = QStringLiteral("rekenblad");
      result = QStringLiteral(" → platte tekst (placeholder)");
    } else if (kind == QLatin1String("toc")) {
      label = QStringLiteral("inhoudsopgave");
      result = QStringLiteral(" → platte tekst (werkt zichzelf niet meer bij)");
    } else if (kind == QLatin1String("_styling")) {
      label = QStringLiteral("tekstkleur/achtergrond/uitlijning");
      result = QStringLiteral(" → genegeerd");
    }
    const int n = counts.value(kind);
    // The count appears from two onwards: one board gives "bord → opsomming", two give "bord (2×)
    // → opsomming".
    const QString countPart = n >= 2 ? QStringLiteral(" (") + QString::number(n) + QStringLiteral("×)") : QString();
    analysis.losses.append(MdLoss{label + countPart + result});
  }
  return analysis;
}
