// The editor page reporting to its note session as the app wires them: a keystroke is only
// marked, and the session reads the newest content from the page when it saves, flushes or ends.
// A save takes a snapshot of the page and writes it out on a worker, so the tests wait for the
// save to reach the store.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPromise>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <functional>
#include <memory>

#include "app/note_session/editor_controller.h"
#include "app/note_session/note_session.h"
#include "app/note_session/note_tear_down.h"
#include "app/page/block_folding.h"
#include "app/page/editor_page.h"
#include "app/page/heading_outline.h"
#include "app/page/note_document.h"
#include "engine/core/document/document.h"
#include "app/widgets/app_error_fallback.h"
#include "engine/core/location/selection.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor_state/editor_state.h"
#include "tests/app/shell/fake_notes_repo.h"
#include "tests/app/note_session/note_session_world.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_clock.h"

namespace page_session_test {

using namespace note_session_world;

// The text of a stored content map's first block.
std::string firstText(const Json &content) {
  const Json &delta = content["document"]["children"][0]["data"]["delta"];
  std::string text;
  for (const Json &op : delta) text += op.value("insert", "");
  return text;
}

// The session's note ("start") in the page the app builds for it, the caret at the end.
struct SessionPageWorld : SessionWorld {
  std::unique_ptr<EditorPage> page;

  // `beforePage` changes the session before its page is built.
  explicit SessionPageWorld(const std::function<void(SessionPageWorld &)> &beforePage = {}) {
    if (beforePage) beforePage(*this);
    page.reset(buildSessionPage(*session, clock, nullptr));
    page->resize(800, 600);
    page->show();
    frame();
    caretAtEnd();
  }
  ~SessionPageWorld() {
    page.reset();
    session.reset();
  }
  void frame() {
    if (page && page->editor()) page->editor()->grab();
    QCoreApplication::processEvents();
  }
  void caretAtEnd() {
    EditorState &state = *page->editorState();
    const int end = state.getNodeAtPath({0})->delta()->length();
    state.updateSelectionWithReason(Selection::single({0}, end), SelectionUpdateReason::uiEvent);
  }
  void type(const QString &text) {
    for (QChar c : text) {
      QKeyEvent event(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(page->editor(), &event);
    }
  }
  // Enter at the end of the last top-level block: a new block after it.
  void pressEnterAtEnd() {
    EditorState &state = *page->editorState();
    const int last = int(state.document().root()->childCount()) - 1;
    state.updateSelectionWithReason(Selection::single({last}, state.getNodeAtPath({last})->delta()->length()),
                                    SelectionUpdateReason::uiEvent);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(page->editor(), &enter);
  }
  std::string lastSavedText() const { return repo->saves.isEmpty() ? std::string() : firstText(repo->saves.last().content); }
  // Runs the event loop until the store has seen `count` saves.
  bool savesReach(qsizetype count) {
    return QTest::qWaitFor([&] { return repo->saves.size() >= count; }, 5000) && repo->saves.size() == count;
  }
};

TEST(PageSession, KeystrokesAreMarkedAndTheContentIsReadOnceWhenSaved) {
  SessionPageWorld w;
  // Moving the caret is no change.
  w.caretAtEnd();
  EXPECT_EQ(w.session->status(), SaveStatus::idle);
  EXPECT_FALSE(w.session->hasPendingChange());

  w.type(QStringLiteral("cde"));
  EXPECT_EQ(w.textsMade, 0);
  EXPECT_EQ(w.session->status(), SaveStatus::saving);
  EXPECT_TRUE(w.session->hasPendingChange());
  w.clock.advance(NoteSession::saveDelayMs - 1);
  EXPECT_TRUE(w.repo->saves.isEmpty());
  w.clock.advance(1);
  ASSERT_TRUE(w.savesReach(1));
  EXPECT_EQ(w.lastSavedText(), "startcde");
  EXPECT_TRUE(w.repo->saves[0].searchText.contains(QStringLiteral("startcde")));
  EXPECT_EQ(w.textsMade, 1);
  EXPECT_EQ(w.session->status(), SaveStatus::saved);
  EXPECT_FALSE(w.session->hasPendingChange());
}

TEST(PageSession, TheLastKeystrokeIsWrittenHoweverTheNoteIsClosed) {
  struct Case {
    const char *name;
    bool storeFails;
    std::function<void(SessionPageWorld &)> close;
  };
  const Case cases[] = {
      {"the page goes first, then the session (one window on one note)", false,
       [](SessionPageWorld &w) {
         w.page.reset();
         w.session->dispose();
       }},
      {"the session flushes and ends, the page goes later (a closed tab)", false,
       [](SessionPageWorld &w) {
         await(w.session->flushSave());
         w.session->dispose();
         w.session.reset();
         w.page.reset();
       }},
      {"the session ends while its page is still shown", false, [](SessionPageWorld &w) { w.session->dispose(); }},
      {"the page is built again for a new look, then goes", false,
       [](SessionPageWorld &w) {
         w.page->setCheckedLook(false, false);
         w.page.reset();
         w.session->dispose();
       }},
      {"the store refuses: the keystroke is kept for recovery", true,
       [](SessionPageWorld &w) {
         w.page.reset();
         w.session->dispose();
         w.clock.advance(NoteTearDown::retryDelayMs);
         w.clock.advance(NoteTearDown::retryDelayMs);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SessionPageWorld w;
    w.repo->alwaysFail = c.storeFails;
    w.type(QStringLiteral("c"));
    c.close(w);
    await(w.tearDown.whenIdle());
    ASSERT_FALSE(w.repo->saves.isEmpty());
    EXPECT_EQ(w.lastSavedText(), "startc");
    const QList<RecoveredNote> kept = w.tearDown.recoveries();
    if (c.storeFails) {
      ASSERT_EQ(kept.size(), 1);
      EXPECT_EQ(firstText(kept[0].content), "startc");
    } else {
      EXPECT_TRUE(kept.isEmpty());
    }
  }
}

TEST(PageSession, AKeystrokeDuringASaveIsSavedAfterIt) {
  SessionPageWorld w;
  w.repo->holdSaves = true;
  w.type(QStringLiteral("c"));
  w.clock.advance(NoteSession::saveDelayMs);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.repo->heldSaves() == 1; }, 5000));
  w.type(QStringLiteral("d"));
  w.clock.advance(NoteSession::saveDelayMs);
  // The second save waits for the first.
  EXPECT_EQ(w.repo->heldSaves(), 1);
  w.repo->releaseSave();
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.repo->heldSaves() == 1; }, 1000));
  w.repo->releaseSave();
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.repo->saves.size() == 2; }, 1000));
  EXPECT_EQ(firstText(w.repo->saves[0].content), "startc");
  EXPECT_EQ(firstText(w.repo->saves[1].content), "startcd");
}

TEST(PageSession, WhatIsTypedWhileASaveWritesItsSnapshotOutIsSavedAfterItNeverUnderIt) {
  SessionPageWorld w;
  w.type(QStringLiteral("c"));
  // The save takes its snapshot now; the keystroke after it lands before the worker is done.
  w.clock.advance(NoteSession::saveDelayMs);
  w.type(QStringLiteral("d"));
  ASSERT_TRUE(w.savesReach(1));
  EXPECT_EQ(w.lastSavedText(), "startc");
  EXPECT_EQ(firstText(w.page->contentMap()), "startcd");
  // The newer keystroke waits for its own save (the state says "saved" for the one that ended).
  EXPECT_TRUE(w.session->hasPendingChange());
  w.clock.advance(NoteSession::saveDelayMs);
  ASSERT_TRUE(w.savesReach(2));
  EXPECT_EQ(w.lastSavedText(), "startcd");
  EXPECT_EQ(firstText(w.session->content()), "startcd");
  EXPECT_FALSE(w.session->hasPendingChange());
}

TEST(PageSession, ANoteClosedWhileItsSnapshotIsWrittenOutKeepsEveryWord) {
  struct Case {
    const char *name;
    std::function<void(SessionPageWorld &)> close;
  };
  const Case cases[] = {
      {"the session ends, its page still shown", [](SessionPageWorld &w) { w.session->dispose(); }},
      {"the page goes, then the session",
       [](SessionPageWorld &w) {
         w.page.reset();
         w.session->dispose();
       }},
      {"the tab is closed: flushed, then ended",
       [](SessionPageWorld &w) {
         await(w.session->flushSave());
         w.session->dispose();
       }},
      {"the content is read for another use meanwhile",
       [](SessionPageWorld &w) {
         // Pending unless the worker was already done (then it is the saved content).
         EXPECT_EQ(firstText(w.session->pendingContent().value_or(w.session->content())), "startc");
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SessionPageWorld w;
    w.type(QStringLiteral("c"));
    // The timer's save has its snapshot on the worker when the note is closed.
    w.clock.advance(NoteSession::saveDelayMs);
    c.close(w);
    await(w.tearDown.whenIdle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.repo->saves.isEmpty(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.lastSavedText() == "startc"; }, 5000)) << w.lastSavedText();
    EXPECT_TRUE(w.tearDown.recoveries().isEmpty());
  }
}

TEST(PageSession, RemoteContentWaitsForAMarkedChangeAndTheEchoIsNotMergedBack) {
  SessionPageWorld w;
  w.type(QStringLiteral("c"));

  w.remote(w.row(doc("elsewhere"), w.later(100)));
  EXPECT_EQ(firstText(w.page->contentMap()), "startc");
  EXPECT_EQ(w.session->deferredRemoteAt(), kOpened.addMillis(100));
  w.clock.advance(NoteSession::saveDelayMs);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.session->status() == SaveStatus::saved; }, 5000));
  EXPECT_EQ(w.lastSavedText(), "startc");
  EXPECT_EQ(w.conflicts, 1);

  // The store's echo of that save changes nothing in the editor and reports nothing.
  w.remote(w.row(doc("startc"), w.later(200)));
  EXPECT_EQ(w.session->lastKnownUpdate(), kOpened.addMillis(200));
  EXPECT_EQ(firstText(w.page->contentMap()), "startc");
  EXPECT_FALSE(w.session->hasPendingChange());
  // A newer version from elsewhere now goes into the editor, and is not reported back.
  w.remote(w.row(doc("elsewhere"), w.later(300)));
  EXPECT_EQ(firstText(w.page->contentMap()), "elsewhere");
  EXPECT_FALSE(w.session->hasPendingChange());
}

// A note that cannot be read shows the error fallback; its retry reads the note as the session
// holds it now (a repaired version from elsewhere here), not as it was when the page opened.
TEST(PageSession, TheFallbacksRetryLoadsTheNoteAsItIsNow) {
  SessionWorld w;
  NoteMeta meta = w.session->meta();
  w.session = std::make_unique<NoteSession>(parseJson(R"({"document":{"type":"page","children":"kapot"}})"), meta,
                                            w.repo, w.clock, NoteSessionCallbacks{}, nullptr, &w.tearDown);
  std::unique_ptr<EditorPage> page(buildSessionPage(*w.session, w.clock, nullptr));
  page->show();
  ASSERT_TRUE(page->showsErrorFallback());

  w.remote(w.row(doc("hersteld"), w.later(100)));
  auto *fallback = page->findChild<AppErrorFallback *>();
  ASSERT_NE(fallback, nullptr);
  QTest::mouseClick(fallback->reloadButton(), Qt::LeftButton);
  ASSERT_FALSE(page->showsErrorFallback());
  EXPECT_EQ(firstText(page->contentMap()), "hersteld");
  EXPECT_FALSE(w.session->hasPendingChange());
  page.reset();
}

// A session opened with a document built from the stored text: its first page takes that very
// document while the session's newest content is still the one it was built from; after a newer
// version from elsewhere or a change typed meanwhile, the page shows that newest content instead.
TEST(PageSession, TheFirstPageTakesTheOpenedDocumentOnlyWhileItIsTheNewestContent) {
  struct Case {
    const char *name;
    // What happens before the page is there; a remote update waits a frame for the page.
    std::function<std::optional<QCoro::Task<>>(SessionWorld &)> meanwhile;
    const char *shown;  // none: the opened document itself
  };
  const Case cases[] = {
      {"nothing happened", [](SessionWorld &) -> std::optional<QCoro::Task<>> { return std::nullopt; }, nullptr},
      {"a newer version from elsewhere",
       [](SessionWorld &w) -> std::optional<QCoro::Task<>> {
         auto update = w.session->onRemoteUpdate(w.row(doc("elsewhere"), w.later(300)));
         // The version is told from an echo on a worker; it has arrived once that is done.
         QThreadPool::globalInstance()->waitForDone();
         QCoreApplication::processEvents();
         return update;
       },
       "elsewhere"},
      {"a change reported with its content",
       [](SessionWorld &w) -> std::optional<QCoro::Task<>> {
         w.session->onEditorChanged(doc("typed"));
         return std::nullopt;
       },
       "typed"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SessionWorld w;
    std::shared_ptr<Document> opened = documentFromStoredText(jsonText(w.session->content()));
    ASSERT_NE(opened, nullptr);
    const Node *openedRoot = opened->root().get();
    w.session->offerOpenedDocument(std::move(opened));
    std::optional<QCoro::Task<>> arriving = c.meanwhile(w);
    std::unique_ptr<EditorPage> page(buildSessionPage(*w.session, w.clock, nullptr));
    if (arriving) {
      w.clock.advance(NoteSession::attachWaitMs);
      await(std::move(*arriving));
    }
    ASSERT_FALSE(page->showsErrorFallback());
    if (c.shown) {
      EXPECT_EQ(firstText(page->contentMap()), c.shown);
      EXPECT_NE(page->editorState()->document().root().get(), openedRoot);
    } else {
      EXPECT_EQ(firstText(page->contentMap()), "start");
      EXPECT_EQ(page->editorState()->document().root().get(), openedRoot);
    }
    // Taken once: a page built again reads the newest content.
    EXPECT_EQ(w.session->takeOpenedDocument(), nullptr);
    page.reset();
  }
}

// A note shown from its document while its content map is still being read: whatever happens
// before the map arrives waits for it or works without it, and nothing typed meanwhile is lost.
TEST(PageSession, ANoteShownBeforeItsContentMapArrivesLosesNothingTypedOrReceived) {
  struct Case {
    const char *name;
    // Runs with the map still on its way; `arrive` hands it over (or its failure).
    std::function<void(SessionPageWorld &, const std::function<void()> &arrive)> meanwhile;
    const char *saved;  // the text the store holds at the end; none: nothing was saved
    const char *shown;  // the page's text at the end
    int openFailures;
  };
  const Case cases[] = {
      {"typed, then the save's time comes: saved once the map is there",
       [](SessionPageWorld &w, const auto &arrive) {
         w.type(QStringLiteral("c"));
         w.clock.advance(NoteSession::saveDelayMs);
         QCoreApplication::processEvents();
         EXPECT_TRUE(w.repo->saves.isEmpty());
         arrive();
         EXPECT_TRUE(w.savesReach(1));
       },
       "startc", "startc", 0},
      {"a newer version from elsewhere: the map does not put the older content back",
       [](SessionPageWorld &w, const auto &arrive) {
         QCoro::Task<> received = w.session->onRemoteUpdate(w.row(doc("elsewhere"), w.later(100)));
         arrive();
         await(std::move(received));
         EXPECT_EQ(firstText(w.session->content()), "elsewhere");
         // Its echo is known as such, and the next page shows the newest content.
         EXPECT_FALSE(w.session->hasPendingChange());
       },
       nullptr, "elsewhere", 0},
      {"typed, then the tab is closed: flushed, then ended",
       [](SessionPageWorld &w, const auto &arrive) {
         w.type(QStringLiteral("c"));
         QCoro::Task<> flushing = w.session->flushSave();
         arrive();
         await(std::move(flushing));
         w.session->dispose();
         w.page.reset();
       },
       "startc", nullptr, 0},
      {"typed, then the session ends before the map: the tear-down writer has the change",
       [](SessionPageWorld &w, const auto &arrive) {
         w.type(QStringLiteral("c"));
         w.page.reset();
         w.session->dispose();
         arrive();
         await(w.tearDown.whenIdle());
       },
       "startc", nullptr, 0},
      {"the map cannot be read: reported as the open's failure, nothing saved",
       [](SessionPageWorld &, const auto &) {},
       nullptr, "start", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QPromise<ArrivingContent> map;
    map.start();
    const bool fails = c.openFailures > 0;
    SessionPageWorld w([&](SessionPageWorld &world) {
      world.reopenWithArrivingMap(map.future());
      world.session->offerOpenedDocument(documentFromStoredText(jsonText(doc("start"))));
    });
    ASSERT_FALSE(w.page->showsErrorFallback());
    EXPECT_TRUE(w.session->isContentArriving());
    const auto arrive = [&] {
      if (fails)
        map.addResult(ArrivingContent{nullptr, std::make_exception_ptr(std::runtime_error("kapot"))});
      else
        map.addResult(ArrivingContent{std::make_shared<Json>(doc("start")), nullptr});
      map.finish();
      EXPECT_TRUE(QTest::qWaitFor([&] { return !w.session || !w.session->isContentArriving(); }, 5000));
    };
    c.meanwhile(w, arrive);
    if (fails) arrive();
    await(w.tearDown.whenIdle());
    if (c.saved) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return !w.repo->saves.isEmpty(); }, 5000));
      EXPECT_EQ(w.lastSavedText(), c.saved);
    } else {
      EXPECT_TRUE(w.repo->saves.isEmpty());
    }
    if (c.shown) {
      ASSERT_TRUE(w.page);
      EXPECT_EQ(firstText(w.page->contentMap()), c.shown);
    }
    EXPECT_EQ(w.openFailures, c.openFailures);
    EXPECT_TRUE(w.tearDown.recoveries().isEmpty());
  }
}


// A note of `blocks` paragraphs "p0", "p1", ….
Json paragraphsNote(int blocks) {
  Json children = Json::array();
  for (int i = 0; i < blocks; ++i)
    children.push_back({{"type", "paragraph"}, {"data", {{"delta", Json::array({{{"insert", "p" + std::to_string(i)}}})}}}});
  return Json{{"document", {{"type", "page"}, {"children", children}}}};
}

// The text of each top-level block of a content map.
std::vector<std::string> blockTexts(const Json &content) {
  std::vector<std::string> texts;
  for (const Json &block : content["document"]["children"]) {
    std::string text;
    for (const Json &op : block["data"].value("delta", Json::array())) text += op.value("insert", "");
    texts.push_back(std::move(text));
  }
  return texts;
}

// A long note opened as the app opens it: its first screen shown while its rest and its content
// map are still being read; `arriveWhole` and `arriveMap` finish those readings (unreadable: the
// rest refused by its reader, the map failing).
struct FirstScreenOpening {
  QPromise<ArrivingContent> map;
  QPromise<std::shared_ptr<Document>> whole;
  std::string stored;
  std::unique_ptr<SessionPageWorld> world;

  explicit FirstScreenOpening(std::string storedText) : stored(std::move(storedText)) {
    map.start();
    whole.start();
    world = std::make_unique<SessionPageWorld>([this](SessionPageWorld &opened) {
      opened.reopenWithArrivingMap(map.future());
      opened.session->offerOpenedDocument(firstScreenFromStoredText(stored), whole.future());
    });
  }
  void arriveWhole(bool readable) {
    // As the store hands it over: the blocks after the first screen, in a document of their own.
    std::shared_ptr<Document> rest;
    if (readable) {
      rest = std::make_shared<Document>(Node::create(QStringLiteral("page")));
      rest->root()->appendChildren(documentFromStoredText(stored)->root()->takeChildren(firstScreenBlocks));
    }
    whole.addResult(rest);
    whole.finish();
  }
  void arriveMap(bool readable) {
    if (readable)
      map.addResult(ArrivingContent{std::make_shared<Json>(parseJson(stored)), nullptr});
    else
      map.addResult(ArrivingContent{nullptr, std::make_exception_ptr(std::runtime_error("kapot"))});
    map.finish();
  }
};

// A long note shown on its first screen, an editable document, while the rest of it and then its
// content map are read: what is typed there stays where it was typed with the rest after it, and
// no part of the note is ever saved or merged into as if it were the whole.
TEST(PageSession, ALongNoteEditedOnItsFirstScreenKeepsWhatWasTypedAndTheRestAfterIt) {
  // A rest of more than a few snapshot runs: the join takes over the runs made with it.
  const int blocks = firstScreenBlocks + 300;
  const std::string stored = jsonText(paragraphsNote(blocks));
  const std::vector<std::string> note = blockTexts(paragraphsNote(blocks));
  const auto with = [&note](std::function<void(std::vector<std::string> &)> change) {
    std::vector<std::string> texts = note;
    change(texts);
    return texts;
  };
  // `whole`/`map`: finishes the rest's or the map's reading (none: unreadable); `settle` runs the
  // event loop until the page and the session took what arrived.
  struct Arrivals {
    std::function<void(bool readable)> whole;
    std::function<void(bool readable)> map;
    std::function<void()> settle;
  };
  struct Case {
    const char *name;
    std::function<void(SessionPageWorld &, const Arrivals &)> meanwhile;
    std::optional<std::vector<std::string>> saved;  // the last save's blocks; none: nothing saved
    std::optional<std::vector<std::string>> shown;  // the page's blocks at the end; none: not checked
    int openFailures;
  };
  const auto saveNow = [](SessionPageWorld &w) {
    w.clock.advance(NoteSession::saveDelayMs);
    EXPECT_TRUE(w.savesReach(1));
  };
  const Case cases[] = {
      {"typed, then the rest joins and the note is saved",
       [&](SessionPageWorld &w, const Arrivals &arrive) {
         w.type(QStringLiteral("xyz"));
         arrive.whole(true);
         arrive.map(true);
         arrive.settle();
         saveNow(w);
       },
       with([](auto &t) { t[0] += "xyz"; }), with([](auto &t) { t[0] += "xyz"; }), 0},
      {"typed, joined, undone: the undo takes the typing back, not the rest",
       [&](SessionPageWorld &w, const Arrivals &arrive) {
         w.type(QStringLiteral("xyz"));
         arrive.whole(true);
         arrive.map(true);
         arrive.settle();
         w.session->controller().undo();
         EXPECT_EQ(w.page->editorState()->undoManager().undoCount(), 0u);
       },
       std::nullopt, note, 0},
      {"typed into the rest after it joined: the saves write the whole note as it is",
       [&](SessionPageWorld &w, const Arrivals &arrive) {
         arrive.whole(true);
         arrive.map(true);
         arrive.settle();
         w.type(QStringLiteral("x"));
         saveNow(w);
         w.page->editorState()->updateSelectionWithReason(Selection::single({450}, 0), SelectionUpdateReason::uiEvent);
         w.type(QStringLiteral("abc"));
         w.clock.advance(NoteSession::saveDelayMs);
         EXPECT_TRUE(w.savesReach(2));
       },
       with([](auto &t) {
         t[0] += "x";
         t[450] = "abc" + t[450];
       }),
       std::nullopt, 0},
      {"a new block made at the end of the first screen stays before the rest",
       [&](SessionPageWorld &w, const Arrivals &arrive) {
         w.pressEnterAtEnd();
         w.type(QStringLiteral("new"));
         arrive.whole(true);
         arrive.map(true);
         arrive.settle();
         saveNow(w);
       },
       with([](auto &t) { t.insert(t.begin() + firstScreenBlocks, "new"); }), std::nullopt, 0},
      {"a save asked for before the rest joined writes the joined note",
       [&](SessionPageWorld &w, const Arrivals &arrive) {
         w.type(QStringLiteral("x"));
         arrive.whole(true);
         arrive.map(true);
         EXPECT_TRUE(w.page->awaitsRestOfNote());
         await(w.session->flushSave());
         EXPECT_EQ(w.repo->saves.size(), 1);
       },
       with([](auto &t) { t[0] += "x"; }), with([](auto &t) { t[0] += "x"; }), 0},
      {"typed, then the tab is closed before the rest joined: the whole note reaches the store",
       [&](SessionPageWorld &w, const Arrivals &arrive) {
         w.type(QStringLiteral("x"));
         arrive.whole(true);
         arrive.map(true);
         EXPECT_TRUE(w.page->awaitsRestOfNote());
         w.page.reset();
         w.session->dispose();
       },
       with([](auto &t) { t[0] += "x"; }), std::nullopt, 0},
      {"typed, then the session ends with its page still shown, before the rest joined",
       [&](SessionPageWorld &w, const Arrivals &arrive) {
         w.type(QStringLiteral("x"));
         arrive.whole(true);
         arrive.map(true);
         w.session->dispose();
       },
       with([](auto &t) { t[0] += "x"; }), with([](auto &t) { t[0] += "x"; }), 0},
      {"a newer version from elsewhere before the rest joined: it wins",
       [&](SessionPageWorld &w, const Arrivals &arrive) {
         QCoro::Task<> received = w.session->onRemoteUpdate(w.row(doc("elsewhere"), w.later(100)));
         arrive.whole(true);
         arrive.map(true);
         await(std::move(received));
       },
       std::nullopt, std::vector<std::string>{"elsewhere"}, 0},
      {"the rest is refused by the document's reader: it is read from the content map",
       [&](SessionPageWorld &w, const Arrivals &arrive) {
         w.type(QStringLiteral("x"));
         arrive.whole(false);
         arrive.map(true);
         arrive.settle();
         saveNow(w);
       },
       with([](auto &t) { t[0] += "x"; }), with([](auto &t) { t[0] += "x"; }), 0},
      {"the rest cannot be read at all: the open fails, the first screen is no longer edited and never saved",
       [&](SessionPageWorld &w, const Arrivals &arrive) {
         w.type(QStringLiteral("x"));
         arrive.whole(false);
         arrive.map(false);
         arrive.settle();
         EXPECT_FALSE(w.page->editorState()->editable());
         w.clock.advance(NoteSession::saveDelayMs);
         QCoreApplication::processEvents();
         w.page.reset();
         w.session->dispose();
       },
       std::nullopt, std::nullopt, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FirstScreenOpening opening(stored);
    SessionPageWorld &w = *opening.world;
    ASSERT_TRUE(w.page->awaitsRestOfNote());
    EXPECT_EQ(w.page->editorState()->document().root()->childCount(), firstScreenBlocks);
    Arrivals arrive;
    arrive.whole = [&](bool readable) { opening.arriveWhole(readable); };
    arrive.map = [&](bool readable) { opening.arriveMap(readable); };
    arrive.settle = [&] {
      EXPECT_TRUE(
          QTest::qWaitFor([&] { return !w.page->awaitsRestOfNote() && !w.session->isContentArriving(); }, 5000));
    };
    c.meanwhile(w, arrive);
    await(w.tearDown.whenIdle());
    if (c.saved) {
      ASSERT_FALSE(w.repo->saves.isEmpty());
      const std::vector<std::string> texts = blockTexts(w.repo->saves.last().content);
      EXPECT_EQ(texts, *c.saved) << texts.size() << " " << texts.back();
    } else {
      EXPECT_TRUE(w.repo->saves.isEmpty());
    }
    if (c.shown) {
      ASSERT_TRUE(w.page && w.page->editorState());
      EXPECT_FALSE(w.page->awaitsRestOfNote());
      EXPECT_EQ(blockTexts(w.page->contentMap()), *c.shown);
    }
    EXPECT_EQ(w.openFailures, c.openFailures);
    EXPECT_TRUE(w.tearDown.recoveries().isEmpty());
  }
}

}  // namespace page_session_test

namespace page_session_test {

// Each heading as the outline lists it: its text and level.
std::vector<std::pair<QString, int>> headingEntries(const QList<NodePtr> &headings) {
  std::vector<std::pair<QString, int>> entries;
  for (const NodePtr &heading : headings) entries.push_back({heading->delta()->toPlainText(), headingLevel(*heading)});
  return entries;
}

// The outline of a long note opened on its first screen lists, after its rest joined and after
// edits around the join, the headings of the same note loaded whole, the very nodes the editor holds.
TEST(PageSession, TheOutlineOfALongNoteJoinedAfterItsFirstScreenIsTheOutlineOfTheWholeNote) {
  Json children = Json::array();
  for (int i = 0; i < firstScreenBlocks + 40; ++i) {
    const std::string text = "b" + std::to_string(i);
    if (i % 7 == 3)
      children.push_back({{"type", "heading"}, {"data", {{"level", 1 + i % 3}, {"delta", Json::array({{{"insert", text}}})}}}});
    else if (i % 11 == 5)
      // A heading nested in a list item counts too, in document order.
      children.push_back({{"type", "bulleted_list"},
                          {"data", {{"delta", Json::array({{{"insert", text}}})}}},
                          {"children", Json::array({{{"type", "heading"}, {"data", {{"level", 2}, {"delta", Json::array({{{"insert", text + "n"}}})}}}}})}});
    else
      children.push_back({{"type", "paragraph"}, {"data", {{"delta", Json::array({{{"insert", text}}})}}}});
  }
  const std::string stored = jsonText(Json{{"document", {{"type", "page"}, {"children", children}}}});
  struct Case {
    const char *name;
    bool readable;  // whether the rest's own reading gives it (else it comes from the content map)
    std::function<void(SessionPageWorld &)> beforeJoin;
    std::function<void(SessionPageWorld &)> afterJoin;
  };
  const Case cases[] = {
      {"the rest joins", true, {}, {}},
      {"the rest is refused by its reader and read from the content map", false, {}, {}},
      {"a first-screen paragraph made a heading before the join", true,
       [](SessionPageWorld &w) {
         EditorState &state = *w.page->editorState();
         state.updateSelectionWithReason(Selection::collapsed(Position(Path{1}, 0)), SelectionUpdateReason::uiEvent);
         w.type(QStringLiteral("# "));
       },
       {}},
      {"a block added at the end of the first screen before the join", true,
       [](SessionPageWorld &w) { w.pressEnterAtEnd(); }, {}},
      {"a heading written on a new line after the joined note", true, {},
       [](SessionPageWorld &w) {
         w.pressEnterAtEnd();
         w.type(QStringLiteral("## end"));
       }},
      {"a paragraph of the rest split after the join and its second half made a heading", true, {},
       [](SessionPageWorld &w) {
         EditorState &state = *w.page->editorState();
         state.updateSelectionWithReason(Selection::collapsed(Position(Path{firstScreenBlocks + 21}, 1)),
                                         SelectionUpdateReason::uiEvent);
         QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
         QApplication::sendEvent(w.page->editor(), &enter);
         w.type(QStringLiteral("# "));
       }},
      {"the last block after the join deleted", true, {},
       [](SessionPageWorld &w) {
         EditorState &state = *w.page->editorState();
         Transaction transaction = state.transaction();
         transaction.deleteNode(state.getNodeAtPath({int(state.document().root()->childCount()) - 2}));
         state.apply(std::move(transaction));
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FirstScreenOpening opening(stored);
    SessionPageWorld &w = *opening.world;
    ASSERT_TRUE(w.page->awaitsRestOfNote());
    auto *outline = w.page->findChild<HeadingOutline *>();
    ASSERT_NE(outline, nullptr);
    if (c.beforeJoin) c.beforeJoin(w);
    opening.arriveWhole(c.readable);
    opening.arriveMap(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.page->awaitsRestOfNote() && !w.session->isContentArriving(); }, 5000));
    w.frame();
    if (c.afterJoin) c.afterJoin(w);
    const QList<NodePtr> listed = outline->headings();
    EXPECT_EQ(listed, documentHeadings(*w.page->editorState()->document().root()));
    const Document loadedWhole = documentFromContent(w.page->contentMap());
    EXPECT_EQ(headingEntries(listed), headingEntries(documentHeadings(*loadedWhole.root())));
    EXPECT_GT(listed.size(), 8);
  }
}

}  // namespace page_session_test
