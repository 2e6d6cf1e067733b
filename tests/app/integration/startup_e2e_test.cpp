#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include "app/shell/app_services.h"
#include "app/data/repository_factory.h"
#include "app/data/sync_engine.h"
#include "app/page/editor_page.h"
#include "app/shell/editor_pane.h"
#include "app/shell/home_shell.h"
#include "app/shell/shell_controller.h"
#include "app/settings/app_settings.h"
#include "engine/core/location/selection.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor_state/editor_state.h"
#include "tests/app/shell/app_world.h"

namespace startup_e2e_test {


void type(QWidget *editor, const QString &text) {
  for (QChar c : text) {
    QKeyEvent event(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
    QApplication::sendEvent(editor, &event);
  }
}

QString firstLine(EditorPage *view) {
  const NodePtr block = view->editorState()->getNodeAtPath({0});
  return block && block->delta() ? block->delta()->toPlainText() : QString();
}


EditorPage *openPage(HomeShell *home, const QString &noteId) {
  EXPECT_TRUE(QTest::qWaitFor([&] { return home->editorPane()->editorFor(noteId) != nullptr; }, 5000));
  return qobject_cast<EditorPage *>(home->editorPane()->editorFor(noteId));
}

TEST(StartupEndToEnd, TextTypedIntoTheOpenNoteSurvivesARestartAndReachesTheBackend) {
  AppWorld w;
  const QString userId = w.signIn();
  w.start();
  ASSERT_EQ(w.app->settings()->boundUser(), userId);
  w.waitForHome();
  ASSERT_TRUE(w.home());
  ShellController &shell = w.home()->controller();
  await(shell.createNote());
  ASSERT_TRUE(shell.selectedNote().has_value());
  const QString noteId = shell.selectedNote()->id;
  EditorPage *view = openPage(w.home(), noteId);
  ASSERT_TRUE(view);
  view->editorState()->updateSelectionWithReason(Selection::single({0}, 0), SelectionUpdateReason::uiEvent);
  type(view->editor(), QStringLiteral("Written before quitting"));
  ASSERT_EQ(firstLine(view), QStringLiteral("Written before quitting"));
  // Quit at once, with the change still waiting for its save.
  w.stop();

  w.start();
  w.waitForHome();
  ASSERT_TRUE(w.home());
  // The open tab comes back with the text.
  EditorPage *reopened = openPage(w.home(), noteId);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(firstLine(reopened), QStringLiteral("Written before quitting"));

  // The sync that the store starts after opening pushes the note.
  bool onBackend = false;
  for (int i = 0; i < 40 && !onBackend; ++i) {
    w.clock.advance(500);
    // A cycle the advance started ends before the clock moves on: its probe and requests must not
    // run out of time on the clock while a loaded machine is slow to answer them.
    if (SyncEngine *engine = w.app->services()->repositories.engine()) await(engine->whenIdle());
    const Json rows = w.backend.requestAs(userId, "GET", QStringLiteral("notes?select=content")).second;
    for (const Json &row : rows)
      onBackend = onBackend || row.dump().find("Written before quitting") != std::string::npos;
  }
  EXPECT_TRUE(onBackend);
}

}  // namespace startup_e2e_test
