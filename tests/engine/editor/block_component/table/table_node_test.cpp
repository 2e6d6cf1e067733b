/*
 * Checks the table model without any view: how stored JSON becomes a grid, how sizes fall back to
 * defaults, and how row heights and column widths are changed. The first tests work on nodes that
 * stand alone, with a golden file covering many stored tables at once. The later ones put a table
 * into a document and replace text layout with a lookup of heights by text. There, changes are
 * collected in a transaction, applied with applyAll and only then read back from the same nodes; a
 * call without a transaction writes to the nodes directly.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <stdexcept>

#include "engine/core/document/document.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor/block_component/standard_block_keys.h"
#include "engine/editor/block_component/table/table_block_validation.h"
#include "engine/editor/block_component/table/table_node.h"
#include "engine/editor/block_component/table/util.h"
#include "tests/engine/editor/block_component/table/log_capture.h"
#include "tests/engine/editor/block_component/table/table_test_support.h"
#include "tests/support/fixtures.h"
#include "tests/support/qt_print.h"

namespace {

// The outer array holds columns and the inner ones their rows, the same order as table.cells.
// Whole cells are written, attributes included, so a wrong size or position shows up as well as a
// misplaced cell.
Json gridJson(const TableNode &table) {
  Json columns = Json::array();
  for (const QList<NodePtr> &column : table.cells) {
    Json cells = Json::array();
    for (const NodePtr &cell : column) cells.push_back(cell->toJson());
    columns.push_back(cells);
  }
  return columns;
}

// Starting from an array makes an empty log come out as [] and not as null.
Json linesJson(const QStringList &lines) {
  Json out = Json::array();
  for (const QString &line : lines) out.push_back(toStd(line));
  return out;
}

// Everything the model says about one stored table: the builder's verdict, the grid and sizes.
Json describe(const Json &input) {
  // Capturing starts before the node is read, and the log is taken once after validation and once
  // after the grid is built, so the messages of the two steps are recorded under separate keys.
  EditorLogCapture log;
  NodePtr node = Node::fromJson(input);
  Json out = Json::object();
  out["validate"] = validateTableBlockNode(*node);
  out["validateLog"] = linesJson(log.take());
  TableNode table(node);
  out["tableNodeLog"] = linesJson(log.take());
  out["colsLen"] = table.colsLen();
  out["rowsLen"] = table.rowsLen();
  out["colsHeight"] = table.colsHeight();
  out["tableWidth"] = table.tableWidth();
  out["config"] = table.config.toJson();
  // Added by hand because toJson leaves the border width out; without this line the golden file
  // would not cover it.
  out["config"]["borderWidth"] = table.config.borderWidth;
  out["grid"] = gridJson(table);
  return out;
}

}  // namespace

// Compares with the golden file; a mismatch leaves the whole actual result next to the test
// output for a person to compare and, when right, copy over the golden file.
TEST(TableNodeGolden, ValidationAndGridsMatchTheGoldenFile) {
  const Json cases = Json::parse(readFixture(QStringLiteral("table/table_node_cases.json")).toStdString());
  Json actual = Json::object();
  // Results are keyed by case name, so names in the input file have to be unique or a later case
  // replaces an earlier one.
  for (const Json &c : cases) actual[c["name"].get<std::string>()] = describe(c["table"]);
  // This table is built in code and then turned into JSON, so the builder's output goes through
  // the same reading path as the stored cases.
  actual["fromList 2x2 of empty texts"] = describe(TableNode::fromList({{QString(), QString()}, {QString(), QString()}}).node->toJson());

  // Written before the golden file is even read, so the actual result is there when a missing
  // entry ends the test early.
  QFile out(testOutputPath(QStringLiteral("table_node_expected.json")));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(QByteArray::fromStdString(actual.dump(1)));
  out.close();

  const Json expected = Json::parse(readFixture(QStringLiteral("table/table_node_expected.json")).toStdString());
  for (auto it = actual.begin(); it != actual.end(); ++it) {
    ASSERT_TRUE(expected.contains(it.key())) << it.key();
    // The texts are compared, not the JSON values, because 82 and 82.0 are equal as values but
    // differ as text. The indent of 1 puts members on their own lines, which keeps a failure
    // readable.
    EXPECT_EQ(it.value().dump(1), expected[it.key()].dump(1)) << it.key();
  }
  // The loop walks only the actual results; comparing the sizes catches golden entries whose case
  // is gone.
  EXPECT_EQ(expected.size(), actual.size());
}

// Pins the exact stored text: cells run column by column, so "b" at column 0, row 1 comes before
// "c" at column 1, row 0. An empty text becomes a paragraph with an empty delta, and whole sizes
// are written without a decimal part.
TEST(TableNode, FromListWritesTheStoredFormInOrder) {
  TableNode table = TableNode::fromList({{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c"), QString()}});
  EXPECT_EQ(table.node->toJson().dump(),
            R"({"type":"table","children":[)"
            R"({"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[{"insert":"a"}]}}],"data":{"colPosition":0,"rowPosition":0,"height":40,"width":160}},)"
            R"({"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[{"insert":"b"}]}}],"data":{"colPosition":0,"rowPosition":1,"height":40,"width":160}},)"
            R"({"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[{"insert":"c"}]}}],"data":{"colPosition":1,"rowPosition":0,"height":40,"width":160}},)"
            R"({"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[]}}],"data":{"colPosition":1,"rowPosition":1,"height":40,"width":160}}],)"
            R"("data":{"colsLen":2,"rowsLen":2,"colDefaultWidth":160,"rowDefaultHeight":40,"colMinimumWidth":40}})");
  EXPECT_EQ(table.cells[1][0]->childAtIndexOrNull(0)->delta()->toPlainText(), QStringLiteral("c"));
}

// The first column has two texts, so two rows are expected, and the second column with its single
// text cannot fill them.
TEST(TableNode, FromListRefusesAShortColumn) {
  EXPECT_THROW(TableNode::fromList({{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c")}}),
               std::invalid_argument);
  // Longer columns are allowed; the first one sets the number of rows.
  EXPECT_EQ(TableNode::fromList({{QStringLiteral("a")}, {QStringLiteral("b"), QStringLiteral("c")}}).rowsLen(), 1);
}

TEST(TableConfig, ReadsTextFormsAndNeverWritesTheBorder) {
  // Numbers may come as text, with spaces around them: " 30 " reads as 30. A word, null, a boolean
  // or a missing key gives the default of 160, 40, 40 or 2 for that field alone, and an array in
  // place of the object gives all four defaults.
  struct Case {
    const char *json;
    double colDefaultWidth, rowDefaultHeight, colMinimumWidth, borderWidth;
  };
  const Case cases[] = {
      {R"({"borderWidth":"3"})", 160, 40, 40, 3},
      {R"({"colDefaultWidth":100.5,"rowDefaultHeight":" 30 ","colMinimumWidth":10})", 100.5, 30, 10, 2},
      {R"({"colDefaultWidth":"wide","rowDefaultHeight":null,"colMinimumWidth":true})", 160, 40, 40, 2},
      {R"([])", 160, 40, 40, 2},
  };
  for (const Case &c : cases) {
    const TableConfig config = TableConfig::fromJson(Json::parse(c.json));
    EXPECT_EQ(config.colDefaultWidth, c.colDefaultWidth) << c.json;
    EXPECT_EQ(config.rowDefaultHeight, c.rowDefaultHeight) << c.json;
    EXPECT_EQ(config.colMinimumWidth, c.colMinimumWidth) << c.json;
    EXPECT_EQ(config.borderWidth, c.borderWidth) << c.json;
    EXPECT_FALSE(config.toJson().contains("borderWidth"));
  }
  // The fourth value, the border of 4, does not appear in the text, and 1.5 keeps its fraction
  // while whole values are written plain.
  EXPECT_EQ((TableConfig{1.5, 2, 3, 4}.toJson().dump()), R"({"colDefaultWidth":1.5,"rowDefaultHeight":2,"colMinimumWidth":3})");
}

TEST(TableCellNode, LookupAndFallbacks) {
  TableNode table = TableNode::fromList({{QStringLiteral("a")}, {QStringLiteral("b")}});
  EXPECT_EQ(getCellNode(*table.node, 1, 0), table.cells[1][0]);
  // The columns are 0 and 1, so column 2 is past the end; the lookup answers with a null pointer
  // and does not throw.
  EXPECT_EQ(getCellNode(*table.node, 2, 0), nullptr);
  // This cell has no attributes and no table around it, so the sizes below can only be the
  // built-in defaults.
  NodePtr bare = Node::create(QStringLiteral("table/cell"));
  EXPECT_EQ(TableCellNodeAttributesExtension::cellHeight(*bare), 40);
  EXPECT_EQ(TableCellNodeAttributesExtension::cellWidth(*bare), 160);
  EXPECT_EQ(toString(TableDirection::col), QStringLiteral("TableDirection.col"));
}

TEST(TableCellNode, ANewColumnAtTheEndTakesTheDefaultWidth) {
  TableNode table = TableNode::fromList({{QStringLiteral("a"), QStringLiteral("b")}});
  // Only the cell in row 1 gets 57, so finding 57 on the new cell proves that its height came from
  // its own row.
  table.cells[0][1]->updateAttributes(Json{{"height", 57}});
  // Column 1 does not exist yet, so there is no cell to copy a width from and the default of 160
  // is used. The cell is not a child of the table at this point; newCellNode fills in its
  // attributes in place.
  NodePtr appended = Node::create(QStringLiteral("table/cell"), Json{{"colPosition", 1}, {"rowPosition", 1}});
  newCellNode(*table.node, appended);
  EXPECT_EQ(appended->attributes().dump(), R"({"colPosition":1,"rowPosition":1,"height":57,"width":160})");
}

namespace {

// A table of two columns and two rows whose paragraphs measure as given (by text).
struct MeasuredTable {
  Document document;
  TableNode table;
  QHash<QString, double> heights;

  MeasuredTable()
      : document(Document::blank()),
        table(TableNode::fromList({{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c"), QStringLiteral("d")}})) {
    document.insert({0}, {table.node});
    // Results are read through table.node and table.cells after operations were applied to the
    // document, so these have to be the very nodes the document holds.
    table = TableNode(table.node);
    // A text of 20 plus 8 of padding makes a row of 28, which is less than the stored 40; updating
    // a row therefore shrinks it unless a test raises a height first.
    heights = {{QStringLiteral("a"), 20}, {QStringLiteral("b"), 20}, {QStringLiteral("c"), 20}, {QStringLiteral("d"), 20}};
  }
  // The function looks into this object's heights when it is called, so a test can change them
  // later, but it must not outlive the object. A text that is not listed measures 0.
  NodeHeightMeasure measure() const {
    return [this](const Node &node) { return heights.value(node.delta()->toPlainText()); };
  }
  // Gives the heights of both cells in row r as JSON text, for example "40/40", so that cells of
  // one row that drift apart are seen at once.
  QString row(int r) const {
    return QStringLiteral("%1/%2").arg(table.cells[0][r]->attributes()["height"].dump().c_str(),
                                       table.cells[1][r]->attributes()["height"].dump().c_str());
  }
};

}  // namespace

TEST(TableRowHeight, FollowsTheTallestCellInOneTransaction) {
  MeasuredTable t;
  t.heights[QStringLiteral("c")] = 35.25;  // wraps to a second line
  Transaction transaction(t.document);
  // Cell "c" needs 35.25 + 8 = 43.25 while "a" needs only 28; the larger value goes to both cells.
  t.table.updateRowHeight(0, t.measure(), &transaction);
  ASSERT_EQ(transaction.operations().size(), 3u);  // both cells of the row and the table's height
  applyAll(transaction);
  EXPECT_EQ(t.row(0), QStringLiteral("43.25/43.25"));
  // Heights below the default are kept: the row is as tall as its content.
  EXPECT_EQ(t.table.node->attributes()["colsHeight"].dump(), "89.25");  // 43.25 + 40 + 3 lines of 2
  EXPECT_EQ(t.row(1), QStringLiteral("40/40"));
  Transaction second(t.document);
  // Row 1 goes from 40 to 20 + 8 = 28, and the table's height follows: 2 + 43.25 + 2 + 28 + 2 =
  // 77.25.
  t.table.updateRowHeight(1, t.measure(), &second);
  applyAll(second);
  EXPECT_EQ(t.row(1), QStringLiteral("28/28"));
  EXPECT_EQ(t.table.node->attributes()["colsHeight"].dump(), "77.25");
}

TEST(TableRowHeight, WritesNothingInReadOnlyEditorsOrForSubPixelChanges) {
  struct Case {
    const char *name;
    double measured;
    bool editable;
    bool withTransaction;
  };
  const Case cases[] = {
      {"read-only, transaction", 60, false, true},
      {"read-only, direct", 60, false, false},
      {"sub-pixel", 32.3, true, true},  // stored 40 first made 32 by the run below
  };
  for (const Case &c : cases) {
    MeasuredTable t;
    // Wrapped in a QByteArray so that the characters are compared and not the two pointers.
    if (QByteArray(c.name) == "sub-pixel") {
      Transaction settle(t.document);
      t.table.updateRowHeight(0, t.measure(), &settle);  // 20 + 8 = 28
      applyAll(settle);
      // Both cells of row 0 now need 28.3 against the stored 28, a difference of 0.3 that is too
      // small to be written.
      for (const char *text : {"a", "c"}) t.heights[QString::fromLatin1(text)] = 20.3;
    } else {
      // 60 + 8 = 68 would raise the row from 40, so only the read-only flag can hold the change
      // back.
      t.heights[QStringLiteral("a")] = c.measured;
    }
    // Taken after the settling run above, whose change to 28 is intended and must not count as a
    // difference.
    const std::string before = t.document.toJsonText();
    Transaction transaction(t.document);
    // Without a transaction a change would go straight to the nodes and the operations would be
    // empty anyway, so in that case the document text is the check that matters.
    t.table.updateRowHeight(0, t.measure(), c.withTransaction ? &transaction : nullptr, c.editable);
    EXPECT_TRUE(transaction.operations().empty()) << c.name;
    EXPECT_EQ(t.document.toJsonText(), before) << c.name;
  }
}

TEST(TableColWidth, ClampsSkipsAndForces) {
  MeasuredTable t;
  int tableNotified = 0;
  // Counts notifications of the table node itself. Widths are stored on the cells, so whoever
  // listens to the table learns of a new width only if the table is notified too.
  t.table.node->addListener([&] { ++tableNotified; });

  t.table.setColWidth(1, 10, t.measure());  // below the minimum: 40 on every cell of the column
  EXPECT_EQ(t.table.cells[1][0]->attributes()["width"], 40);
  EXPECT_EQ(t.table.cells[1][1]->attributes()["width"], 40);
  EXPECT_EQ(t.table.cells[0][0]->attributes()["width"], 160);
  EXPECT_GT(tableNotified, 0);

  // The column is already 40 wide, so the call ends without an operation.
  Transaction unchanged(t.document);
  t.table.setColWidth(1, 40, t.measure(), &unchanged);
  EXPECT_TRUE(unchanged.operations().empty());

  // Rows now need 30 + 8 = 38. The width stays the same, so a height change can come only from the
  // forced run measuring again.
  for (auto it = t.heights.begin(); it != t.heights.end(); ++it) it.value() = 30;
  Transaction forced(t.document);
  t.table.setColWidth(1, 40, t.measure(), &forced, true);
  int widthUpdates = 0, heightUpdates = 0, tableUpdates = 0;
  for (const Operation &op : forced.operations()) {
    // The table sits at {0} and is sorted out first; the remaining operations belong to cells and
    // are told apart by the attribute they carry.
    if (op.path() == Path({0})) ++tableUpdates;
    else if (op.attributes().contains("width")) ++widthUpdates;
    else if (op.attributes().contains("height")) ++heightUpdates;
  }
  EXPECT_EQ(widthUpdates, 2);
  EXPECT_EQ(heightUpdates, 4);  // every row re-measured: 28 -> 38 on both cells of both rows
  EXPECT_EQ(tableUpdates, 3);   // the height after each row, then the touch
  applyAll(forced);
  EXPECT_EQ(t.table.node->attributes()["colsHeight"].dump(), "82.0");  // 2 + 38 + 2 + 38 + 2
}
