// A note nested as deeply as the app reads opens from the local store in the page the app builds,
// takes typing in its deepest block and saves it; a note nested beyond that (a crafted or shared
// one: blocks twenty thousand deep, a value a hundred thousand deep) is refused with the reader's
// message when it is opened: nothing overflows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <string>

#include "app/data/local/local_dao.h"
#include "app/convert/md_note_content.h"
#include "app/note_session/note_session.h"
#include "app/page/editor_page.h"
#include "app/page/note_document.h"
#include "engine/core/document/document.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/json_nesting.h"
#include "tests/app/data/repository_world.h"
#include "tests/support/await_task.h"

namespace deep_note_test {

// Blocks nested `levels` deep inside the page, the innermost a paragraph with a bold run; JSON
// nests 2 levels per block, and 3 + 5 around them.
std::string nestedNote(int levels, const std::string &innermostData = R"("delta":[{"insert":"deep","attributes":{"bold":true}}])") {
  std::string text = R"({"document":{"type":"page","children":[)";
  for (int i = 0; i < levels; ++i) text += R"({"type":"bulleted_list","data":{"delta":[{"insert":"x"}]},"children":[)";
  text += R"({"type":"paragraph","data":{)" + innermostData + "}}";
  for (int i = 0; i < levels; ++i) text += "]}";
  return text + "]}}";
}

// A hundred thousand lists inside one another, in a paragraph's data.
std::string deepValue() {
  return R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[],"x":)" +
         std::string(100000, '[') + std::string(100000, ']') + "}}]}}";
}

constexpr int levelsAtTheBound = (maxReadJsonNesting - 8) / 2;

TEST(DeepNote, OpensEditsAndSavesUpToTheBoundAndIsRefusedBeyondIt) {
  struct Case {
    const char *name;
    std::string text;
    bool opens;
  };
  const Case cases[] = {
      {"as deep as the reader goes", nestedNote(levelsAtTheBound), true},
      {"one level deeper", nestedNote(levelsAtTheBound, R"("delta":[{"insert":"deep","attributes":{"bold":{"x":1}}}])"),
       false},
      {"blocks twenty thousand deep", nestedNote(20000), false},
      {"a value a hundred thousand deep", deepValue(), false},
  };
  RepositoryWorld w;
  const auto repo = std::shared_ptr<NotesRepo>(w.repo.get(), [](NotesRepo *) {});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const NoteMeta note = w.noteStoredAs(QString::fromStdString(c.text));
    if (!c.opens) {
      try {
        await(w.repo->fetchNoteForOpening(note.id, documentFromStoredText));
        ADD_FAILURE() << "opened";
      } catch (const Json::parse_error &e) {
        EXPECT_NE(std::string(e.what()).find("JSON nested deeper than 520 levels"), std::string::npos) << e.what();
      }
      EXPECT_THROW(LocalDao::contentFromStoredText(c.text), Json::parse_error);
      EXPECT_EQ(documentFromStoredText(c.text), nullptr);
      continue;
    }
    OpenedNoteContent opened = await(w.repo->fetchNoteForOpening(note.id, documentFromStoredText));
    ASSERT_NE(opened.document, nullptr);
    ASSERT_TRUE(opened.arriving.has_value());
    NoteSessionCallbacks callbacks;
    callbacks.plainText = [](const Json &content) { return searchTextOf(content); };
    NoteSession session(std::move(*opened.arriving), note, repo, w.clock, callbacks);
    session.offerOpenedDocument(std::move(opened.document));
    std::unique_ptr<EditorPage> page(buildSessionPage(session, w.clock, nullptr));
    page->resize(800, 600);
    page->show();
    page->editor()->grab();
    // The caret at the end of the deepest block's text, and a key typed there.
    EditorState &state = *page->editorState();
    const Path deepest(QList<int>(levelsAtTheBound + 1, 0));
    ASSERT_EQ(state.getNodeAtPath(deepest)->delta()->toPlainText(), QStringLiteral("deep"));
    state.updateSelectionWithReason(Selection::collapsed(Position(deepest, 4)), SelectionUpdateReason::uiEvent);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Exclam, Qt::NoModifier, QStringLiteral("!"));
    QApplication::sendEvent(page->editor(), &key);
    page->editor()->grab();
    await(session.flushSave());
    const std::shared_ptr<const std::string> saved = await(LocalDao(*w.db, w.clock).storedNoteText(note.id));
    ASSERT_NE(saved, nullptr);
    const std::shared_ptr<Document> reopened = documentFromStoredText(*saved);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->nodeAtPath(deepest)->delta()->toPlainText(), QStringLiteral("deep!"));
    page.reset();
  }
}

}  // namespace deep_note_test
