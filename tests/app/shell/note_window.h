#pragma once
// The home window of the app (offscreen, against the in-process backend) with a new note open and
// the caret in it, and what a person does there: keys, pauses longer than an undo step, the
// session's save and the sync's push. What the note shows and what the local store holds.
#include <QApplication>
#include <QStackedWidget>
#include <QTest>

#include "app/data/notes_repo.h"
#include "app/data/repository_factory.h"
#include "app/note_session/note_session.h"
#include "app/page/editor_page.h"
#include "app/shell/app_services.h"
#include "app/shell/editor_pane.h"
#include "app/shell/home_shell.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_repo.h"
#include "engine/core/document/node.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor_state/editor_state.h"
#include "tests/app/shell/app_world.h"
#include "tests/support/qt_print.h"
#include "tests/support/settle.h"

namespace note_window {

// The first paragraph's text of a stored content map.
inline QString firstLine(const Json &content) {
  QString text;
  const Json &blocks = content["document"]["children"];
  if (blocks.is_array() && !blocks.empty())
    for (const Json &insert : blocks[0]["data"].value("delta", Json::array())) text += jsonString(insert, "insert");
  return text;
}

// Longer than the 50 ms after which a step is closed: every press is a step of its own.
inline constexpr int pauseMs = 200;

struct NoteWindow {
  QString user;
  AppWorld world;
  HomeShell *shell = nullptr;

  NoteWindow() {
    user = world.signIn();
    world.start();
    world.waitForHome();
    shell = world.home();
    if (!shell) return;
    shell->window()->resize(1200, 800);
    shell->window()->show();
    shell->window()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(shell->window()));
  }
  EditorPage *page() const { return qobject_cast<EditorPage *>(shell->editorPane()->stack()->currentWidget()); }
  NoteSession *session() const { return shell->controller().session(); }
  // A new note with the caret in its first line, as after the new-note button and a click.
  void newNote() {
    const EditorPage *before = page();
    await(shell->controller().createNote());
    ASSERT_TRUE(settleUntil([&] { return page() && page() != before && page()->editor(); }));
    world.clock.advance(1000);
    QTest::mouseClick(page()->editor()->viewport(), Qt::LeftButton, {}, QPoint(120, 10));
    QCoreApplication::processEvents();
  }
  void keys(const QString &text) { QTest::keyClicks(QApplication::focusWidget(), text); }
  void press(int key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
  }
  void pause() { world.clock.advance(pauseMs); }
  // The session's save, 1500 ms after the last change.
  void save() {
    world.clock.advance(NoteSession::saveDelayMs);
    EXPECT_TRUE(settleUntil([&] { return session()->status() != SaveStatus::saving; }));
  }
  QString shown() const {
    const NodePtr first = page()->editorState()->getNodeAtPath(Path{0});
    const std::optional<Delta> delta = first ? first->delta() : std::nullopt;
    return delta ? delta->toPlainText() : QString();
  }
  // The note's first line as the local store holds it.
  QString stored() {
    return firstLine(await(shell->controller().repo().notes()->fetchNoteContent(session()->meta().id)));
  }
  // A sync now, as the sync's timer or heartbeat would start it.
  void push() { await(world.app->services()->repositories.flushSyncNow()); }
};

}  // namespace note_window
