/*
 * Checks the editing of a note as Markdown source at two levels. The first test calls
 * replaceBlocksWithMarkdown on an editor state directly and looks at the blocks, the transactions
 * and the undo; the second goes through the dialog and its buttons. Both compare the document's
 * JSON with a copy taken beforehand.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include "app/convert/markdown_source_dialog.h"
#include "app/l10n/localization_scope.h"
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
    // Only the event sent after a transaction counts, so one transaction adds one.
    if (event.time == TransactionTime::after) ++transactions;
  });
  replaceBlocksWithMarkdown(state, QStringLiteral("# New\n\n- [x] done\n"));
  const Json blocks = state.document().toJson()["document"]["children"];
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0]["type"], "heading");
  EXPECT_EQ(blocks[1]["type"], "todo_list");
  EXPECT_EQ(transactions, 1);
  // A single undo must bring back both old paragraphs, which works only if the replacement was one
  // step.
  state.undoManager().undo();
  EXPECT_EQ(state.document().toJson(), before);
}

TEST(MarkdownSource, dialogSaveReplacesTheBlocksAndCancelKeepsThem) {
  FakeClock clock;
  QWidget window;
  new LocalizationScope(LocaleId(QStringLiteral("en")), &window);
  // Both rounds share one window, so the first dialog must be deleted before the second findChild,
  // or the old one could be found.
  for (const bool save : {true, false}) {
    EditorState state(Document(pageNode({paragraphNode(QStringLiteral("old"))})), &clock);
    const Json before = state.document().toJson();
    // The dialog has to exist as soon as this call returns, because it is looked up before any
    // event is processed.
    auto running = showMarkdownSourceDialog(&window, state);
    auto *dialog = window.findChild<QDialog *>();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QPlainTextEdit *>()->setPlainText(QStringLiteral("# Changed\n"));
    // The default button is the one that saves; in the second round the other one is pressed.
    for (QPushButton *button : dialog->findChild<QDialogButtonBox *>()->findChildren<QPushButton *>())
      if (button->isDefault() == save) button->click();
    // The dialog goes away as it closes; what was saved stays.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    if (save) EXPECT_EQ(state.document().toJson()["document"]["children"][0]["type"], "heading");
    else EXPECT_EQ(state.document().toJson(), before);
  }
}
