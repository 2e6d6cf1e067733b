// What a person types into the note on screen while another note is being opened stays in the
// note it was typed into: the window shows real editor pages over the in-memory store, whose reads
// the test holds while it types.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QThreadPool>
#include <QStackedWidget>
#include <QTest>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/note_session/editor_controller.h"
#include "app/note_session/note_session.h"
#include "app/page/editor_format_bar.h"
#include "app/page/editor_page.h"
#include "app/shell/editor_pane.h"
#include "app/theme/material_icons.h"
#include "engine/core/location/selection.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor_state/editor_state.h"
#include "tests/app/shell/shell_world.h"

namespace switching_notes_test {

using shell_world::ShellWorld;

Json pageWith(const std::string &text) {
  return Json::parse(R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":")" +
                     text + R"("}]}}]}})");
}

struct SwitchingWindow {
  ShellWorld world;
  ShellController &shell;
  QWidget window;
  EditorPane *pane;

  SwitchingWindow()
      : shell(world.make()), pane(new EditorPane(shell, defaultShellEditorPages(world.clock), &window)) {
    window.resize(1000, 700);
    pane->resize(1000, 700);
    window.show();
    QApplication::setActiveWindow(&window);
  }
  ~SwitchingWindow() {
    delete pane;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  void frame() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  // Notes "a" (shown, in the one tab) and "b"; gives "b".
  NoteMeta openAlphaBesideBeta() {
    const NoteMeta a = world.store->addNote("a", "Alpha");
    const NoteMeta b = world.store->addNote("b", "Beta");
    world.store->contents.insert("a", pageWith("alpha"));
    world.store->contents.insert("b", pageWith("beta"));
    await(shell.selectNote(a, false));
    frame();
    return b;
  }
  EditorPage *page() const { return qobject_cast<EditorPage *>(pane->stack()->currentWidget()); }
  // A click into the page's first line, then keys at whatever holds the keyboard, as a person types.
  void clickAndType(const QString &text) {
    EditorPage *p = page();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->editor(), nullptr);
    world.clock.advance(1000);  // a click of its own, not the second of a double click
    QTest::mouseClick(p->editor()->viewport(), Qt::LeftButton, {}, QPoint(120, 10));
    frame();
    typeAtFocus(text);
    frame();
  }
  // Keys at whatever holds the keyboard now, without a frame in between (keys that waited in the
  // window system's queue).
  static void typeAtFocus(const QString &text) {
    for (QChar c : text) {
      QWidget *target = QApplication::focusWidget();
      ASSERT_NE(target, nullptr) << "no widget has the keyboard";
      QKeyEvent press(QEvent::KeyPress, int(c.toUpper().unicode()), Qt::NoModifier, QString(c));
      QApplication::sendEvent(target, &press);
      QKeyEvent release(QEvent::KeyRelease, int(c.toUpper().unicode()), Qt::NoModifier, QString(c));
      QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : target, &release);
    }
  }
  // Lets every timer (saves included) run and the event loop settle. A save writes its text on a
  // worker: each step waits for the workers, whatever else the machine is doing.
  void settle() {
    for (int i = 0; i < 10; ++i) {
      world.clock.advance(2000);
      frame();
      QThreadPool::globalInstance()->waitForDone(5000);
      frame();
    }
  }
  QString stored(const QString &noteId) const {
    return QString::fromStdString(world.store->contents.value(noteId, Json::object()).dump());
  }
};

// Runs `open` to its end, noting when it ended.
QCoro::Task<> opening(std::function<QCoro::Task<>()> open, bool &done) {
  co_await open();
  done = true;
}

// Whichever way the next note is asked for, keys typed into the note on screen before it arrives
// are saved in the note they were typed into; a next note that cannot be read leaves that note
// open with them.
TEST(SwitchingNotes, KeysTypedIntoTheShownNoteWhileAnotherOpensAreSavedInIt) {
  struct Case {
    const char *name;
    std::function<QCoro::Task<>(ShellController &, const NoteMeta &)> open;
    bool readFails;
    const char *shownAfter;
  };
  const auto fromList = [](ShellController &s, const NoteMeta &n) { return s.selectNote(n, false); };
  const std::vector<Case> cases = {
      {"a row of the list", fromList, false, "b"},
      {"a row of the list, the read fails", fromList, true, "a"},
      {"the sidebar's recent list", [](ShellController &s, const NoteMeta &n) { return s.openNoteFromSidebar(n); },
       false, "b"},
      {"a link, in a new tab", [](ShellController &s, const NoteMeta &n) { return s.selectNote(n, true); }, false,
       "b"},
      {"a search result",
       [](ShellController &s, const NoteMeta &n) -> QCoro::Task<> {
         co_await s.search(QStringLiteral("Beta"));
         co_await s.selectNote(n, false);
       },
       false, "b"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SwitchingWindow w;
    const NoteMeta b = w.openAlphaBesideBeta();

    w.world.store->holdContent = true;
    bool opened = false;
    auto open = opening([&] { return c.open(w.shell, b); }, opened);
    w.frame();
    ASSERT_FALSE(opened) << "the next note's read is held";
    ASSERT_EQ(w.shell.selectedNote()->id, "a");
    w.clickAndType(QStringLiteral("MM"));

    w.world.store->holdContent = false;
    if (c.readFails) w.world.store->contentFailure = std::runtime_error("disk I/O error");
    w.world.store->release();
    w.frame();
    ASSERT_TRUE(opened);
    EXPECT_EQ(w.shell.selectedNote()->id, c.shownAfter);
    w.settle();
    EXPECT_TRUE(w.stored("a").contains(QStringLiteral("MM"))) << w.stored("a").toStdString();
    EXPECT_FALSE(w.stored("b").contains(QStringLiteral("MM")));
  }
}

// While a note is being opened the window may be held long enough for keys to wait in the window
// system's queue; they arrive once the next note is shown, before its first frame, and go into it
// instead of staying with the note list that was clicked.
TEST(SwitchingNotes, KeysThatWaitedWhileANoteOpenedGoIntoTheNoteShown) {
  SwitchingWindow w;
  auto *list = new QLineEdit(&w.window);  // the note list, which took the keyboard with the row's click
  list->show();
  const NoteMeta b = w.openAlphaBesideBeta();
  w.settle();
  list->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), list) << QApplication::focusWidget()->metaObject()->className();

  w.world.store->holdContent = true;
  bool opened = false;
  auto open = opening([&] { return w.shell.selectNote(b, false); }, opened);
  w.frame();
  w.world.store->holdContent = false;
  w.world.store->release();
  while (!opened) QCoreApplication::processEvents();
  SwitchingWindow::typeAtFocus(QStringLiteral("MM"));

  EXPECT_EQ(list->text(), QString());
  w.settle();
  EXPECT_TRUE(w.stored("b").contains(QStringLiteral("MMbeta"))) << w.stored("b").toStdString();
}

// The note switched away from is saved with what was typed last, and its session ends once the
// next note is shown (a turn later, not never); keys typed then go into the next note.
TEST(SwitchingNotes, TheNoteLeftIsSavedAndItsSessionEndsAfterTheNextNoteIsShown) {
  SwitchingWindow w;
  const NoteMeta b = w.openAlphaBesideBeta();
  w.clickAndType(QStringLiteral("MM"));
  QPointer<NoteSession> left = w.shell.sessionFor(QStringLiteral("a"));
  ASSERT_FALSE(left.isNull());

  await(w.shell.selectNote(b, false));
  ASSERT_EQ(w.shell.selectedNote()->id, "b");
  EXPECT_TRUE(left.isNull() || left->isDisposed());
  w.clickAndType(QStringLiteral("NN"));
  w.settle();

  EXPECT_TRUE(left.isNull()) << "the session of the note left was never freed";
  EXPECT_TRUE(w.stored("a").contains(QStringLiteral("MM"))) << w.stored("a").toStdString();
  EXPECT_TRUE(w.stored("b").contains(QStringLiteral("NN"))) << w.stored("b").toStdString();
  EXPECT_FALSE(w.stored("a").contains(QStringLiteral("NN")));
}

// The pane's header follows every switch and every change: the folder path of the note shown and
// the note-list toggle's icon, whichever note came before.
TEST(SwitchingNotes, TheHeaderShowsTheFolderPathOfTheNoteShownAndTheToggleFollowsTheColumn) {
  SwitchingWindow w;
  w.pane->setShowListToggle(true);
  w.world.store->addFolder("work", "Work");
  w.world.store->addFolder("plans", "Plans", QStringLiteral("work"));
  const NoteMeta a = w.world.store->addNote("a", "Alpha", QStringLiteral("plans"));
  const NoteMeta b = w.world.store->addNote("b", "Beta");
  const NoteMeta c = w.world.store->addNote("c", "Gamma", QStringLiteral("work"));
  for (const NoteMeta &n : {a, b, c}) w.world.store->contents.insert(n.id, pageWith("text"));
  await(w.shell.refreshSidebar());
  const auto crumbs = [&] {
    QStringList shown;
    for (QPushButton *link : w.pane->findChildren<QPushButton *>(QString(), Qt::FindChildrenRecursively))
      if (link->parentWidget() && link->parentWidget()->objectName() == QStringLiteral("breadcrumb"))
        shown.append(link->text());
    return shown.join(QStringLiteral(" / "));
  };
  const auto toggleIs = [&](const char *name) {
    auto *toggle = w.pane->findChild<QToolButton *>(QStringLiteral("noteListToggle"));
    const QColor ink = w.pane->palette().color(QPalette::WindowText);
    return toggle->icon().pixmap(20, 20).toImage() ==
           materialIcon(QString::fromLatin1(name), ink, 20).pixmap(20, 20).toImage();
  };
  const QString root = w.world.english->rootFolder();
  struct Step {
    const NoteMeta &note;
    bool toggleColumn;
    QString path;
  };
  const std::vector<Step> steps = {{a, false, root + " / Work / Plans"}, {b, true, root}, {c, false, root + " / Work"},
                                   {a, true, root + " / Work / Plans"},   {a, false, root + " / Work / Plans"}};
  for (const Step &step : steps) {
    SCOPED_TRACE(step.note.title.toStdString());
    await(w.shell.selectNote(step.note, false));
    if (step.toggleColumn) w.shell.toggleNotesColumn();
    w.frame();
    EXPECT_EQ(crumbs().toStdString(), step.path.toStdString());
    const bool columnShown = w.world.settings.values().notesColumnVisible;
    EXPECT_TRUE(toggleIs(columnShown ? "view_sidebar" : "view_sidebar_outlined"));
  }
}

// The pinned format bar serves the note shown: after a switch its buttons format the note switched
// to, and its note-link button links in that note, never in the note left.
TEST(SwitchingNotes, AfterASwitchTheFormatBarFormatsTheNoteShown) {
  SwitchingWindow w;
  const NoteMeta b = w.openAlphaBesideBeta();
  ASSERT_NE(w.pane->formatBar(), nullptr);
  await(w.shell.selectNote(b, false));
  w.frame();
  EditorFormatBar *bar = w.pane->formatBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->isVisible());
  EditorPage *page = w.page();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(bar->editorState(), page->editorState());
  EditorState *linkedIn = nullptr;
  w.shell.sessionFor(QStringLiteral("b"))->controller().insertNoteLink = [&](EditorState &state, const Selection &) {
    linkedIn = &state;
  };
  page->editor()->setFocus();
  page->editorState()->updateSelectionWithReason(Selection::single(Path{0}, 0, 4), SelectionUpdateReason::uiEvent);
  w.frame();
  const auto button = [&](const QString &tip) -> QToolButton * {
    for (QToolButton *candidate : bar->buttons())
      if (candidate->toolTip() == tip) return candidate;
    return nullptr;
  };
  const AppLocalizations &t = viewTexts(nullptr);
  for (const QString &tip : {t.tbBold(), t.slashLinkNote()}) {
    SCOPED_TRACE(tip.toStdString());
    QToolButton *pressed = button(tip);
    ASSERT_NE(pressed, nullptr);
    QTest::mouseClick(pressed, Qt::LeftButton);
    w.frame();
  }
  EXPECT_EQ(linkedIn, page->editorState());
  w.settle();
  EXPECT_TRUE(w.stored("b").contains(QStringLiteral("\"bold\":true"))) << w.stored("b").toStdString();
  EXPECT_FALSE(w.stored("a").contains(QStringLiteral("bold"))) << w.stored("a").toStdString();
}

}  // namespace switching_notes_test
