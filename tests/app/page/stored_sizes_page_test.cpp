#include <gtest/gtest.h>

#include "app/blocks/marl_table_block.h"
#include "app/page/block_folding.h"
#include "app/page/heading_outline.h"
#include "app/page/note_document.h"
#include "app/table/marl_table_model.h"
#include "engine/core/document/document.h"
#include "engine/editor/extensions/node_extensions.h"
#include "tests/app/page/page_world.h"

namespace stored_sizes_page_test_cases {

std::string noteWith(const std::string &block) { return R"({"document":{"type":"page","children":[)" + block + "]}}"; }

std::string cellText(const char *type, const char *rowKey, int row, const char *colKey, int col, const char *text) {
  return std::string(R"({"type":")") + type + R"(","data":{")" + rowKey + R"(":)" + std::to_string(row) + R"(,")" +
         colKey + R"(":)" + std::to_string(col) + R"(},"children":[{"type":"paragraph","data":{"delta":[{"insert":")" +
         text + R"("}]}}]})";
}

const Node *firstOfType(const Node &node, const QString &type) {
  if (node.type() == type) return &node;
  for (const NodePtr &child : node.children())
    if (const Node *found = firstOfType(*child, type)) return found;
  return nullptr;
}

// A shared note of a few bytes claims a table of millions of cells: it opens with the cells it
// holds and no more empty ones than the bound, each shown by one view.
TEST(StoredSizesPage, aClaimedSizeMakesNoMoreCellsOrViewsThanTheTableHoldsAndTheBound) {
  struct Case {
    const char *name;
    std::string block;
    qsizetype cells;
    QStringList texts;
  };
  const Case cases[] = {
      {"an old table of 5000 x 500 without cells", R"({"type":"table","data":{"rowsLen":5000,"colsLen":500}})", 1, {}},
      {"an old table of 300 x 300 around one cell",
       R"({"type":"table","data":{"rowsLen":300,"colsLen":300},"children":[)" +
           cellText("table/cell", "rowPosition", 2, "colPosition", 1, "kept") + "]}",
       6, {QStringLiteral("kept")}},
      {"an old table with cells far apart",
       R"({"type":"table","data":{},"children":[)" + cellText("table/cell", "rowPosition", 4999, "colPosition", 0, "last") +
           "," + cellText("table/cell", "rowPosition", 0, "colPosition", 499, "first") + "]}",
       2, {QStringLiteral("first"), QStringLiteral("last")}},
      {"a spanning table of 5000 x 500 around one cell",
       R"({"type":"marl_table","data":{"rowsLen":5000,"colsLen":500},"children":[)" +
           cellText("marl_table_cell", "row", 1, "col", 0, "kept") + "]}",
       2, {QStringLiteral("kept")}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageWorld world(noteWith(c.block).c_str());
    const Node *table = firstOfType(*world.state().document().root(), QStringLiteral("marl_table"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->children().size(), c.cells);
    EXPECT_EQ(qsizetype(marlRowsLen(*table)) * marlColsLen(*table), c.cells);
    auto *view = dynamic_cast<MarlTableBlockView *>(NodeExtensions::context(*table, world.state()));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->childViews().size(), c.cells);
    const std::string text = world.documentText();
    for (const QString &t : c.texts) EXPECT_NE(text.find(t.toStdString()), std::string::npos) << t.toStdString();
  }
}

// Tables nested in each other: each level is converted (once, from the inside out), the text at the
// bottom is kept.
TEST(StoredSizesPage, oldTablesNestedInEachOtherOpenAsSpanningTablesAtEveryLevel) {
  // As deep as a stored note may nest them (each level is four levels of JSON; deeper text is
  // refused by the reader, and the benchmark converts 250 levels built in memory).
  constexpr int levels = 125;
  std::string block = R"({"type":"paragraph","data":{"delta":[{"insert":"bottom"}]}})";
  for (int i = 0; i < levels; ++i)
    block = R"({"type":"table","data":{"rowsLen":1,"colsLen":1},"children":[{"type":"table/cell","data":{"rowPosition":0,"colPosition":0},"children":[)" +
            block + "]}]}";
  const Document document = documentFromContent(parseJson(noteWith(block)));
  int converted = 0;
  const Node *node = document.root().get();
  while (const Node *table = firstOfType(*node, QStringLiteral("marl_table"))) {
    ++converted;
    ASSERT_EQ(table->children().size(), 1);
    node = table->children().first().get();
  }
  EXPECT_EQ(converted, levels);
  EXPECT_EQ(firstOfType(*document.root(), QStringLiteral("table")), nullptr);
  ASSERT_FALSE(node->children().isEmpty());
  EXPECT_EQ(node->children().first()->delta()->toPlainText(), QStringLiteral("bottom"));
}

// Heading levels a note may store: each is read as a level from 1 to 6 by the page, its folding and
// its outline, and the page shows the headings (their placeholders name the level).
TEST(StoredSizesPage, headingLevelsOutOfRangeAreReadAsLevelsFromOneToSix) {
  struct Case {
    const char *level;
    int read;
  };
  const Case cases[] = {
      {"1e300", 6}, {"-1e300", 1}, {"9223372036854775808", 6}, {"-9223372036854775808", 1},
      {"18446744073709551615", 6}, {"2.5", 2}, {"\"3\"", 1}, {"4", 4},
  };
  std::string blocks;
  for (const Case &c : cases)
    blocks += std::string(blocks.empty() ? "" : ",") + R"({"type":"heading","data":{"level":)" + c.level + R"(,"delta":[]}})";
  PageWorld world(noteWith(blocks).c_str());
  const QList<NodePtr> &headings = world.state().document().root()->children();
  ASSERT_GE(headings.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].level);
    EXPECT_EQ(headingLevel(*headings[qsizetype(i)]), cases[i].read);
    const double tick = outlineTickWidth(headingLevel(*headings[qsizetype(i)]), 0);
    EXPECT_TRUE(tick >= 6 && tick <= 20) << tick;
  }
}

}  // namespace stored_sizes_page_test_cases
