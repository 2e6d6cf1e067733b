/*
 * Pastes multi-line Markdown into an editor state through the replaceable paste hook, then checks
 * the resulting blocks and caret.
 */
#include <gtest/gtest.h>

#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/clipboard/editor_copy_paste.h"
#include "engine/editor_state/editor_state.h"
#include "engine/plugins/markdown/document_markdown.h"
#include "tests/support/fake_clock.h"

namespace {

// Installs the Markdown reader as the paste hook for one test.
struct MarkdownPasteScope {
  // Member initializers run before the constructor body, so the old hook is saved before it is
  // replaced.
  PasteMarkdownParser previous = pasteMarkdownParser();
  MarkdownPasteScope() { pasteMarkdownParser() = markdownPasteBlocks; }
  ~MarkdownPasteScope() { pasteMarkdownParser() = previous; }
};

}  // namespace

TEST(MarkdownPaste, severalLinesBecomeBlocksAfterTheCaretBlock) {
  MarkdownPasteScope scope;
  // Declared before the state, which receives its address, so the clock is destroyed after it.
  FakeClock clock;
  EditorState state(Document(pageNode({paragraphNode(QStringLiteral("keep"))})), &clock);
  // Offset 4 is the end of "keep".
  state.updateSelectionWithReason(Selection::single({0}, 4), SelectionUpdateReason::uiEvent);
  handlePastePlainText(state, QStringLiteral("# Heading\nplain **bold**\n\n- [x] task"));
  const Json blocks = state.document().toJson()["document"]["children"];
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(blocks[0]["data"]["delta"], Json::parse(R"([{"insert":"keep"}])"));
  EXPECT_EQ(blocks[1]["type"], "heading");
  EXPECT_EQ(blocks[2]["data"]["delta"], Json::parse(R"([{"insert":"plain "},{"insert":"bold","attributes":{"bold":true}}])"));
  EXPECT_EQ(blocks[3]["type"], "todo_list");
  // The caret lands after the last pasted block's text: "task" has 4 characters, and the "- [x] "
  // marker isn't counted.
  EXPECT_EQ(state.selection(), Selection::single({3}, 4));
}
