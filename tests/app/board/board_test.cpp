/*
 * Checks the board's data model and its edit operations without any user interface. A board is
 * read from JSON, an operation changes it in memory and reports whether there is something to
 * write, and boardNodeData then merges the result into the earlier node data. Most edits are
 * therefore tested as JSON before and after. The later tests cover item order, and edits that
 * arrive from elsewhere between reading a board and changing it.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app/board/board_data.h"
#include "app/board/board_operations.h"
#include "engine/infra/json.h"

#include <functional>

namespace {

Json boardJson(const char *text) { return Json::parse(text); }

// Two stages (a, b), one label, items a1 (order 0) and a2 (order 5) in a, b1 in b, and a key the
// board does not know.
const char *const kBoardBefore = R"({"view":"board","collapsed":false,"name":"Plan","bgColor":"0xFF112233",
  "stages":[{"id":"a","name":"Open"},{"id":"b","name":"Done"}],
  "labels":[{"id":"L","name":"Bug","color":4283215696}],
  "items":[{"id":"a1","text":"One","stageId":"a","labelId":"L","order":0,"subItems":[{"id":"s1","text":"x","done":true},{"id":"s2","text":"y","done":false}]},
           {"id":"a2","text":"Two","stageId":"a","order":5,"subItems":[]},
           {"id":"b1","text":"Three","stageId":"b","order":0,"subItems":[]}],
  "extra":7})";

// The count sits behind a shared pointer because std::function copies the lambda, and all copies
// must go on with the same count. Each call of countingIds starts again, so the first new id in a
// test case is "n1".
BoardIdFactory countingIds() {
  auto n = std::make_shared<int>(0);
  return [n] { return QStringLiteral("n%1").arg(++*n); };
}

// Runs an operation on a freshly read board and returns the node data it writes (the same data
// when it writes nothing).
Json afterBoardOperation(const Json &before, const std::function<bool(BoardData &)> &op) {
  BoardData board = BoardData::fromJson(before);
  // The earlier data goes in beside the board, because keys that BoardData does not know, such as
  // "extra", can only come from there.
  return op(board) ? boardNodeData(before, board) : before;
}

}  // namespace

// Covers the defaults and clean-up on reading. "Board" with a capital is not a known view and
// becomes "list", while an empty name and a false "collapsed" on a stage are left out. Fractions
// are cut towards zero: 4.7 becomes 4, 2.9 becomes 2 and -1.5 becomes -1. A label without a colour
// gets a fixed one.
TEST(BoardData, ReadsAndWritesTheNormalisedForm) {
  const struct {
    const char *in;
    const char *out;
  } cases[] = {
      {R"({})", R"({"view":"list","collapsed":false,"stages":[],"labels":[],"items":[]})"},
      {R"({"view":"Board","name":"","stages":[{"id":"s","collapsed":false}]})",
       R"({"view":"list","collapsed":false,"stages":[{"id":"s","name":""}],"labels":[],"items":[]})"},
      {R"({"view":"board","collapsed":true,"bgColor":"0x00FF0000","stages":[{"id":"s","name":"S","collapsed":true}]})",
       R"({"view":"board","collapsed":true,"bgColor":"0x00FF0000","stages":[{"id":"s","name":"S","collapsed":true}],"labels":[],"items":[]})"},
      {R"({"labels":[{"id":"l","color":4.7},{"id":"m"}],"items":[{"id":"i","order":2.9},{"id":"j","order":-1.5,"labelId":"l","subItems":[{"id":"u"}]}]})",
       R"({"view":"list","collapsed":false,"stages":[],"labels":[{"id":"l","name":"","color":4},{"id":"m","name":"","color":4287669422}],"items":[{"id":"i","text":"","stageId":"","order":2,"subItems":[]},{"id":"j","text":"","stageId":"","labelId":"l","order":-1,"subItems":[{"id":"u","text":"","done":false}]}]})"},
  };
  for (const auto &c : cases) {
    const BoardData board = BoardData::fromJson(boardJson(c.in));
    // The expected text is parsed and printed again by the same function as the result, so spacing
    // in the literals plays no part.
    EXPECT_EQ(jsonText(board.toJson()), jsonText(boardJson(c.out))) << c.in;
  }
}

// A missing key may have a default, but a present key of the wrong type is an error, and so is a
// stage without an id. The order 1e300 is a number, yet it fits no integer and has to be refused
// before it is converted.
TEST(BoardData, WrongTypesFailWithoutAPartialBoard) {
  const char *const cases[] = {
      R"({"view":3})", R"({"collapsed":"yes"})", R"({"stages":{}})", R"({"stages":[{"name":"no id"}]})",
      R"({"stages":[{"id":5}]})", R"({"stages":["s"]})", R"({"items":[{"id":"i","order":"1"}]})",
      R"({"items":[{"id":"i","subItems":[{"id":"u","done":1}]}]})", R"({"labels":[{"id":"l","color":"red"}]})",
      R"({"name":false})", R"([])", R"({"items":[{"id":"i","order":1e300}]})",
  };
  // EXPECT_THROW accepts this one exception type only, so an error from the JSON library itself
  // that leaked out would fail the test.
  for (const char *c : cases) EXPECT_THROW(BoardData::fromJson(boardJson(c)), BoardFormatError) << c;
}

TEST(BoardData, ItemsInAStageAndPlainText) {
  const BoardData board = BoardData::fromJson(boardJson(kBoardBefore));
  // The items come in the sequence of their order: a1 with 0 before a2 with 5. An unknown stage
  // gives an empty list and not an error.
  const auto items = board.itemsIn(QStringLiteral("a"));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].id, QStringLiteral("a1"));
  EXPECT_TRUE(board.itemsIn(QStringLiteral("zz")).empty());
  // Sub-items are indented below their item with their done state, and there is no line break at
  // the end. Without an argument the stages follow each other in the same form.
  EXPECT_EQ(board.plainText(QStringLiteral("a")), QStringLiteral("# Open\n- One\n  [x] x\n  [ ] y\n- Two"));
  EXPECT_EQ(board.plainText(), QStringLiteral("# Open\n- One\n  [x] x\n  [ ] y\n- Two\n# Done\n- Three"));
  EXPECT_EQ(BoardData::fromJson(boardJson("{}")).plainText(), QString());
}

TEST(BoardOperations, EachEditAsBeforeAndAfterJson) {
  // This board is already in normalised form. Otherwise every write would also show clean-up
  // changes that the cases below do not list.
  const Json before = boardJson(kBoardBefore);
  // Some of the cases capture these two by reference, which works because they run within this
  // test.
  const QString a = QStringLiteral("a"), b = QStringLiteral("b");
  struct Case {
    const char *name;
    std::function<bool(BoardData &)> op;
    std::function<void(Json &)> expectedChange;  // applied to `before`; null: nothing is written
  };
  const Case cases[] = {
      {"setView", [](BoardData &d) { return boardSetView(d, QStringLiteral("list")); }, [](Json &j) { j["view"] = "list"; }},
      {"toggleCollapsed", [](BoardData &d) { return boardToggleCollapsed(d); }, [](Json &j) { j["collapsed"] = true; }},
      {"rename", [](BoardData &d) { return boardRename(d, QStringLiteral("  New ")); }, [](Json &j) { j["name"] = "New"; }},
      {"rename blank removes the name", [](BoardData &d) { return boardRename(d, QStringLiteral("  ")); }, [](Json &j) { j.erase("name"); }},
      {"rename cancelled", [](BoardData &d) { return boardRename(d, std::nullopt); }, nullptr},
      {"colour", [](BoardData &d) { return boardSetColor(d, BoardColorChoice{0x80abcdefu}); }, [](Json &j) { j["bgColor"] = "0x80ABCDEF"; }},
      {"no colour removes bgColor", [](BoardData &d) { return boardSetColor(d, BoardColorChoice{}); }, [](Json &j) { j.erase("bgColor"); }},
      {"colour cancelled", [](BoardData &d) { return boardSetColor(d, std::nullopt); }, nullptr},
      {"addStage", [](BoardData &d) { return boardAddStage(d, QStringLiteral(" Later "), countingIds()); },
       [](Json &j) { j["stages"].push_back(Json::parse(R"({"id":"n1","name":"Later"})")); }},
      {"addStage blank", [](BoardData &d) { return boardAddStage(d, QStringLiteral(" "), countingIds()); }, nullptr},
      {"renameStage", [&](BoardData &d) { return boardRenameStage(d, b, QStringLiteral("Finished")); }, [](Json &j) { j["stages"][1]["name"] = "Finished"; }},
      {"renameStage blank", [&](BoardData &d) { return boardRenameStage(d, b, QStringLiteral("")); }, nullptr},
      {"renameStage gone", [](BoardData &d) { return boardRenameStage(d, QStringLiteral("x"), QStringLiteral("N")); }, nullptr},
      {"moveStage", [&](BoardData &d) { return boardMoveStage(d, b, -1); },
       [](Json &j) { std::swap(j["stages"][0], j["stages"][1]); }},
      {"moveStage past the end", [&](BoardData &d) { return boardMoveStage(d, b, 1); }, nullptr},
      {"toggleStageCollapsed", [&](BoardData &d) { return boardToggleStageCollapsed(d, a); }, [](Json &j) { j["stages"][0]["collapsed"] = true; }},
      {"deleteStage first moves items to the second", [&](BoardData &d) { return boardDeleteStage(d, a); },
       [](Json &j) {
         // The items move to the stage that takes over, but keep their own order values and their
         // places in the array. Stage b then holds the orders 0, 5 and 0.
         j["stages"].erase(0);
         j["items"][0]["stageId"] = "b";
         j["items"][1]["stageId"] = "b";
       }},
      {"deleteStage second moves items to the first", [&](BoardData &d) { return boardDeleteStage(d, b); },
       [](Json &j) {
         // Stage b is not the first, so its item goes to the first stage, again with its order
         // unchanged.
         j["stages"].erase(1);
         j["items"][2]["stageId"] = "a";
       }},
      {"deleteStage gone after the question", [](BoardData &d) { return boardDeleteStage(d, QStringLiteral("gone")); }, nullptr},
      {"addItem after the largest order", [&](BoardData &d) { return boardAddItem(d, a, QStringLiteral(" Four "), countingIds()); },
       [](Json &j) { j["items"].push_back(Json::parse(R"({"id":"n1","text":"Four","stageId":"a","order":6,"subItems":[]})")); }},
      {"addItem blank", [&](BoardData &d) { return boardAddItem(d, a, QStringLiteral("  "), countingIds()); }, nullptr},
      {"editItemText to blank keeps the item", [](BoardData &d) { return boardEditItemText(d, QStringLiteral("a2"), QStringLiteral("  ")); },
       [](Json &j) { j["items"][1]["text"] = ""; }},
      {"moveItem to the next stage's end", [](BoardData &d) { return boardMoveItem(d, QStringLiteral("a1"), 1); },
       [](Json &j) {
         // The largest order in b is 0, so the moved item gets 1 and comes last there. Its place
         // in the items array does not change; only the stage and the order say where it is shown.
         j["items"][0]["stageId"] = "b";
         j["items"][0]["order"] = 1;
       }},
      {"moveItem before the first stage", [](BoardData &d) { return boardMoveItem(d, QStringLiteral("a1"), -1); }, nullptr},
      {"reorderWithinStage", [&](BoardData &d) { return boardReorderWithinStage(d, a, 0, 2); },
       [](Json &j) {
         // The target index counts positions before the item is taken out, so 2 means behind the
         // last of two items. The stage is then numbered again from 0, which turns the 5 of a2
         // into 0.
         j["items"][0]["order"] = 1;
         j["items"][1]["order"] = 0;
       }},
      {"reorderWithinStage out of range", [&](BoardData &d) { return boardReorderWithinStage(d, a, 0, 9); }, nullptr},
      {"deleteItem", [](BoardData &d) { return boardDeleteItem(d, QStringLiteral("a2")).has_value(); }, [](Json &j) { j["items"].erase(1); }},
      {"deleteItem gone", [](BoardData &d) { return boardDeleteItem(d, QStringLiteral("zz")).has_value(); }, nullptr},
      {"addSubItem", [](BoardData &d) { return boardAddSubItem(d, QStringLiteral("a2"), QStringLiteral("z"), countingIds()); },
       [](Json &j) { j["items"][1]["subItems"].push_back(Json::parse(R"({"id":"n1","text":"z","done":false})")); }},
      {"addSubItem to a missing item", [](BoardData &d) { return boardAddSubItem(d, QStringLiteral("zz"), QStringLiteral("z"), countingIds()); }, nullptr},
      {"editSubText", [](BoardData &d) { return boardEditSubText(d, QStringLiteral("a1"), QStringLiteral("s2"), QStringLiteral(" w ")); },
       [](Json &j) { j["items"][0]["subItems"][1]["text"] = "w"; }},
      {"toggleSubItem", [](BoardData &d) { return boardToggleSubItem(d, QStringLiteral("a1"), QStringLiteral("s1")); },
       [](Json &j) { j["items"][0]["subItems"][0]["done"] = false; }},
      {"deleteSubItem", [](BoardData &d) { return boardDeleteSubItem(d, QStringLiteral("a1"), QStringLiteral("s1")); },
       [](Json &j) { j["items"][0]["subItems"].erase(0); }},
      {"reorderSub", [](BoardData &d) { return boardReorderSub(d, QStringLiteral("a1"), 1, 0); },
       [](Json &j) { std::swap(j["items"][0]["subItems"][0], j["items"][0]["subItems"][1]); }},
  };
  // Each case starts from the same data, as the board is read anew for every operation, so the
  // cases do not depend on their sequence.
  for (const Case &c : cases) {
    Json expected = before;
    // With a null change the expected data stays equal to the data before, unknown keys included.
    if (c.expectedChange) c.expectedChange(expected);
    EXPECT_EQ(jsonText(afterBoardOperation(before, c.op)), jsonText(expected)) << c.name;
  }
}

TEST(BoardOperations, SparseDataIsNormalisedOnWriteAndUnknownKeysStay) {
  // The absent "collapsed" of the board counts as false, so the toggle gives true. The same write
  // fills in the missing keys, cuts the order 2.5 to 2 and drops the false flag of the stage,
  // while "keep" passes through untouched.
  const Json before = boardJson(R"({"stages":[{"id":"s","collapsed":false}],"items":[{"id":"i","stageId":"s","order":2.5}],"keep":{"a":1}})");
  const Json after = afterBoardOperation(before, [](BoardData &d) { return boardToggleCollapsed(d); });
  EXPECT_EQ(jsonText(after), jsonText(boardJson(
      R"({"stages":[{"id":"s","name":""}],"items":[{"id":"i","text":"","stageId":"s","order":2,"subItems":[]}],"keep":{"a":1},"view":"list","collapsed":true,"labels":[]})")));
}

TEST(BoardOperations, OrdersAfterAddingReorderingAndDeletingStages) {
  BoardData board = BoardData::fromJson(boardJson(
      R"({"stages":[{"id":"a"},{"id":"b"},{"id":"c"}],"items":[{"id":"x","stageId":"b","order":0},{"id":"y","stageId":"b","order":0},{"id":"z","stageId":"b","order":3}]})"));
  ASSERT_TRUE(boardAddItem(board, QStringLiteral("a"), QStringLiteral("first"), countingIds()));
  // Stage a has no items yet, so the first one gets order 0. A new item is put at the end of the
  // items array, which is why it is found at the back.
  EXPECT_EQ(board.items.back().order, 0);
  // Orders 0, 0 and 3 become 0, 1 and 2 in the new sequence.
  ASSERT_TRUE(boardReorderWithinStage(board, QStringLiteral("b"), 2, 0));
  const auto b = board.itemsIn(QStringLiteral("b"));
  // z goes from index 2 to 0. x and y both had order 0, and such a tie is settled by their
  // sequence in the array, so x stays before y.
  EXPECT_EQ(b[0].id, QStringLiteral("z"));
  EXPECT_EQ(b[1].id, QStringLiteral("x"));
  EXPECT_EQ(b[2].id, QStringLiteral("y"));
  EXPECT_EQ(b[2].order, 2);
  // A stage with items asks first and names its target; a board with one stage offers no deletion.
  const BoardStageDeletion ask = boardStageDeletion(board, QStringLiteral("b"));
  EXPECT_TRUE(ask.possible && ask.needsConfirmation);
  EXPECT_EQ(ask.itemCount, 3);
  // The stage named here is the one that deletion uses too: the first stage, as b is not the first
  // itself.
  EXPECT_EQ(ask.targetStageId, QStringLiteral("a"));
  // Stage c is empty, so nothing has to move and no question is needed.
  EXPECT_FALSE(boardStageDeletion(board, QStringLiteral("c")).needsConfirmation);
  BoardData single = BoardData::fromJson(boardJson(R"({"stages":[{"id":"a"}]})"));
  EXPECT_FALSE(boardStageDeletion(single, QStringLiteral("a")).possible);
  // The operation refuses by itself as well, so keeping the last stage does not depend on the
  // caller having asked boardStageDeletion first.
  EXPECT_FALSE(boardDeleteStage(single, QStringLiteral("a")));
}

TEST(BoardOperations, StageDeletionReadsTheBoardAgainAfterTheQuestion) {
  const Json asked = boardJson(R"({"stages":[{"id":"a"},{"id":"b"}],"items":[{"id":"i","stageId":"b","order":0}]})");
  // The answer describes the board at the moment of asking, with one item in b.
  const BoardStageDeletion question = boardStageDeletion(BoardData::fromJson(asked), QStringLiteral("b"));
  ASSERT_TRUE(question.needsConfirmation);
  // While the question is open another device adds an item to the stage and a new stage "c".
  const Json meanwhile = boardJson(
      R"({"stages":[{"id":"a"},{"id":"b"},{"id":"c","name":"New"}],"items":[{"id":"i","stageId":"b","order":0},{"id":"j","stageId":"b","order":1}]})");
  BoardData fresh = BoardData::fromJson(meanwhile);
  // Deletion takes only the stage's id, not the earlier answer, and works out target and items
  // from the fresh board. So j, which was not there when the question was asked, moves to a
  // together with i.
  ASSERT_TRUE(boardDeleteStage(fresh, QStringLiteral("b")));
  EXPECT_EQ(fresh.stages.size(), 2u);
  // Stage c moves up to index 1 in the place of b, and its presence is not undone by the deletion.
  EXPECT_EQ(fresh.stages[1].id, QStringLiteral("c"));
  EXPECT_EQ(fresh.itemsIn(QStringLiteral("a")).size(), 2u);
  // And when the stage went away during the question, nothing is written.
  BoardData gone = BoardData::fromJson(boardJson(R"({"stages":[{"id":"a"},{"id":"c"}],"items":[]})"));
  EXPECT_FALSE(boardDeleteStage(gone, QStringLiteral("b")));
}

TEST(BoardOperations, UndoPutsBackOnlyTheDeletedItem) {
  BoardData board = BoardData::fromJson(boardJson(kBoardBefore));
  // The returned record holds what is needed to put the item back later, independent of the board
  // it was taken from.
  const std::optional<BoardItemDeletion> deletion = boardDeleteItem(board, QStringLiteral("a1"));
  ASSERT_TRUE(deletion);
  // Newer edits land before the undo: a renamed stage and a new item.
  Json stored = boardNodeData(boardJson(kBoardBefore), board);
  // These edits are made in the stored JSON and not in the board above, so the undo has to work on
  // data that was read again.
  stored["stages"][0]["name"] = "Renamed";
  stored["items"].push_back(Json::parse(R"({"id":"new","text":"Later","stageId":"b","order":1,"subItems":[]})"));
  BoardData fresh = BoardData::fromJson(stored);
  ASSERT_TRUE(boardUndoDeleteItem(fresh, *deletion));
  EXPECT_EQ(fresh.stages[0].name, QStringLiteral("Renamed"));
  // Three items less the deleted one, plus the new one and the restored one, make four.
  ASSERT_EQ(fresh.items.size(), 4u);
  // The item returns to index 0 where it was, not to the end, and is compared as a whole with the
  // original.
  EXPECT_EQ(fresh.items[0], BoardData::fromJson(boardJson(kBoardBefore)).items[0]);  // order, label and sub-items back
  EXPECT_EQ(fresh.items[3].id, QStringLiteral("new"));
  // A second undo does not duplicate the item.
  EXPECT_FALSE(boardUndoDeleteItem(fresh, *deletion));
}

TEST(BoardOperations, NewIdsAreVersion4Uuids) {
  // Version 4 shows as the 4 that opens the third group, and the variant as 8, 9, a or b at the
  // start of the fourth. The anchors also rule out the braces that QUuid adds by default, and the
  // letters must be lower case.
  static const QRegularExpression uuid4(
      QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
  EXPECT_TRUE(uuid4.match(newBoardId()).hasMatch()) << newBoardId().toStdString();
  // Two calls in a row must differ, which a constant of the right shape would not pass.
  EXPECT_NE(newBoardId(), newBoardId());
}
