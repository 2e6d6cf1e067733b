/*
 * Checks the table model and its edits by comparing whole tables as short text pictures. The table
 * helper turns a picture into a node tree, a model or edit function runs on it, and grid turns the
 * result back into text, so a test states its before and after in nearly the same notation.
 * Conversion and size tests start from stored JSON or bare positions instead, and check that
 * oversized grids shrink without losing the cells inside them. The tests share no state; each
 * builds its own nodes.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "app/blocks/marl_table_edits.h"
#include "app/table/marl_table_model.h"
#include "engine/core/document/node.h"
#include "engine/editor/block_component/block_node_factories.h"

namespace marl_table_model_test_cases {

// A grid as text, one line per row: each position is "R,C" of the anchor that shows there with its
// span ("a" for a 1 x 1 anchor, "a2x3" for rows x cols), "c" for covered, then the first
// paragraph's text in brackets when it has one.
QString grid(const Node &table) {
  // The output relies on the children being in row order: a line ends only when a cell's row
  // differs from the previous one. The last line is therefore flushed after the loop, and a table
  // without cells gives an empty string.
  QStringList lines;
  QString line;
  int row = 0;
  for (const NodePtr &cell : table.children()) {
    const int r = marlAttrInt(*cell, MarlTableCellKeys::row, 0);
    if (r != row) {
      lines << line.trimmed();
      line.clear();
      row = r;
    }
    // Only a JSON true counts as covered; any other value falls through and is printed as an
    // anchor. A covered cell prints nothing but "c", so text it might hold does not show up in a
    // comparison.
    if (cell->attributes().value("covered", Json(false)) == Json(true)) {
      line += QStringLiteral("c ");
      continue;
    }
    // Missing spans read as 1, so a cell without span attributes and one that stores 1 x 1 both
    // print as "a". Spans are printed as stored, not clipped to the grid.
    const int rs = marlAttrInt(*cell, MarlTableCellKeys::rowSpan, 1), cs = marlAttrInt(*cell, MarlTableCellKeys::colSpan, 1);
    line += rs == 1 && cs == 1 ? QStringLiteral("a") : QStringLiteral("a%1x%2").arg(rs).arg(cs);
    // Every block with text contributes, joined by "|", which shows the order of merged content:
    // three paragraphs a, b and c print as "[a|b|c]". Empty paragraphs are skipped, so a cell
    // holding only those prints no brackets.
    QStringList texts;
    for (const NodePtr &block : cell->children())
      if (const auto delta = block->delta(); delta && !delta->toPlainText().isEmpty()) texts << delta->toPlainText();
    if (!texts.isEmpty()) line += QLatin1Char('[') + texts.join(QLatin1Char('|')) + QLatin1Char(']');
    line += QLatin1Char(' ');
  }
  lines << line.trimmed();
  return lines.join(QLatin1Char('\n'));
}

// Builds a paragraph whose delta is one insert operation, the shape that grid reads back through
// delta().
NodePtr text(const QString &t) {
  Json data = Json::object();
  data["delta"] = Json::array({Json{{"insert", t.toStdString()}}});
  return Node::create(QStringLiteral("paragraph"), data);
}

// A table from a picture: rows of tokens, "." a plain cell, "AxB:t" an anchor spanning A x B with
// text t, "c" covered; cells without text keep one empty paragraph.
NodePtr table(const QStringList &rows, std::optional<QList<double>> widths = std::nullopt) {
  // Cells are appended row by row, left to right, the order grid needs. The column count is taken
  // from the last row, so all rows of a picture must have the same number of tokens.
  QList<NodePtr> cells;
  int cols = 0;
  for (int r = 0; r < rows.size(); ++r) {
    // Spaces separate the cells and a colon separates span from text, so a cell's text can contain
    // neither.
    const QStringList tokens = rows[r].split(QLatin1Char(' '), Qt::SkipEmptyParts);
    cols = int(tokens.size());
    for (int c = 0; c < tokens.size(); ++c) {
      const QString &t = tokens[c];
      if (t == u"c") {
        // The factory takes the column before the row, the reverse of MarlGridPos and of the edit
        // functions.
        cells << marlTableCellNode(c, r, {.covered = true});
      } else if (t == u".") {
        cells << marlTableCellNode(c, r);
      } else {
        const QStringList parts = t.split(QLatin1Char(':'));
        const QStringList span = parts[0].split(QLatin1Char('x'));
        // The span is written rows first: "2x1:b" covers two rows and one column. Both numbers are
        // required, since span[1] is read without a check. "1x1:c" is an anchor with the text c,
        // because only the bare token "c" means covered.
        MarlCellArgs args{span[0].toInt(), span[1].toInt(), false, std::nullopt, std::nullopt};
        if (parts.size() > 1) args.children = QList<NodePtr>{text(parts[1])};
        cells << marlTableCellNode(c, r, args);
      }
    }
  }
  return marlTableNode(cells, cols, int(rows.size()), widths);
}

TEST(MarlTableModel, FactoriesWriteTheStoredForm) {
  // Column 2, row 0: the arguments come column first while the stored row comes first. Comparing
  // the dumped text also pins the key order and shows that default spans and flags are left out.
  const NodePtr plain = marlTableCellNode(2, 0);
  EXPECT_EQ(Json(plain->attributes()).dump(), R"({"row":0,"col":2})");
  ASSERT_EQ(plain->childCount(), 1);
  EXPECT_EQ(plain->children()[0]->toJson(), paragraphNode()->toJson());
  // Passing spans of 1 explicitly must give the same JSON as leaving them out.
  EXPECT_EQ(marlTableCellNode(2, 0, {.rowSpan = 1, .colSpan = 1})->toJson(), marlTableCellNode(2, 0)->toJson());
  // The paragraph passed in is missing from the expected JSON: a covered cell stores its
  // attributes but no children.
  EXPECT_EQ(marlTableCellNode(1, 1, {.rowSpan = 2, .colSpan = 3, .covered = true, .bgColor = QStringLiteral("0xFF000000"),
                                     .children = QList<NodePtr>{text(QStringLiteral("x"))}})
                ->toJson()
                .dump(),
            R"({"type":"marl_table_cell","data":{"row":1,"col":1,"rowSpan":2,"colSpan":3,"covered":true,"bgColor":"0xFF000000"}})");
  // An explicit empty list means no children at all, whereas an absent list gives the one empty
  // paragraph checked above.
  EXPECT_EQ(marlTableCellNode(0, 0, {.children = QList<NodePtr>{}})->childCount(), 0);
  const NodePtr empty = marlEmptyTable();
  EXPECT_EQ(Json(empty->attributes()).dump(), R"({"rowsLen":3,"colsLen":3,"colWidths":[140.0,140.0,140.0]})");
  ASSERT_EQ(empty->childCount(), 9);
  // With three columns, index 3 is the first cell of the second row, which pins the row-by-row
  // order of the children.
  EXPECT_EQ(Json(empty->children()[3]->attributes()).dump(), R"({"row":1,"col":0})");
}

TEST(MarlTableModel, AttrIntTruncatesNumbersOnly) {
  // Fractions are cut toward zero (2.9 gives 2, -2.9 gives -2) and 1e300 saturates at INT_MAX.
  // Strings, booleans and missing keys give the caller's fallback, even when the string looks like
  // a number.
  const NodePtr node = Node::create(QStringLiteral("x"), Json::parse(R"({"a": 2.9, "b": "3", "c": true, "d": -2.9, "e": 1e300, "f": 7})"));
  EXPECT_EQ(marlAttrInt(*node, "a", 0), 2);
  EXPECT_EQ(marlAttrInt(*node, "b", 5), 5);
  EXPECT_EQ(marlAttrInt(*node, "c", 5), 5);
  EXPECT_EQ(marlAttrInt(*node, "d", 0), -2);
  EXPECT_EQ(marlAttrInt(*node, "e", 0), INT_MAX);
  EXPECT_EQ(marlAttrInt(*node, "f", 0), 7);
  EXPECT_EQ(marlAttrInt(*node, "missing", 4), 4);
}

TEST(MarlTableModel, ColumnWidthRules) {
  // 30 and 70 percent share a total of 656. Where nothing has a share, each column gets the
  // default of 140.
  EXPECT_EQ(marlColWidthsFromPercentages({30, 70}), (QList<double>{197, 459}));
  EXPECT_EQ(marlColWidthsFromPercentages({0, 0}), (QList<double>{140, 140}));
  // The narrow column is raised to 56 and the other is not reduced to pay for it, so the sum here
  // is 706 instead of 656.
  EXPECT_EQ(marlColWidthsFromPercentages({1, 99}), (QList<double>{56, 650}));
  EXPECT_EQ(marlColWidthsFromPercentages({}), QList<double>{});
  EXPECT_EQ(marlColPercentages({100, 300}), (QList<double>{25.0, 75.0}));
  // Percentages are kept to one decimal: 1 of 3 becomes 33.3 and 2 of 3 becomes 66.7. Widths that
  // add up to zero give an empty list, which avoids a division by zero.
  EXPECT_EQ(marlColPercentages({1, 2}), (QList<double>{33.3, 66.7}));
  EXPECT_EQ(marlColPercentages({0, 0}), QList<double>{});
  // Widths do not follow text length directly: 2 characters beside 50 still get 98 of 656, about
  // 15 percent, so one long cell cannot squeeze a short column to nothing.
  EXPECT_EQ(marlColWidthsFromContent({{QStringLiteral("ab"), QString(50, QLatin1Char('x'))}}, 2), (QList<double>{98, 558}));
  // A surrogate pair counts once.
  EXPECT_EQ(marlColWidthsFromContent({{QString::fromUtf8("😀😀😀😀😀😀😀"), QStringLiteral("abcdefg")}}, 2),
            (QList<double>{328, 328}));
  EXPECT_EQ(marlColWidthsFromContent({}, 0), QList<double>{});
}

TEST(MarlTableModel, RebuildCompletesTheGrid) {
  // A single anchor is enough input: the three other positions of the 2 x 2 grid are filled in as
  // covered cells.
  QList<MarlAnchor> one{{0, 0, 2, 2, std::nullopt, {text(QStringLiteral("x"))}}};
  EXPECT_EQ(grid(*marlRebuild(one, 2, 2, {140, 140})), QStringLiteral("a2x2[x] c\nc c"));
  // Where an anchor's own position lies inside another's rectangle, the anchor there is emitted.
  const NodePtr t = table({QStringLiteral("2x2:x ."), QStringLiteral(". .")});
  EXPECT_EQ(grid(*marlRebuild(marlReadAnchors(*t), 2, 2, {140, 140})), QStringLiteral("a2x2[x] a\na a"));
  // An anchor outside the grid is dropped, a huge span costs no more than the grid.
  QList<MarlAnchor> anchors{{0, 0, 100000, 100000, std::nullopt, {}}, {9, 9, 1, 1, std::nullopt, {}}};
  // The span of 100000 stays in the anchor's attributes, but only the 6 positions of the 2 x 3
  // grid become cells. The anchor at 9,9 leaves no trace.
  EXPECT_EQ(grid(*marlRebuild(anchors, 2, 3, {1, 2, 3})), QStringLiteral("a100000x100000 c c\nc c c"));
}

TEST(MarlTableModel, ReadsColumnWidthsOnlyWhenTheyFit) {
  EXPECT_EQ(marlReadColWidths(*table({QStringLiteral(". .")}, QList<double>{100, 200}), 2), (QList<double>{100, 200}));
  // One width for two columns invalidates the whole list; the 100 is not kept for the first
  // column.
  EXPECT_EQ(marlReadColWidths(*table({QStringLiteral(". .")}, QList<double>{100}), 2), (QList<double>{140, 140}));
  NodePtr bad = table({QStringLiteral(". .")});
  // The count is right here but one entry is a string, and that too replaces both widths with 140.
  bad->updateAttributes(Json{{"colWidths", Json::array({1, "2"})}});
  EXPECT_EQ(marlReadColWidths(*bad, 2), (QList<double>{140, 140}));
}

TEST(MarlTableEdits, EveryEditKeepsSpansConsistent) {
  // Each edit is wrapped in a lambda because the functions differ in their arguments: the deletes
  // and the content split take the NodePtr itself, which lets them hand back the same table, while
  // the others take a reference.
  struct Case {
    const char *name;
    QStringList before;
    std::function<NodePtr(const NodePtr &)> edit;
    const char *after;
  };
  const QStringList spanDown = {QStringLiteral("2x1:s . ."), QStringLiteral("c . ."), QStringLiteral(". . .")};
  // Some results worth tracing: deleting the first row of a 2 x 1 span moves its anchor and text
  // down as a 1 x 1 cell. Merging a with b, which spans two rows, widens the rectangle to both
  // rows, so c is taken in as well. Splitting a 1 x 3 cell with content puts the two halves in the
  // first two positions and leaves the third empty. The only row or column is not deleted.
  const Case cases[] = {
      {"row inside a span", spanDown, [](const NodePtr &t) { return marlTableInsertRow(*t, 1); },
       "a3x1[s] a a\nc a a\nc a a\na a a"},
      {"row at the end", {QStringLiteral("1x1:x .")}, [](const NodePtr &t) { return marlTableInsertRow(*t, 1); }, "a[x] a\na a"},
      {"row at the start", {QStringLiteral("1x1:x .")}, [](const NodePtr &t) { return marlTableInsertRow(*t, 0); }, "a a\na[x] a"},
      {"column inside a span", {QStringLiteral("1x2:s c"), QStringLiteral(". .")},
       [](const NodePtr &t) { return marlTableInsertColumn(*t, 1); }, "a1x3[s] c c\na a a"},
      {"first row of a span", spanDown, [](const NodePtr &t) { return marlTableDeleteRow(t, 0); }, "a[s] a a\na a a"},
      {"the only row", {QStringLiteral(". .")}, [](const NodePtr &t) { return marlTableDeleteRow(t, 0); }, "a a"},
      {"the only column", {QStringLiteral("."), QStringLiteral(".")}, [](const NodePtr &t) { return marlTableDeleteColumn(t, 0); },
       "a\na"},
      {"column through a span", {QStringLiteral("1x3:s c c")}, [](const NodePtr &t) { return marlTableDeleteColumn(t, 1); },
       "a1x2[s] c"},
      {"merge into a cell that spans rows",
       {QStringLiteral("1x1:a 2x1:b ."), QStringLiteral("1x1:c c ."), QStringLiteral(". . .")},
       [](const NodePtr &t) { return marlTableMergeCells(*t, 0, 0, 0, 1); }, "a2x2[a|b|c] c a\nc c a\na a a"},
      {"split", {QStringLiteral("2x2:x c"), QStringLiteral("c c")}, [](const NodePtr &t) { return marlTableSplitCell(*t, 0, 0); },
       "a[x] a\na a"},
      {"split with content to the right", {QStringLiteral("1x3:s c c")},
       [](const NodePtr &t) { return marlTableSplitCellContent(t, 0, 0, {text(QStringLiteral("l"))}, {text(QStringLiteral("r"))}); },
       "a[l] a[r] a"},
      {"split with content below", {QStringLiteral("3x1:s"), QStringLiteral("c"), QStringLiteral("c")},
       [](const NodePtr &t) { return marlTableSplitCellContent(t, 0, 0, {text(QStringLiteral("t"))}, {text(QStringLiteral("b"))}); },
       "a[t]\na[b]\na"},
  };
  // Every case builds a fresh table, so an edit cannot influence the next one; the case name tells
  // which picture failed.
  for (const Case &c : cases) EXPECT_EQ(grid(*c.edit(table(c.before))), QString::fromLatin1(c.after)) << c.name;
}

TEST(MarlTableEdits, SameTableWhenNothingToDo) {
  const NodePtr one = table({QStringLiteral(". .")});
  // Compares the NodePtr and not the grid text, so an equal copy is not enough: the function has
  // to return the table it was given. This holds for the last row, a cell without a span and a
  // position outside the table.
  EXPECT_EQ(marlTableDeleteRow(one, 0), one);
  const NodePtr plain = table({QStringLiteral(". .")});
  EXPECT_EQ(marlTableSplitCellContent(plain, 0, 0, {}, {}), plain);
  EXPECT_EQ(marlTableSplitCellContent(plain, 5, 5, {}, {}), plain);
}

TEST(MarlTableEdits, WidthsFollowInsertedAndDeletedColumns) {
  auto widths = [](const NodePtr &t) { return marlReadColWidths(*t, marlColsLen(*t)); };
  // The new column gets the default width of 140 at its own index, and the neighbours keep theirs
  // instead of shifting.
  EXPECT_EQ(widths(marlTableInsertColumn(*table({QStringLiteral(". .")}, QList<double>{100, 200}), 1)),
            (QList<double>{100, 140, 200}));
  EXPECT_EQ(widths(marlTableDeleteColumn(table({QStringLiteral(". . .")}, QList<double>{100, 200, 300}), 1)),
            (QList<double>{100, 300}));
}

TEST(MarlTableEdits, ColoursAndMergedColourComeFromTheFirstCell) {
  NodePtr t = table({QStringLiteral(". .")});
  t = marlTableSetCellBg(*t, 0, 1, QStringLiteral("0xFF00FF00"));
  // Cell 0,0 has no colour and cell 0,1 is the coloured one, so the merged cell must have none:
  // the colour of a later cell is not used as a substitute.
  const NodePtr merged = marlTableMergeCells(*t, 0, 0, 0, 1);
  EXPECT_FALSE(merged->children()[0]->attributes().contains("bgColor"));
  // Clearing the colour removes the key altogether rather than storing a null.
  t = marlTableSetCellBg(*t, 0, 1, std::nullopt);
  EXPECT_FALSE(t->children()[1]->attributes().contains("bgColor"));
}

TEST(MarlTableModel, ConvertsLegacyTables) {
  // Without rowsLen and colsLen the size follows from the cells: row 2.7 is cut to 2, which makes
  // 3 rows, and column 1 makes 2 columns. The cell at row -1 and the child of type "text" are left
  // out.
  const Json legacy = Json::parse(R"({"type": "table", "data": {}, "children": [
      {"type": "table/cell", "data": {"rowPosition": 0, "colPosition": 0, "width": 90},
       "children": [{"type": "paragraph", "data": {"delta": [{"insert": "een"}]}}]},
      {"type": "table/cell", "data": {"rowPosition": 2.7, "colPosition": 1}, "children": []},
      {"type": "table/cell", "data": {"rowPosition": -1, "colPosition": 0}},
      {"type": "text", "data": {}}]})");
  const Json converted = convertLegacyTableJson(legacy);
  const NodePtr node = Node::fromJson(converted);
  EXPECT_EQ(marlRowsLen(*node), 3);
  EXPECT_EQ(marlColsLen(*node), 2);
  EXPECT_EQ(grid(*node), QStringLiteral("a[een] a\na a\na a"));
  // Only one column had a width: all come from the content (3 characters and nothing, weights 6 and 6).
  EXPECT_EQ(marlReadColWidths(*node, 2), (QList<double>{328, 328}));
  // When each column has a width, the values are taken over unrounded, such as 120.5.
  const Json allWidths = Json::parse(R"({"type": "table", "data": {"rowsLen": 1, "colsLen": 2}, "children": [
      {"type": "table/cell", "data": {"rowPosition": 0, "colPosition": 0, "width": 90}},
      {"type": "table/cell", "data": {"rowPosition": 0, "colPosition": 1, "width": 120.5}}]})");
  EXPECT_EQ(Json(Node::fromJson(convertLegacyTableJson(allWidths))->attributes()).dump(),
            R"({"rowsLen":1,"colsLen":2,"colWidths":[90.0,120.5]})");
  // Input that is not a legacy table, or whose cells have no position to derive a size from, comes
  // back equal to what went in.
  const Json other = Json::parse(R"({"type": "paragraph", "data": {}})");
  EXPECT_EQ(convertLegacyTableJson(other), other);
  const Json unusable = Json::parse(R"({"type": "table", "data": {}, "children": [{"type": "table/cell", "data": {}}]})");
  EXPECT_EQ(convertLegacyTableJson(unusable), unusable);
}

TEST(MarlTableModel, LegacyTablesWithoutAWidthForEveryColumnAreSizedByTheirContent) {
  // The table's "colDefaultWidth" is no width of a column: unless every column records its own,
  // the widths come from the content (weights 20 and 7).
  const char *cells = R"([
      {"type": "table/cell", "data": {"rowPosition": 0, "colPosition": 0%s},
       "children": [{"type": "paragraph", "data": {"delta": [{"insert": "Link to another note"}]}}]},
      {"type": "table/cell", "data": {"rowPosition": 0, "colPosition": 1},
       "children": [{"type": "paragraph", "data": {"delta": [{"insert": "Type [["}]}}]}])";
  // The second string is spliced into the %s of the first cell only, so at most one of the two
  // columns has a width. All four cases expect the same result: 20 of 27 parts of 656 is 486, and
  // 7 of 27 is 170.
  const struct {
    const char *tableData;
    const char *firstCellWidth;
    QList<double> widths;
  } cases[] = {
      {R"({"rowsLen": 1, "colsLen": 2, "colDefaultWidth": 160})", "", {486, 170}},
      {R"({"rowsLen": 1, "colsLen": 2, "colDefaultWidth": 160.0})", R"(, "width": 90)", {486, 170}},
      {R"({"rowsLen": 1, "colsLen": 2, "colDefaultWidth": 0})", "", {486, 170}},
      {R"({"rowsLen": 1, "colsLen": 2})", R"(, "width": 90)", {486, 170}},
  };
  for (const auto &c : cases) {
    const Json legacy = Json{{"type", "table"},
                             {"data", Json::parse(c.tableData)},
                             {"children", Json::parse(QString::asprintf(cells, c.firstCellWidth).toStdString())}};
    EXPECT_EQ(marlReadColWidths(*Node::fromJson(convertLegacyTableJson(legacy)), 2), c.widths) << c.tableData;
  }
}

TEST(MarlTableModel, StoredSizesAddNoMoreEmptyCellsThanTheBound) {
  // Rows, columns and held cells are the input, the rest is the expected result. An entry in
  // places without a value means that the held cell gets no position.
  struct Case {
    const char *name;
    qint64 rows;
    qint64 cols;
    QList<MarlGridPos> held;
    int gridRows;
    int gridCols;
    bool reflowed;
    QList<std::optional<MarlGridPos>> places;
  };
  QList<MarlGridPos> farApart;
  // 5001 cells, each in its own row and spread over 500 columns, so even the smallest rectangle
  // around them is mostly empty.
  for (qint64 i = 0; i < 5001; ++i) farApart << MarlGridPos{i, i % 500};
  // The bound is 10000 empty cells: 100 x 100 passes and 100 x 101 does not. Beyond it the grid
  // first shrinks to the rectangle from 0,0 to the farthest cell, so a cell at 2,1 gives 3 x 2. If
  // that is still too large, the cells are reflowed in reading order: 0,499 comes before 4999,0.
  // The 5001 cells go into two columns of 2501 rows, with one position left over.
  const Case cases[] = {
      {"a full table stays as stored", 2, 3, {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}, 2, 3, false,
       {MarlGridPos{0, 0}, MarlGridPos{0, 1}, MarlGridPos{0, 2}, MarlGridPos{1, 0}, MarlGridPos{1, 1}, MarlGridPos{1, 2}}},
      {"exactly the bound of empty cells", 100, 100, {}, 100, 100, false, {}},
      {"one empty cell more", 100, 101, {}, 1, 1, false, {}},
      {"5000 x 500 without cells", 5000, 500, {}, 1, 1, false, {}},
      {"300 x 300 around one cell", 300, 300, {{2, 1}}, 3, 2, false, {MarlGridPos{2, 1}}},
      {"a cell outside the stored grid", 2, 2, {{5, 5}, {1, 1}}, 2, 2, false, {std::nullopt, MarlGridPos{1, 1}}},
      {"rows without columns", 1000000000, 0, {{0, 0}}, 0, 0, false, {std::nullopt}},
      {"negative sizes", -3, 4, {}, 0, 0, false, {}},
      {"cells far apart", 5000, 500, {{4999, 0}, {0, 499}}, 2, 1, true, {MarlGridPos{1, 0}, MarlGridPos{0, 0}}},
      {"more cells far apart than one column holds", 6000, 500, farApart, 2501, 2, true, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // This local hides the grid helper for the rest of the loop body.
    const MarlGrid grid = marlBoundedGrid(c.rows, c.cols, c.held);
    EXPECT_EQ(grid.rows, c.gridRows);
    EXPECT_EQ(grid.cols, c.gridCols);
    EXPECT_EQ(grid.reflowed, c.reflowed);
    ASSERT_EQ(grid.places.size(), c.held.size());
    // An empty list of expected places means they are not compared, which spares writing out 5001
    // of them; the loop below still checks that case.
    if (!c.places.isEmpty()) {
      EXPECT_EQ(grid.places, c.places);
    }
    // Whatever the sizes claim, no more positions than twice the held cells and the bound.
    EXPECT_LE(qint64(grid.rows) * grid.cols, 2 * c.held.size() + marlMaxEmptyCells);
    // No two cells share a place, and every cell inside the stored grid has one.
    QSet<QPair<qint64, qint64>> taken;
    for (qsizetype i = 0; i < c.held.size(); ++i) {
      const MarlGridPos &p = c.held[i];
      // Inside is judged by the stored size, not the reduced one, so shrinking may not cost a cell
      // its place. With 1000000000 rows and 0 columns no position is inside.
      const bool inside = p.row >= 0 && p.col >= 0 && p.row < c.rows && p.col < c.cols;
      // This must stop the test on failure, because the lines below dereference the place.
      ASSERT_EQ(grid.places[i].has_value(), inside) << i;
      if (!inside) continue;
      EXPECT_LT(grid.places[i]->row, grid.rows);
      EXPECT_LT(grid.places[i]->col, grid.cols);
      EXPECT_FALSE(taken.contains({grid.places[i]->row, grid.places[i]->col})) << i;
      taken.insert({grid.places[i]->row, grid.places[i]->col});
    }
  }
}

TEST(MarlTableModel, LegacyTablesKeepEveryCellTheyHoldWithinTheBound) {
  struct Case {
    const char *name;
    const char *table;
    const char *grid;
  };
  // The last table stores no size, so it follows from the positions: 5000 x 500. That is too large
  // even around its two cells, and they end up in one column with "first" on top, although "last"
  // comes first in the JSON.
  const Case cases[] = {
      {"5000 x 500 without cells", R"({"type": "table", "data": {"rowsLen": 5000, "colsLen": 500}})", "a"},
      {"300 x 300 around one cell", R"({"type": "table", "data": {"rowsLen": 300, "colsLen": 300}, "children": [
          {"type": "table/cell", "data": {"rowPosition": 2, "colPosition": 1},
           "children": [{"type": "paragraph", "data": {"delta": [{"insert": "kept"}]}}]}]})",
       "a a\na a\na a[kept]"},
      {"cells far apart", R"({"type": "table", "data": {}, "children": [
          {"type": "table/cell", "data": {"rowPosition": 4999, "colPosition": 0},
           "children": [{"type": "paragraph", "data": {"delta": [{"insert": "last"}]}}]},
          {"type": "table/cell", "data": {"rowPosition": 0, "colPosition": 499},
           "children": [{"type": "paragraph", "data": {"delta": [{"insert": "first"}]}}]}]})",
       "a[first]\na[last]"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const NodePtr table = Node::fromJson(convertLegacyTableJson(Json::parse(c.table)));
    EXPECT_EQ(grid(*table), QString::fromUtf8(c.grid));
    // Each position must have its own node, including covered and empty ones; the product is
    // computed in qsizetype to avoid int overflow.
    EXPECT_EQ(table->children().size(), qsizetype(marlRowsLen(*table)) * marlColsLen(*table));
  }
}

TEST(MarlTableModel, ASpanningTableBeyondTheBoundIsRebuiltWithinIt) {
  struct Case {
    const char *name;
    const char *table;
    bool exceeds;
    const char *grid;
  };
  // The first table is within the bound and keeps its span. The second shrinks to 2 x 1 around the
  // cell at 1,0. The third has to be reflowed, and there the cell with rowSpan 9 comes out as a
  // plain 1 x 1 cell, since its old span has no meaning in the new arrangement.
  const Case cases[] = {
      {"a table as the editor makes it", R"({"type": "marl_table", "data": {"rowsLen": 1, "colsLen": 2}, "children": [
          {"type": "marl_table_cell", "data": {"row": 0, "col": 0, "colSpan": 2}},
          {"type": "marl_table_cell", "data": {"row": 0, "col": 1, "covered": true}}]})",
       false, "a1x2 c"},
      {"5000 x 500 around one cell", R"({"type": "marl_table", "data": {"rowsLen": 5000, "colsLen": 500}, "children": [
          {"type": "marl_table_cell", "data": {"row": 1, "col": 0},
           "children": [{"type": "paragraph", "data": {"delta": [{"insert": "kept"}]}}]}]})",
       true, "a\na[kept]"},
      {"cells far apart, one spanning", R"({"type": "marl_table", "data": {"rowsLen": 5000, "colsLen": 500}, "children": [
          {"type": "marl_table_cell", "data": {"row": 4999, "col": 0, "rowSpan": 9},
           "children": [{"type": "paragraph", "data": {"delta": [{"insert": "last"}]}}]},
          {"type": "marl_table_cell", "data": {"row": 0, "col": 499},
           "children": [{"type": "paragraph", "data": {"delta": [{"insert": "first"}]}}]}]})",
       true, "a[first]\na[last]"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const NodePtr table = Node::fromJson(Json::parse(c.table));
    EXPECT_EQ(marlTableExceedsBound(*table), c.exceeds);
    const NodePtr bounded = marlBoundedTable(*table);
    EXPECT_EQ(grid(*bounded), QString::fromUtf8(c.grid));
    // The rebuilt table must itself be within the bound, so that a second check does not ask for
    // another rebuild.
    EXPECT_FALSE(marlTableExceedsBound(*bounded));
  }
}

TEST(MarlTableModel, HugeStoredSizesAreClamped) {
  NodePtr t = table({QStringLiteral(". .")});
  // Sizes are limited when read: the attributes keep the values written here, while marlRowsLen
  // gives the maximum and marlColsLen turns -4 into 0.
  t->updateAttributes(Json{{"rowsLen", 100000000}, {"colsLen", -4}});
  EXPECT_EQ(marlRowsLen(*t), marlMaxRows);
  EXPECT_EQ(marlColsLen(*t), 0);
  const Json legacy = Json::parse(R"({"type": "table", "data": {"rowsLen": 100000000, "colsLen": 2}, "children": [
      {"type": "table/cell", "data": {"rowPosition": 2000000000, "colPosition": 0}}]})");
  // Conversion applies the same row limit, both to the stored count and against a cell that claims
  // row 2000000000.
  EXPECT_EQ(marlRowsLen(*Node::fromJson(convertLegacyTableJson(legacy))), marlMaxRows);
}

}  // namespace marl_table_model_test_cases
