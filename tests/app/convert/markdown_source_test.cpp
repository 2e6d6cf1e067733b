#include <gtest/gtest.h>

#include "app/convert/markdown_source_dialog.h"
#include "engine/core/document/document.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor_state/editor_state.h"
#include "engine/history/undo_manager.h"
#include "tests/support/fake_clock.h"

TEST(MarkdownSource, savingReplacesEveryBlockInOneUndoableStep) {
  FakeClock clock;
  EditorState state(Document(pageNode({paragraphNode(QStringLiteral("old one")), paragraphNode(QStringLiteral("old two"))})),
                    &clock);
  const Json before = state.document().toJson();
  int transactions = 0;
  QObject::connect(&state, &EditorState::transactionStream, [&transactions](const TransactionEvent &event) {
    if (event.time == TransactionTime::after) ++transactions;
  });
  replaceBlocksWithMarkdown(state, QStringLiteral("# New\n\n- [x] done\n"));
  const Json blocks = state.document().toJson()["document"]["children"];
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0]["type"], "heading");
  EXPECT_EQ(blocks[1]["type"], "todo_list");
  EXPECT_EQ(transactions, 1);
  state.undoManager().undo();
  EXPECT_EQ(state.document().toJson(), before);
}
