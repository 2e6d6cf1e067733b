#include "app/table/marl_table_model.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

#include "engine/core/document/type_error.h"
#include "engine/editor/block_component/block_node_factories.h"

namespace detail_marl_table_model {

int jsonToInt(const Json &value, int fallback) {
  if (!value.is_number()) return fallback;
  if (value.is_number_unsigned()) return int(std::min<std::uint64_t>(value.get<std::uint64_t>(), INT_MAX));
  if (value.is_number_integer())
    return int(std::clamp<std::int64_t>(value.get<std::int64_t>(), INT_MIN, INT_MAX));
  const double d = std::trunc(value.get<double>());
  if (std::isnan(d)) return fallback;
  return int(std::clamp(d, double(INT_MIN), double(INT_MAX)));
}

QList<NodePtr> emptyParagraph() { return {paragraphNode()}; }

struct GridPos {
  int row;
  int col;
  friend bool operator==(const GridPos &, const GridPos &) = default;
};
size_t qHash(const GridPos &p, size_t seed = 0) { return qHashMulti(seed, p.row, p.col); }

// The plain text of a cell's blocks, depth first, only to estimate column widths.
void appendPlainText(const Node &node, QString &out) {
  try {
    if (const std::optional<Delta> delta = node.delta()) out += delta->toPlainText();
  } catch (const TypeError &) {
    // A malformed text adds nothing to the estimate.
  }
  for (const NodePtr &child : node.children()) appendPlainText(*child, out);
}

}  // namespace detail_marl_table_model

int marlJsonInt(const Json &data, const char *key, int fallback) {
  if (!data.is_object()) return fallback;
  auto it = data.find(key);
  return it == data.end() ? fallback : detail_marl_table_model::jsonToInt(*it, fallback);
}

int marlAttrInt(const Node &node, const char *key, int fallback) { return marlJsonInt(node.attributes(), key, fallback); }

int marlRowsLen(const Node &table) { return std::clamp(marlAttrInt(table, MarlTableKeys::rowsLen, 1), 0, marlMaxRows); }
int marlColsLen(const Node &table) { return std::clamp(marlAttrInt(table, MarlTableKeys::colsLen, 1), 0, marlMaxCols); }

NodePtr marlTableNode(const QList<NodePtr> &cells, int colsLen, int rowsLen, const std::optional<QList<double>> &colWidths) {
  Json widths = Json::array();
  if (colWidths) {
    for (double w : *colWidths) widths.push_back(w);
  } else {
    for (int i = 0; i < colsLen; ++i) widths.push_back(marlDefaultColWidth);
  }
  Json data = Json::object();
  data[MarlTableKeys::rowsLen] = rowsLen;
  data[MarlTableKeys::colsLen] = colsLen;
  data[MarlTableKeys::colWidths] = std::move(widths);
  return Node::create(QString::fromLatin1(MarlTableKeys::type), std::move(data), cells);
}

NodePtr marlTableCellNode(int col, int row, const MarlCellArgs &args) {
  Json data = Json::object();
  data[MarlTableCellKeys::row] = row;
  data[MarlTableCellKeys::col] = col;
  if (args.rowSpan != 1) data[MarlTableCellKeys::rowSpan] = args.rowSpan;
  if (args.colSpan != 1) data[MarlTableCellKeys::colSpan] = args.colSpan;
  if (args.covered) data[MarlTableCellKeys::covered] = true;
  if (args.bgColor) data[MarlTableCellKeys::bgColor] = args.bgColor->toStdString();
  QList<NodePtr> children;
  if (!args.covered) children = args.children ? *args.children : detail_marl_table_model::emptyParagraph();
  return Node::create(QString::fromLatin1(MarlTableCellKeys::type), std::move(data), children);
}

NodePtr marlEmptyTable() {
  QList<NodePtr> cells;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) cells << marlTableCellNode(c, r);
  return marlTableNode(cells, 3, 3);
}

QList<MarlAnchor> marlReadAnchors(const Node &table) {
  QList<MarlAnchor> anchors;
  for (const NodePtr &cell : table.children()) {
    const Json &data = cell->attributes();
    if (auto it = data.find(MarlTableCellKeys::covered); it != data.end() && *it == Json(true)) continue;
    MarlAnchor a;
    // Positions outside the grid stay outside (-1 or the cap), without room for overflow.
    a.row = std::clamp(marlAttrInt(*cell, MarlTableCellKeys::row, 0), -1, marlMaxRows);
    a.col = std::clamp(marlAttrInt(*cell, MarlTableCellKeys::col, 0), -1, marlMaxCols);
    a.rowSpan = std::clamp(marlAttrInt(*cell, MarlTableCellKeys::rowSpan, 1), 1, marlMaxRows);
    a.colSpan = std::clamp(marlAttrInt(*cell, MarlTableCellKeys::colSpan, 1), 1, marlMaxCols);
    if (auto it = data.find(MarlTableCellKeys::bgColor); it != data.end() && it->is_string())
      a.bgColor = QString::fromStdString(it->get<std::string>());
    for (const NodePtr &child : cell->children()) a.children << child->copyWith();
    anchors << a;
  }
  return anchors;
}

QList<double> marlReadColWidths(const Node &table, int colsLen) {
  const Json &data = table.attributes();
  auto it = data.find(MarlTableKeys::colWidths);
  if (it != data.end() && it->is_array() && int(it->size()) == colsLen) {
    QList<double> widths;
    bool numbers = true;
    for (const Json &w : *it) {
      if (!w.is_number()) {
        numbers = false;
        break;
      }
      widths << w.get<double>();
    }
    if (numbers) return widths;
  }
  return QList<double>(std::max(0, colsLen), marlDefaultColWidth);
}

NodePtr marlRebuild(const QList<MarlAnchor> &anchors, int rowsLen, int colsLen, const QList<double> &colWidths) {
  using detail_marl_table_model::GridPos;
  rowsLen = std::clamp(rowsLen, 0, marlMaxRows);
  colsLen = std::clamp(colsLen, 0, marlMaxCols);
  QHash<GridPos, const MarlAnchor *> byPosition;
  for (const MarlAnchor &a : anchors) byPosition.insert({a.row, a.col}, &a);
  // Only positions inside the grid matter, so a huge stored span costs no more than the grid.
  QSet<GridPos> covered;
  for (const MarlAnchor &a : anchors) {
    const int rowEnd = int(std::min<qint64>(qint64(a.row) + a.rowSpan, rowsLen));
    const int colEnd = int(std::min<qint64>(qint64(a.col) + a.colSpan, colsLen));
    for (int r = std::max(a.row, 0); r < rowEnd; ++r)
      for (int c = std::max(a.col, 0); c < colEnd; ++c)
        if (r != a.row || c != a.col) covered.insert({r, c});
  }
  QList<NodePtr> cells;
  cells.reserve(qsizetype(rowsLen) * colsLen);
  for (int r = 0; r < rowsLen; ++r) {
    for (int c = 0; c < colsLen; ++c) {
      if (const MarlAnchor *a = byPosition.value({r, c})) {
        MarlCellArgs args{a->rowSpan, a->colSpan, false, a->bgColor, std::nullopt};
        if (!a->children.isEmpty()) args.children = a->children;
        cells << marlTableCellNode(c, r, args);
      } else if (covered.contains({r, c})) {
        cells << marlTableCellNode(c, r, MarlCellArgs{1, 1, true, std::nullopt, std::nullopt});
      } else {
        cells << marlTableCellNode(c, r);
      }
    }
  }
  return marlTableNode(cells, colsLen, rowsLen, colWidths);
}

QList<double> marlColWidthsFromPercentages(const QList<double> &percentages) {
  const qsizetype n = percentages.size();
  if (n == 0) return {};
  double sum = 0;
  for (double p : percentages) sum += p > 0 ? p : 0;
  if (!(sum > 0)) return QList<double>(n, marlDefaultColWidth);
  const double available = 660.0 - double(n + 1);
  QList<double> widths;
  widths.reserve(n);
  for (double p : percentages) widths << std::clamp(std::floor(available * (p > 0 ? p : 0) / sum), 56.0, 4000.0);
  return widths;
}

QList<double> marlColWidthsFromContent(const QList<QStringList> &rows, int colsLen) {
  if (colsLen < 1) return {};
  QList<double> weights(colsLen, 6);
  for (const QStringList &row : rows) {
    for (int c = 0; c < colsLen && c < row.size(); ++c) {
      const double length = double(row[c].toUcs4().size());
      weights[c] = std::max(weights[c], length);
    }
  }
  for (double &w : weights) w = std::clamp(w, 6.0, 34.0);
  return marlColWidthsFromPercentages(weights);
}

QList<double> marlColPercentages(const QList<double> &widths) {
  double sum = 0;
  for (double w : widths) sum += w > 0 ? w : 0;
  if (!(sum > 0)) return {};
  QList<double> out;
  out.reserve(widths.size());
  for (double w : widths) out << (w > 0 ? std::round(w / sum * 1000) / 10 : 0.0);
  return out;
}

Json convertLegacyTableJson(const Json &node) {
  using detail_marl_table_model::GridPos;
  if (!node.is_object() || node.value("type", Json()) != Json("table")) return node;
  const Json data = node.contains("data") && node["data"].is_object() ? node["data"] : Json::object();
  const Json children = node.contains("children") && node["children"].is_array() ? node["children"] : Json::array();

  QHash<GridPos, QList<NodePtr>> blocks;
  QHash<GridPos, QString> texts;
  QHash<int, double> widths;
  int maxRow = -1, maxCol = -1;
  for (const Json &child : children) {
    if (!child.is_object() || child.value("type", Json()) != Json("table/cell")) continue;
    const Json cellData = child.contains("data") && child["data"].is_object() ? child["data"] : Json::object();
    const int row = marlJsonInt(cellData, "rowPosition", -1);
    const int col = marlJsonInt(cellData, "colPosition", -1);
    if (row < 0 || col < 0 || row >= marlMaxRows || col >= marlMaxCols) continue;
    if (auto w = cellData.find("width"); w != cellData.end() && w->is_number() && w->get<double>() > 0)
      widths.insert(col, w->get<double>());
    QList<NodePtr> content;
    if (auto list = child.find("children"); list != child.end() && list->is_array()) {
      for (const Json &blockJson : *list) {
        if (!blockJson.is_object()) continue;
        try {
          content << Node::fromJson(blockJson);
        } catch (const TypeError &) {
          // A malformed block of an old table is left out rather than failing the whole document.
        }
      }
    }
    if (content.isEmpty()) content = detail_marl_table_model::emptyParagraph();
    QString text;
    for (const NodePtr &block : content) detail_marl_table_model::appendPlainText(*block, text);
    blocks.insert({row, col}, content);
    texts.insert({row, col}, text);
    maxRow = std::max(maxRow, row);
    maxCol = std::max(maxCol, col);
  }

  int rowsLen = marlJsonInt(data, "rowsLen", 0);
  if (rowsLen < 1) rowsLen = maxRow + 1;
  int colsLen = marlJsonInt(data, "colsLen", 0);
  if (colsLen < 1) colsLen = maxCol + 1;
  if (rowsLen <= 0 || colsLen <= 0) return node;
  rowsLen = std::min(rowsLen, marlMaxRows);
  colsLen = std::min(colsLen, marlMaxCols);

  QList<NodePtr> cells;
  QList<QStringList> gridTexts;
  for (int r = 0; r < rowsLen; ++r) {
    QStringList rowTexts;
    for (int c = 0; c < colsLen; ++c) {
      const auto found = blocks.constFind({r, c});
      cells << marlTableCellNode(c, r, MarlCellArgs{1, 1, false, std::nullopt,
                                                    found == blocks.cend() ? std::nullopt
                                                                           : std::optional<QList<NodePtr>>(*found)});
      rowTexts << texts.value({r, c});
    }
    gridTexts << rowTexts;
  }
  QList<double> colWidths;
  bool allWidths = true;
  for (int c = 0; c < colsLen && allWidths; ++c) {
    if (widths.contains(c)) colWidths << widths.value(c);
    else allWidths = false;
  }
  if (!allWidths) colWidths = marlColWidthsFromContent(gridTexts, colsLen);
  return marlTableNode(cells, colsLen, rowsLen, colWidths)->toJson();
}
