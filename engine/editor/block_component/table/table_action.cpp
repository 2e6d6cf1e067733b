/*
 * Edits a table by whole rows or columns: insert, delete, duplicate, clear and colour. Each ...To
 * method takes a Grid of the table, checks range and cells, then queues its changes in the
 * caller's transaction; a refused edit returns false before it queues anything. The methods
 * without To open a transaction, call their counterpart and apply the result only when it returned
 * true. The edits rely on cells being stored column by column, each column from top to bottom: in
 * a table of two by two, children 0 and 1 are column 0, and children 2 and 3 are column 1.
 */
#include "engine/editor/block_component/table/table_action.h"

#include <QHash>
#include <QPair>

#include "engine/core/transform/transaction.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/block_component/standard_block_keys.h"
#include "engine/editor/block_component/table/table_config.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/tessel_editor_log.h"

namespace {

// The table as it is now: its sizes and its cells by position (the first child at each, as the
// cell lookup finds it). Every check and every path of an edit is taken from it.
struct Grid {
  // Refers to the caller's pointer and owns nothing of it, so a Grid must not outlive that
  // pointer. The sizes and cells are read once and don't follow later changes.
  const NodePtr &table;
  int colsLen = 0;
  int rowsLen = 0;
  QHash<QPair<int, int>, NodePtr> cells;

  explicit Grid(const NodePtr &t) : table(t) {
    const Json &a = table->attributes();
    colsLen = wholeNumber(a.value(TableBlockKeys::colsLen, Json())).value_or(0);
    rowsLen = wholeNumber(a.value(TableBlockKeys::rowsLen, Json())).value_or(0);
    for (const NodePtr &child : table->children()) {
      const Json &c = child->attributes();
      const std::optional<int> col = wholeNumber(c.value(TableCellBlockKeys::colPosition, Json()));
      const std::optional<int> row = wholeNumber(c.value(TableCellBlockKeys::rowPosition, Json()));
      // A child without both positions is left out, and so is a second child at a taken position;
      // the edits then neither move nor delete it.
      if (col && row && !cells.contains(qMakePair(*col, *row))) cells.insert(qMakePair(*col, *row), child);
    }
  }

  // Gives a null pointer where there is no cell, which is what the checks of the edits test for.
  NodePtr at(int col, int row) const { return cells.value(qMakePair(col, row)); }
  int count(TableDirection d) const { return d == TableDirection::row ? rowsLen : colsLen; }
  // The number of cells in one line: a row has as many as there are columns, and the other way
  // round.
  int across(TableDirection d) const { return d == TableDirection::row ? colsLen : rowsLen; }
  // The cell at `index` across the row or column `position`.
  NodePtr line(TableDirection d, int position, int index) const {
    return d == TableDirection::row ? at(index, position) : at(position, index);
  }
  // Whether every cell of the rows (columns) from..to-1 exists.
  bool hasLines(TableDirection d, int from, int to) const {
    // `to` is excluded, and an empty range counts as complete. That lets an insert at the very end
    // pass, since it has no lines to move.
    for (int p = from; p < to; ++p) {
      for (int i = 0; i < across(d); ++i) {
        if (!line(d, p, i)) return false;
      }
    }
    return true;
  }
};

const char *positionKey(TableDirection d) {
  return d == TableDirection::row ? TableCellBlockKeys::rowPosition : TableCellBlockKeys::colPosition;
}
const char *lengthKey(TableDirection d) {
  return d == TableDirection::row ? TableBlockKeys::rowsLen : TableBlockKeys::colsLen;
}

// The table lacks a cell the edit needs, or the position is out of range: "unable to insert row".
bool refuse(const char *action, TableDirection direction) {
  // Logs at debug level and answers false, so a failed check can report and leave in one
  // statement.
  TesselEditorLog::editor().debug(QStringLiteral("unable to %1 %2").arg(
      QLatin1String(action), direction == TableDirection::row ? QStringLiteral("row") : QStringLiteral("col")));
  return false;
}

double tableNumber(const Node &table, const char *key, double fallback) {
  auto it = table.attributes().find(key);
  if (it == table.attributes().end()) return fallback;
  // A value that can't be read as a number gives the fallback, just as a missing key does.
  return numberFromText(*it).value_or(fallback);
}

// The cell starts with one paragraph inside and with its position only; sizes and colours are
// added by the caller.
NodePtr newCell(int col, int row) {
  Json data = Json::object();
  data[TableCellBlockKeys::colPosition] = col;
  data[TableCellBlockKeys::rowPosition] = row;
  return Node::create(QString::fromLatin1(TableCellBlockKeys::type), std::move(data), {paragraphNode()});
}

// Moves the rows (columns) from `from` to the end by `delta`.
void shift(Transaction &t, const Grid &grid, TableDirection d, int from, int delta) {
  // The new position is worked out from the grid, not from the node, so the order of the updates
  // doesn't matter. The caller must have checked these lines with hasLines(), because a missing
  // cell would be passed on as null.
  for (int p = from; p < grid.count(d); ++p) {
    for (int i = 0; i < grid.across(d); ++i) t.updateNode(grid.line(d, p, i), Json{{positionKey(d), p + delta}});
  }
}

void apply(Transaction &&transaction, EditorState &editorState) {
  editorState.apply(std::move(transaction), {}, false, false);
}

}  // namespace

bool TableActions::addTo(Transaction &t, const NodePtr &table, int position, TableDirection d) {
  const Grid grid(table);
  const int count = grid.count(d);
  // `position` may equal the count, which means append. Only the lines from there on are checked,
  // as those are the ones that move; the neighbour before them is checked separately below. A
  // table with no cells across has nothing to insert beside.
  if (position < 0 || position > count || grid.across(d) == 0 || !grid.hasLines(d, position, count)) {
    return refuse("insert", d);
  }
  if (d == TableDirection::row) {
    // Every column's neighbour is checked before anything changes: a table must never be left
    // with some columns one row longer than others.
    for (int c = 0; c < grid.colsLen; ++c) {
      if (!grid.at(c, position > 0 ? position - 1 : 0)) return refuse("insert", d);
    }
    const double height = tableNumber(*table, TableBlockKeys::rowDefaultHeight, TableConfig().rowDefaultHeight);
    const double defaultWidth = tableNumber(*table, TableBlockKeys::colDefaultWidth, TableConfig().colDefaultWidth);
    for (int c = 0; c < grid.colsLen; ++c) {
      // May be null when the new row goes in at 2 or later, because only the neighbour and the
      // rows after it have been checked.
      const NodePtr top = grid.at(c, 0);
      NodePtr cell = newCell(c, position);
      if (top && top->attributes().contains(TableCellBlockKeys::colBackgroundColor)) {
        cell->updateAttributes(Json{{TableCellBlockKeys::colBackgroundColor, top->attributes()[TableCellBlockKeys::colBackgroundColor]}});
      }
      // The new row gets its sizes in this transaction: the column keeps its width (also when the
      // row goes first and becomes the column's width-bearing cell) and the row starts at the
      // default height until it is measured.
      double width = defaultWidth;
      if (top) width = tableNumber(*top, TableCellBlockKeys::width, defaultWidth);
      cell->updateAttributes(Json{{TableCellBlockKeys::height, numberJson(height)}, {TableCellBlockKeys::width, numberJson(width)}});
      // The rows below make room one column at a time: inserting at 1 in a table of three rows
      // turns rows 1 and 2 into 2 and 3.
      for (int r = position; r < grid.rowsLen; ++r) {
        t.updateNode(grid.at(c, r), Json{{TableCellBlockKeys::rowPosition, r + 1}});
      }
      // The new cell goes right behind its upper neighbour, inside that column's run of children.
      // At position 0 there is none, so it takes the place of the present top cell.
      const Path at = position > 0 ? grid.at(c, position - 1)->path().next() : grid.at(c, 0)->path();
      t.insertNode(at, cell, false);
    }
    t.updateNode(table, Json{{TableBlockKeys::rowsLen, grid.rowsLen + 1}});
    return true;
  }

  // The last cell of the column before marks where the new column starts. In a table of two by
  // two, inserting at 1 finds child 1, so the new cells start at child index 2.
  const NodePtr anchor = position > 0 ? grid.at(position - 1, grid.rowsLen - 1) : grid.at(0, 0);
  if (!anchor) return refuse("insert", d);
  shift(t, grid, d, position, 1);
  QList<NodePtr> added;
  for (int r = 0; r < grid.rowsLen; ++r) {
    NodePtr cell = newCell(position, r);
    // The cell of column 0 in the same row lends its row colour, so that a coloured row runs on
    // through the new column.
    const NodePtr first = grid.at(0, r);
    if (first && first->attributes().contains(TableCellBlockKeys::rowBackgroundColor)) {
      cell->updateAttributes(Json{{TableCellBlockKeys::rowBackgroundColor, first->attributes()[TableCellBlockKeys::rowBackgroundColor]}});
    }
    added.append(newCellNode(*table, cell));
  }
  // A column's cells are neighbours in the child list, so one insert takes them all; they were
  // gathered from top to bottom to keep the stored order.
  t.insertNodes(position > 0 ? anchor->path().next() : anchor->path(), added, false);
  t.updateNode(table, Json{{TableBlockKeys::colsLen, grid.colsLen + 1}});
  return true;
}

bool TableActions::deleteTo(Transaction &t, const NodePtr &table, int position, TableDirection d) {
  const Grid grid(table);
  const int count = grid.count(d);
  // Here `position` has to be an existing line. The lines after it must be complete too, since
  // they move up by one.
  if (position < 0 || position >= count || !grid.hasLines(d, position, count)) return refuse("delete", d);
  if (count == 1) {
    // The table goes; a document keeps at least one block to type in.
    const Document &document = t.document();
    if (document.root()->childCount() == 1) t.insertNode(table->path(), paragraphNode(), false);
    t.deleteNode(table);
    return true;
  }
  // Starts behind the deleted line: removing row 1 of four turns rows 2 and 3 into 1 and 2, and
  // leaves row 0 alone.
  shift(t, grid, d, position + 1, -1);
  for (int i = 0; i < grid.across(d); ++i) t.deleteNode(grid.line(d, position, i));
  t.updateNode(table, Json{{lengthKey(d), count - 1}});
  return true;
}

bool TableActions::duplicateTo(Transaction &t, const NodePtr &table, int position, TableDirection d) {
  const Grid grid(table);
  const int count = grid.count(d);
  if (position < 0 || position >= count || !grid.hasLines(d, position, count)) return refuse("duplicate", d);
  // Frees the position after the source for the copy: duplicating column 0 of two moves column 1
  // to 2, and the copy becomes 1.
  shift(t, grid, d, position + 1, 1);
  auto copyOf = [&](const NodePtr &source, int col, int row) {
    // Starting from all of the source's attributes brings its sizes and colours along; only the
    // two positions are replaced, as the copy would otherwise claim the source's place.
    Json attributes = source->attributes();
    attributes[TableCellBlockKeys::rowPosition] = row;
    attributes[TableCellBlockKeys::colPosition] = col;
    return source->copyWith(std::nullopt, std::nullopt, attributes);
  };
  if (d == TableDirection::row) {
    // A row has one cell in each column's run, so every copy is inserted separately behind its
    // source. A duplicated column is one run and goes in with a single insert.
    for (int c = 0; c < grid.colsLen; ++c) {
      const NodePtr source = grid.at(c, position);
      t.insertNode(source->path().next(), copyOf(source, c, position + 1), false);
    }
  } else {
    QList<NodePtr> copies;
    for (int r = 0; r < grid.rowsLen; ++r) copies.append(copyOf(grid.at(position, r), position + 1, r));
    t.insertNodes(grid.at(position, grid.rowsLen - 1)->path().next(), copies, false);
  }
  t.updateNode(table, Json{{lengthKey(d), count + 1}});
  return true;
}

bool TableActions::clearTo(Transaction &t, const NodePtr &table, int position, TableDirection d) {
  const Grid grid(table);
  if (position < 0 || position >= grid.count(d) || !grid.hasLines(d, position, position + 1)) {
    return refuse("clear", d);
  }
  for (int i = 0; i < grid.across(d); ++i) t.insertNode(grid.line(d, position, i)->path().child(0), paragraphNode(), false);
  return true;
}

bool TableActions::setBgColorTo(Transaction &t, const NodePtr &table, int position, const std::optional<QString> &color,
                                TableDirection d) {
  const Grid grid(table);
  // Nothing moves here, so only the coloured line itself has to be complete; gaps elsewhere in the
  // table don't matter.
  if (position < 0 || position >= grid.count(d) || !grid.hasLines(d, position, position + 1)) {
    return refuse("colour", d);
  }
  const char *key = d == TableDirection::row ? TableCellBlockKeys::rowBackgroundColor : TableCellBlockKeys::colBackgroundColor;
  // Without a colour a null is sent under the key, so the update still names the key it is about.
  const Json value = color ? Json(toStd(*color)) : Json();
  for (int i = 0; i < grid.across(d); ++i) t.updateNode(grid.line(d, position, i), Json{{key, value}});
  return true;
}

// The transaction is moved into apply() on success; after a refusal it is dropped unapplied and
// the document stays as it was. The four methods below follow the same pattern.
void TableActions::add(const NodePtr &table, int position, EditorState &editorState, TableDirection direction) {
  Transaction t = editorState.transaction();
  if (addTo(t, table, position, direction)) apply(std::move(t), editorState);
}

void TableActions::delete_(const NodePtr &table, int position, EditorState &editorState, TableDirection direction) {
  Transaction t = editorState.transaction();
  if (deleteTo(t, table, position, direction)) apply(std::move(t), editorState);
}

void TableActions::duplicate(const NodePtr &table, int position, EditorState &editorState, TableDirection direction) {
  Transaction t = editorState.transaction();
  if (duplicateTo(t, table, position, direction)) apply(std::move(t), editorState);
}

void TableActions::clear(const NodePtr &table, int position, EditorState &editorState, TableDirection direction) {
  Transaction t = editorState.transaction();
  if (clearTo(t, table, position, direction)) apply(std::move(t), editorState);
}

void TableActions::setBgColor(const NodePtr &table, int position, EditorState &editorState,
                              const std::optional<QString> &color, TableDirection direction) {
  Transaction t = editorState.transaction();
  if (setBgColorTo(t, table, position, color, direction)) apply(std::move(t), editorState);
}
