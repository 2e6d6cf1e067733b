/*
 * Drives a whole editor page with key events, a drop, an outside merge and a batch of uploads, and
 * checks what the page hands back. Tests build a PageWorld from a note's JSON text, act on it
 * directly or through its page and controller, then read the reports, messages, document text or
 * selection. Where documents are compared as JSON text, key order and stray blocks count too. Work
 * that may finish later is run to its end, or given a frame, before the test looks.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <qcoro/qcorotask.h>

#include "app/note_session/editor_controller.h"
#include "app/page/editor_page.h"
#include "app/page/page_builders.h"
#include "engine/core/document/document.h"
#include "engine/core/location/selection.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor_state/editor_state.h"
#include "tests/app/page/page_world.h"
#include "tests/support/fake_clock.h"

namespace {

const char *oneParagraph = R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"ab"}]}}]}})";

TEST(EditorPage, OneTypedCharacterIsOneReportOfTheWholeDocument) {
  PageWorld w(oneParagraph);
  w.caret({0}, 2);
  w.type(QStringLiteral("c"));
  ASSERT_EQ(w.reports.size(), 1);
  EXPECT_EQ(jsonText(w.reports[0]),
            R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"abc"}]}}]}})");
}

TEST(EditorPage, RemoteMergeIsNotReportedButAnEditRightAfterItIs) {
  PageWorld w(oneParagraph);
  ASSERT_TRUE(w.controller.hasApplyRemote());
  auto merge = w.controller.applyRemote(parseJson(
      R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"remote"}]}}]}})"));
  QCoro::waitFor(std::move(merge));
  EXPECT_TRUE(w.reports.isEmpty());
  EXPECT_NE(w.documentText().find("remote"), std::string::npos);
  // In the same turn as the merge: still a local edit, still reported.
  w.caret({0}, 6);
  // Offset 6 is the end of "remote", so the report must hold "remote!": the merged text together
  // with the local key.
  w.type(QStringLiteral("!"));
  ASSERT_EQ(w.reports.size(), 1);
  EXPECT_NE(jsonText(w.reports[0]).find("remote!"), std::string::npos);
}

// The page adds the paragraph itself: normalizeDocument leaves a note with a lone code block as it
// is. An undo count of zero means the user's first undo cannot take the paragraph away again.
TEST(EditorPage, FirstFrameParagraphAfterCodeIsNeitherReportedNorUndoable) {
  PageWorld w(R"({"document":{"type":"page","children":[{"type":"code","data":{"delta":[]}}]}})");
  EXPECT_EQ(w.documentText(),
            R"({"document":{"type":"page","children":[{"type":"code","data":{"delta":[]}},{"type":"paragraph","data":{"delta":[]}}]}})");
  EXPECT_TRUE(w.reports.isEmpty());
  EXPECT_EQ(w.state().undoManager().undoCount(), 0u);
}

TEST(EditorPage, MalformedNoteShowsTheFallbackAndReportsNothing) {
  PageWorld w(R"({"document":{"type":"page","children":"broken"}})");
  EXPECT_TRUE(w.page->showsErrorFallback());
  // A note that cannot be read leaves both the page and the controller without an editor state, so
  // code that asks either one must be ready for null.
  EXPECT_EQ(w.page->editorState(), nullptr);
  EXPECT_EQ(w.controller.editorState(), nullptr);
  EXPECT_TRUE(w.reports.isEmpty());
}

TEST(EditorPage, BracketAfterBracketOpensTheNoteLinkFlowOnlyPastTheStart) {
  struct Case {
    int caretOffset;
    bool opensLink;
    const char *text;
  };
  // The block starts as "[". With the caret at 1 the typed bracket follows it, the flow opens and
  // both brackets are gone from the text; at 0 nothing stands before the caret, so the bracket
  // goes in as plain text and gives "[[".
  const Case cases[] = {{1, true, ""}, {0, false, "[["}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.caretOffset);
    PageWorld w(R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"["}]}}]}})");
    int opened = 0;
    // This callback only counts and inserts nothing, so the empty text expected in the first case
    // is the page's own doing.
    w.controller.insertNoteLink = [&](EditorState &, const Selection &) { ++opened; };
    w.caret({0}, c.caretOffset);
    w.type(QStringLiteral("["));
    w.frame();
    EXPECT_EQ(opened, c.opensLink ? 1 : 0);
    const NodePtr block = w.state().getNodeAtPath({0});
    EXPECT_EQ(block->delta()->toPlainText(), QString::fromUtf8(c.text));
  }
}

TEST(EditorPage, InactivePageIgnoresCommandsAndDrops) {
  int uploads = 0;
  PageWorld w(oneParagraph, [&](EditorPageParams &p) {
    // The counter is declared before the world and so outlives the page that holds this callback,
    // which captures it by reference.
    p.onUploadAttachment = [&](QByteArray, QString name, QString) -> QCoro::Task<AttachmentUploadResult> {
      ++uploads;
      co_return AttachmentUploadResult{QStringLiteral("u/") + name, QStringLiteral("text/plain"), name, 1, {}};
    };
  });
  w.page->setActive(false);
  w.caret({0}, 2);
  QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
  QApplication::sendEvent(w.page->editor(), &selectAll);
  EXPECT_TRUE(w.state().selection()->isCollapsed());
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/x.txt"))});
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w.page.get(), &drop);
  w.frame();
  EXPECT_EQ(uploads, 0);
  // Active again: the same key selects.
  w.page->setActive(true);
  QApplication::sendEvent(w.page->editor(), &selectAll);
  EXPECT_FALSE(w.state().selection()->isCollapsed());
}

TEST(EditorPage, ThreeFilesWithTheSecondFailingGiveTwoAdjacentAttachments) {
  PageWorld w(R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"x"}]}},{"type":"paragraph","data":{"delta":[]}},{"type":"paragraph","data":{"delta":[{"insert":"y"}]}}]}})",
              [](EditorPageParams &p) {
                p.onUploadAttachment = [](QByteArray bytes, QString name,
                                          QString mime) -> QCoro::Task<AttachmentUploadResult> {
                  // Thrown inside a coroutine, the error reaches the page when it awaits the task,
                  // not at the call.
                  if (name == QStringLiteral("b.pdf")) throw std::runtime_error("refused");
                  co_return AttachmentUploadResult{QStringLiteral("att/") + name, mime, name, bytes.size(), {}};
                };
              });
  w.caret({1}, 0);
  // The files carry only bytes and a name, so the mime type in the attachment below was worked out
  // by the code under test before the upload.
  auto task = w.page->uploadAndInsertAttachments(
      {{QByteArray("1"), QStringLiteral("a.png")}, {QByteArray("22"), QStringLiteral("b.pdf")},
       {QByteArray("333"), QStringLiteral("c.txt")}});
  QCoro::waitFor(std::move(task));
  // One message opens the batch, one names the failed file and one closes it with the count that
  // went in: 3 files less 1 refused is 2. The files that succeed get no message of their own.
  ASSERT_EQ(w.messages.size(), 3);
  EXPECT_EQ(w.messages[0], QStringLiteral("Adding 3 attachments…"));
  EXPECT_TRUE(w.messages[1].startsWith(QStringLiteral("Attachment \"b.pdf\" failed: "))) << w.messages[1].toStdString();
  EXPECT_EQ(w.messages[2], QStringLiteral("2 attachments added."));
  const Json children = w.page->contentMap()["document"]["children"];
  // The empty line becomes the files, and a new empty line below them takes the caret.
  ASSERT_EQ(children.size(), 5u);
  EXPECT_EQ(jsonText(children[1]),
            R"({"type":"attachment","data":{"storage_path":"att/a.png","mime":"image/png","file_name":"a.png","size_bytes":1}})");
  EXPECT_EQ(children[2]["data"]["file_name"], "c.txt");
  EXPECT_EQ(children[3]["type"], "paragraph");
  EXPECT_EQ(children[4]["data"]["delta"][0]["insert"], "y");
  // The blocks are now x, a.png, c.txt, the new empty line and y, so the caret belongs at path 3.
  EXPECT_EQ(w.state().selection()->start(), Position(Path{3}, 0));
}

}  // namespace

namespace {

TEST(EditorPage, DeepToggleChecksTheSubtreeInOneUndoStep) {
  PageWorld w(R"({"document":{"type":"page","children":[{"type":"todo_list","data":{"delta":[{"insert":"a"}],"checked":false},"children":[{"type":"paragraph","data":{"delta":[]},"children":[{"type":"todo_list","data":{"delta":[],"checked":false}}]},{"type":"todo_list","data":{"delta":[],"checked":false}}]},{"type":"paragraph","data":{"delta":[]}}]}})");
  const std::string before = w.documentText();
  setTodoCheckedDeep(w.state(), w.state().getNodeAtPath({0}), true);
  const std::string after = w.documentText();
  // The item and both to-dos below it (one under a paragraph) are checked.
  size_t checked = 0;
  for (size_t at = after.find("\"checked\":true"); at != std::string::npos; at = after.find("\"checked\":true", at + 1))
    ++checked;
  EXPECT_EQ(checked, 3u) << after;
  EXPECT_EQ(w.reports.size(), 1);
  // A single undo must restore the exact earlier text, which fails if the three to-dos were
  // changed in separate undo steps.
  w.state().undoManager().undo();
  EXPECT_EQ(w.documentText(), before);
}

}  // namespace
