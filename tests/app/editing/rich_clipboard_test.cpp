// Markdown detection, the line-aware plain paste, the rich copy round trip and the Markdown paste.
#include <gtest/gtest.h>

#include <QWidget>
#include <QApplication>
#include <QWidget>

#include "app/blocks/code_block.h"
#include "app/editing/rich_clipboard.h"
#include "engine/core/document/document.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor_state/editor_state.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_clipboard.h"

namespace {

// Takes the block type as a plain string, so the paste table below can use one helper for
// paragraphs, list items and headings.
NodePtr typed(const QString &type, const QString &text) {
  return Node::create(type, Json{{"delta", Delta().insert(text).toJson()}});
}

// "type:text" per top-level block.
QStringList blocksOf(const EditorState &state) {
  // Only the root's direct children are listed, and a block without a delta shows as its type and
  // a bare colon.
  QStringList out;
  for (const NodePtr &node : state.document().root()->children())
    out << node->type() + QLatin1Char(':') + (node->delta() ? node->delta()->toPlainText() : QString());
  return out;
}

}  // namespace

TEST(RichClipboard, MarkdownDetection) {
  // One block marker at the start of a line is enough, but it needs its space ("-not a list"
  // fails) and a heading has at most six signs. Inline marks count only when two different kinds
  // occur: bold with code passes, bold twice does not.
  const QList<QPair<const char *, bool>> cases{
      {"# Title", true},
      {"   ### deep", true},
      {"####### seven", false},
      {"- item", true},
      {"* item", true},
      {"12. item", true},
      {"- [x] done", true},
      {"> quoted", true},
      {"plain text\nover lines", false},
      {"**bold** and `code`", true},
      {"**one** and **two**", false},
      {"[link](https://x.nl) and `code`", true},
      {"-not a list", false},
  };
  for (const auto &[text, markdown] : cases) EXPECT_EQ(looksLikeMarkdown(QString::fromUtf8(text)), markdown) << text;
}

TEST(RichClipboard, SmartPlainPasteTable) {
  struct Case {
    const char *name;
    NodePtr block;
    int caret;
    const char *text;
    QStringList after;
    Position caretAfter;
  };
  // In the first case "\r\n" is one line end, the two blank lines become empty paragraphs and the
  // final line end adds no block, so the caret lands in {3} after "two". In the heading case "A"
  // joins "Head" and "B" takes "Tail" into a new paragraph, with the caret between them at offset
  // 1. In the last, the blank lines around "X" are dropped.
  const QList<Case> cases{
      {"blank lines between stay in a paragraph", typed(QStringLiteral("paragraph"), QString()), 0,
       "one\r\n\r\n\r\ntwo\n",
       {QStringLiteral("paragraph:one"), QStringLiteral("paragraph:"), QStringLiteral("paragraph:"),
        QStringLiteral("paragraph:two")},
       Position({3}, 3)},
      {"a list item drops blank lines", typed(QStringLiteral("bulleted_list"), QString()), 0, "one\n\n\ntwo\n",
       {QStringLiteral("bulleted_list:one"), QStringLiteral("bulleted_list:two")}, Position({1}, 3)},
      {"a heading is split around the pasted lines", typed(QStringLiteral("heading"), QStringLiteral("HeadTail")), 4,
       "A\nB", {QStringLiteral("heading:HeadA"), QStringLiteral("paragraph:BTail")}, Position({1}, 1)},
      {"one line goes in at the caret", typed(QStringLiteral("paragraph"), QStringLiteral("ab")), 1, "\n  \nX\n",
       {QStringLiteral("paragraph:aXb")}, Position({0}, 2)},
  };
  for (const Case &c : cases) {
    // A new state per case, because the paste edits the document.
    EditorState state(Document(pageNode({c.block})));
    state.updateSelectionWithReason(Selection::collapsed(Position({0}, c.caret)), SelectionUpdateReason::uiEvent);
    await(pastePlainTextSmart(state, QString::fromUtf8(c.text)));
    EXPECT_EQ(blocksOf(state), c.after) << c.name;
    EXPECT_EQ(state.selection(), Selection::collapsed(c.caretAfter)) << c.name;
  }
}

TEST(RichClipboard, RichCopyRoundTripKeepsFormattingAndBlocks) {
  ClipboardScope clipboard;
  Delta bold;
  bold.insert(QStringLiteral("bold"), Json{{"bold", true}}).insert(QStringLiteral(" word"));
  EditorState source(Document(pageNode({paragraphNode(ParagraphNodeArgs{std::nullopt, bold}), paragraphNode(QStringLiteral("second"))})));
  // Runs from the start of the first paragraph to the end of "second", which has six letters.
  source.updateSelectionWithReason(Selection(Position({0}, 0), Position({1}, 6)), SelectionUpdateReason::uiEvent);
  ASSERT_TRUE(storeRichCopy(source));
  EXPECT_EQ(clipboard.fake->value, QStringLiteral("bold word\nsecond"));

  EditorState target(Document(pageNode({paragraphNode(QString())})));
  target.updateSelectionWithReason(Selection::collapsed(Position({0}, 0)), SelectionUpdateReason::uiEvent);
  // The stored copy must still be recognised when the clipboard text differs only in its line
  // ends; taken as plain text, the paste would lose the bold.
  clipboard.fake->value = QStringLiteral("bold word\r\nsecond");  // another app's line ends
  await(handleUnifiedPaste(target));
  ASSERT_EQ(blocksOf(target), (QStringList{QStringLiteral("paragraph:bold word"), QStringLiteral("paragraph:second")}));
  // Comparing the delta's JSON shows that the bold run and its boundary survived, which the plain
  // text above cannot tell.
  EXPECT_EQ(target.getNodeAtPath({0})->delta()->toJson(), bold.toJson());
  EXPECT_EQ(target.selection(), Selection::collapsed(Position({1}, 6)));

  // A collapsed caret stores nothing and leaves the clipboard alone.
  clipboard.fake->value = QStringLiteral("kept");
  source.updateSelectionWithReason(Selection::collapsed(Position({0}, 1)), SelectionUpdateReason::uiEvent);
  EXPECT_FALSE(storeRichCopy(source));
  EXPECT_EQ(clipboard.fake->value, QStringLiteral("kept"));
}

TEST(RichClipboard, MarkdownPasteAsksAndMakesBlocks) {
  ClipboardScope clipboard;
  QWidget context;
  // The function returns a reference to a shared variable. It now points at a local widget, so it
  // has to be cleared before the test returns.
  activeEditorContext() = &context;
  std::optional<PasteChoice> answer;
  int asked = 0;
  // The asker is shared too, and the replacement refers to this test's locals, so the old one is
  // kept and put back at the end.
  PasteFormatAsker previous = pasteFormatAsker();
  pasteFormatAsker() = [&](QWidget *) -> QCoro::Task<std::optional<PasteChoice>> {
    ++asked;
    co_return answer;
  };
  clipboard.fake->value = QStringLiteral("# Title\n\n- one\n- [x] two\n");
  // Without a value the user has cancelled; the second round chooses formatted. The asker reads
  // the answer only when it is called, so setting it before the paste is enough.
  for (const std::optional<PasteChoice> choice : {std::optional<PasteChoice>(), std::optional(PasteChoice::formatted)}) {
    answer = choice;
    EditorState state(Document(pageNode({paragraphNode(QString())})));
    state.updateSelectionWithReason(Selection::collapsed(Position({0}, 0)), SelectionUpdateReason::uiEvent);
    await(handleUnifiedPaste(state));
    if (!choice) {
      EXPECT_EQ(blocksOf(state), QStringList{QStringLiteral("paragraph:")});  // cancelled: nothing
    } else {
      EXPECT_EQ(blocksOf(state), (QStringList{QStringLiteral("heading:Title"), QStringLiteral("bulleted_list:one"),
                                              QStringLiteral("todo_list:two")}));
    }
  }
  // Each of the two pastes asked exactly once.
  EXPECT_EQ(asked, 2);

  // Inside a code block the text goes in literally and nobody is asked.
  EditorState code(Document(pageNode({codeBlockNode()})));
  code.updateSelectionWithReason(Selection::collapsed(Position({0}, 0)), SelectionUpdateReason::uiEvent);
  await(handleUnifiedPaste(code));
  // The whole text stays in the one block, with its line breaks and the last line end included.
  EXPECT_EQ(code.getNodeAtPath({0})->delta()->toPlainText(), QStringLiteral("# Title\n\n- one\n- [x] two\n"));
  EXPECT_EQ(asked, 2);
  pasteFormatAsker() = previous;
  activeEditorContext() = nullptr;
}
