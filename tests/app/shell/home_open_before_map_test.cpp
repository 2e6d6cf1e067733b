// A long note opened in the home window is shown, and takes typing, while its content map is still
// being read; what is typed then is saved once the map is there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QSemaphore>
#include <QStackedWidget>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <functional>

#include "app/data/arriving_content.h"
#include "app/note_session/note_session.h"
#include "app/page/editor_page.h"
#include "app/shell/editor_pane.h"
#include "engine/core/location/selection.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor_state/editor_state.h"
#include "tests/app/shell/shell_world.h"

namespace home_open_before_map_test {

using shell_world::FakeShellStore;
using shell_world::ShellWorld;

// Answers an open as the local store does for a long note: the editor's document at once, the
// content map later from a worker, here only once the test lets it go.
class MapHoldingStore : public FakeShellStore {
 public:
  QSemaphore letMapGo;
  // Set when the map went only because nobody let it go in time: something held the window's
  // thread waiting for it (the test itself cannot run meanwhile).
  std::atomic<bool> wentUnreleased = false;

  QCoro::Task<OpenedNoteContent> fetchNoteForOpening(QString id, DocumentFromText buildDocument,
                                                     DocumentFromText) override {
    const Json content = contents.value(id, Json::object());
    OpenedNoteContent opened;
    opened.document = buildDocument(jsonText(content));
    opened.arriving = QtConcurrent::run([this, content] {
      if (!letMapGo.tryAcquire(1, 10000)) wentUnreleased = true;
      return ArrivingContent{std::make_shared<Json>(content), nullptr};
    });
    co_return opened;
  }
};

Json lines(int count) {
  Json children = Json::array();
  for (int i = 0; i < count; ++i)
    children.push_back({{"type", "paragraph"}, {"data", {{"delta", Json::array({{{"insert", "line " + std::to_string(i)}}})}}}});
  return {{"document", {{"type", "page"}, {"children", children}}}};
}

std::string firstText(const Json &content) {
  std::string text;
  for (const Json &op : content["document"]["children"][0]["data"]["delta"]) text += op.value("insert", "");
  return text;
}

TEST(HomeWindowOpen, ALongNoteIsEditableBeforeItsContentMapArrivesAndWhatIsTypedIsSaved) {
  struct Case {
    const char *name;
    // After the key: what makes the session save (it waits for the map).
    std::function<void(ShellWorld &)> thenSave;
  };
  const Case cases[] = {
      {"the save's time comes", [](ShellWorld &w) { w.clock.advance(NoteSession::saveDelayMs); }},
      {"the tab is closed", [](ShellWorld &w) { w.shell->closeTab(QStringLiteral("long")); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ShellWorld w;
    auto store = std::make_shared<MapHoldingStore>();
    w.store = store;
    const NoteMeta note = store->addNote(QStringLiteral("long"), QStringLiteral("Long"));
    store->contents.insert(QStringLiteral("long"), lines(300));
    ShellController &shell = w.make();
    EditorPane pane(shell, defaultShellEditorPages(w.clock));
    pane.resize(1000, 800);
    pane.show();

    await(shell.selectNote(note, true));
    QCoreApplication::processEvents();
    QPointer<NoteSession> session = shell.session();
    ASSERT_TRUE(session);
    auto *page = qobject_cast<EditorPage *>(pane.stack()->currentWidget());
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->editor(), nullptr);
    EXPECT_TRUE(session->isContentArriving());
    EXPECT_FALSE(page->isMarkdownNote());
    page->editor()->grab();

    EditorState &state = *page->editorState();
    EXPECT_TRUE(state.editable());
    state.updateSelectionWithReason(Selection::single({0}, state.getNodeAtPath({0})->delta()->length()),
                                    SelectionUpdateReason::uiEvent);
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("c"));
    QApplication::sendEvent(page->editor(), &key);
    c.thenSave(w);
    QCoreApplication::processEvents();
    EXPECT_TRUE(store->saves.isEmpty());
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->isContentArriving());

    store->letMapGo.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->saves.isEmpty(); }, 5000));
    EXPECT_EQ(firstText(store->saves.last().second), "line 0c");
    EXPECT_FALSE(store->wentUnreleased);
  }
}

}  // namespace home_open_before_map_test
