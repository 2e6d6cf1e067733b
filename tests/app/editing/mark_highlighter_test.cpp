/*
 * Checks the configurable mark style on text runs, both on a selection and across a document. Each
 * run marked this way carries the marl_mark flag beside its formatting. The flag is what lets a
 * later change of style find the marked runs and leave text alone that was merely made bold by
 * hand. Results are compared as dumped JSON, so the order of attributes matters as well as their
 * values.
 */
#include <gtest/gtest.h>

#include "app/editing/mark_highlighter.h"
#include "app/settings/text_styles.h"
#include "engine/editor_state/editor_state.h"

namespace {

Json docOf(const char *blocks) {
  return Json::parse(std::string(R"({"document":{"type":"page","children":)") + blocks + "}}");
}

Json deltaAt(EditorState &state, const Path &path) { return state.getNodeAtPath(path)->attributes()["delta"]; }

}  // namespace

TEST(MarkHighlighter, ToggleMarksWholeSelectionThenRemoves) {
  EditorState state(Document::fromJson(docOf(
      R"([{"type":"paragraph","data":{"delta":[{"insert":"ab"},{"insert":"cd","attributes":{"bold":true,"marl_mark":true,"font_color":"0xFFD32F2F","bg_color":"0xFFFFF9C4"}}]}}])")));
  const MarkStyle style = MarkStyle::settingsDefault();
  // Offsets 0 to 4 cover both runs, of which just "cd" is marked. A partly marked selection counts
  // as not active, so the first toggle marks the rest; both runs then have equal attributes and
  // merge into "abcd".
  state.setSelection(Selection::single(Path{0}, 0, 4));
  EXPECT_FALSE(isMarkActive(state, style));
  applyMarkStyle(state, style);
  EXPECT_TRUE(isMarkActive(state, style));
  EXPECT_EQ(deltaAt(state, {0}).dump(),
            R"([{"insert":"abcd","attributes":{"bold":true,"font_color":"0xFFD32F2F","bg_color":"0xFFFFF9C4","marl_mark":true}}])");
  applyMarkStyle(state, style);
  EXPECT_FALSE(isMarkActive(state, style));
  // Unmarking leaves "bold": false; the colours and the flag go.
  EXPECT_EQ(deltaAt(state, {0}).dump(), R"([{"insert":"abcd","attributes":{"bold":false}}])");
}

TEST(MarkHighlighter, NothingForCollapsedSelectionOrEmptyStyle) {
  EditorState state(Document::fromJson(docOf(R"([{"type":"paragraph","data":{"delta":[{"insert":"abcd"}]}}])")));
  const std::string before = state.document().toJsonText();
  state.setSelection(Selection::collapsed(Position(Path{0}, 2)));
  applyMarkStyle(state, MarkStyle::settingsDefault());
  MarkStyle empty;
  // A new MarkStyle has bold on, so turning it off leaves a style with nothing to apply.
  empty.bold = false;
  state.setSelection(Selection::single(Path{0}, 0, 4));
  applyMarkStyle(state, empty);
  EXPECT_EQ(state.document().toJsonText(), before);
}

TEST(MarkHighlighter, SelectionOverBlockWithoutTextIsNeverMarked) {
  EditorState state(Document::fromJson(docOf(
      R"([{"type":"paragraph","data":{"delta":[{"insert":"ab","attributes":{"bold":true}}]}},{"type":"divider"},
          {"type":"paragraph","data":{"delta":[{"insert":"cd","attributes":{"bold":true}}]}}])")));
  MarkStyle bold;
  // The text on both sides is bold, yet the divider between them has no text that could carry the
  // mark, so the whole range counts as unmarked.
  state.setSelection(Selection(Position(Path{0}, 0), Position(Path{2}, 2)));
  EXPECT_FALSE(isMarkActive(state, bold));
  state.setSelection(Selection::single(Path{2}, 0, 2));
  EXPECT_TRUE(isMarkActive(state, bold));
}

TEST(MarkHighlighter, RestyleTouchesOnlyFlaggedRuns) {
  MarkStyle italicBig;
  italicBig.bold = false;
  italicBig.italic = true;
  italicBig.size = 20;
  // The first run is flagged: its old bold and colour go, italic and size 20.0 come, and the href
  // stays. The second has no flag and keeps its bold, and the 7, which is no text operation,
  // passes through unchanged.
  const auto [ops, changed] = restyleMarkOps(
      Json::parse(R"([{"insert":"a","attributes":{"bold":true,"marl_mark":true,"font_color":"0xFF000000","href":"x"}},)"
                  R"({"insert":"b","attributes":{"bold":true}},7])"),
      italicBig);
  EXPECT_TRUE(changed);
  EXPECT_EQ(ops.dump(),
            R"([{"insert":"a","attributes":{"marl_mark":true,"href":"x","italic":true,"font_size":20.0}},)"
            R"({"insert":"b","attributes":{"bold":true}},7])");

  EditorState state(Document::fromJson(docOf(R"([{"type":"paragraph","data":{"delta":[{"insert":"plain"}]}}])")));
  restyleAllMarks(state, italicBig);
  // Without a flagged run there is no edit, so the user finds no empty step in the undo history.
  EXPECT_EQ(state.undoManager().undoCount(), 0u);
  EditorState marked(Document::fromJson(docOf(
      R"([{"type":"quote","data":{"delta":[{"insert":"m","attributes":{"marl_mark":true,"bold":true}}]},
          "children":[{"type":"paragraph","data":{"delta":[{"insert":"n","attributes":{"marl_mark":true}}]}}]}])")));
  restyleAllMarks(marked, italicBig);
  // The walk reaches blocks nested in other blocks, and the changes to the quote and its child
  // form one undo step.
  EXPECT_EQ(deltaAt(marked, {0, 0}).dump(), R"([{"insert":"n","attributes":{"marl_mark":true,"italic":true,"font_size":20.0}}])");
  EXPECT_EQ(marked.undoManager().undoCount(), 1u);
}

TEST(MarkHighlighter, CommandTogglesOnlyARangeAndTakesTheKeyAtACaret) {
  EditorState state(Document::fromJson(docOf(R"([{"type":"paragraph","data":{"delta":[{"insert":"abcd"}]}}])")));
  const CommandShortcutEventPtr command = markStyleCommand([] { return MarkStyle::settingsDefault(); });
  EXPECT_EQ(command->key(), QStringLiteral("apply the configured mark style to the selection"));
  state.setSelection(Selection::collapsed(Position(Path{0}, 1)));
  // At a caret the command still takes the key, though it changes nothing and records no undo
  // step.
  EXPECT_EQ(command->execute(state), KeyEventResult::handled);
  EXPECT_EQ(deltaAt(state, {0}).dump(), R"([{"insert":"abcd"}])");
  EXPECT_EQ(state.undoManager().undoCount(), 0u);
  state.setSelection(Selection::single(Path{0}, 1, 3));
  EXPECT_EQ(command->execute(state), KeyEventResult::handled);
  EXPECT_TRUE(isMarkActive(state, MarkStyle::settingsDefault()));
}
