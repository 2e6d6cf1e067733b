// The save indicator says where a saved note is: in the cloud while the server answers, on this
// computer while it does not.
#include <QApplication>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "app/data/repository_factory.h"
#include "app/data/verbinding.h"
#include "app/note_session/note_session.h"
#include "app/page/editor_page.h"
#include "app/shell/editor_pane.h"
#include "app/shell/home_shell.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_indicators.h"
#include "app/shell/app_context.h"
#include "app/shell/app_services.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "tests/app/shell/app_world.h"

namespace save_indicator_offline_test {

TEST(SaveIndicatorOffline, ANoteSavedWhileOfflineShowsItIsOnThisComputerUntilTheServerAnswers) {
  AppWorld world;
  world.signIn();
  world.start();
  world.waitForHome();
  HomeShell *shell = world.home();
  ASSERT_NE(shell, nullptr);
  shell->window()->resize(1200, 800);
  shell->window()->show();
  // The note is created while the server still answers, so the typing further down is the only
  // change made offline.
  await(shell->controller().createNote());
  EditorPage *page = nullptr;
  // The editor page may appear after the await returns, so the stack is polled; the lambda leaves
  // the page it found in `page` for the steps below.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    page = qobject_cast<EditorPage *>(shell->editorPane()->stack()->currentWidget());
    return page && page->editor();
  }));
  auto *indicator = shell->findChild<SaveIndicator *>(QStringLiteral("saveIndicator"));
  ASSERT_NE(indicator, nullptr);
  NoteSession *session = shell->controller().session();
  ASSERT_NE(session, nullptr);
  RepositoryFactory &repositories = world.app->services()->repositories;

  // Refusing connections is set up first, then a sync is forced to run into it: the connection
  // state is asserted offline before anything is typed.
  world.backend.setRefuseConnections(true);
  await(repositories.flushSyncNow());
  ASSERT_EQ(world.app->context().verbinding.value(), Verbinding::offline);
  // The click puts the focus in the note's text, since the keys go to whichever widget has the
  // focus.
  QTest::mouseClick(page->editor()->viewport(), Qt::LeftButton, {}, QPoint(120, 10));
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("on the train"));
  // The save waits for a delay on the test's clock, so that clock is moved on by exactly the
  // delay; the status is then polled until the save is done.
  world.clock.advance(NoteSession::saveDelayMs);
  ASSERT_TRUE(QTest::qWaitFor([&] { return session->status() == SaveStatus::saved; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(indicator->status(), SaveStatus::saved);
  QStringList texts;
  for (QLabel *label : indicator->findChildren<QLabel *>()) texts << label->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("Saved"))) << texts.join(u'|').toStdString();
  // The status is `saved` both offline and online; only the icon and tooltip tell the two apart.
  EXPECT_EQ(indicator->iconName(), QStringLiteral("cloud_off"));
  EXPECT_EQ(indicator->toolTip(), QStringLiteral("No connection to the server. Your changes are on this computer and will "
                                                 "sync as soon as the connection is back."));

  // Nothing is typed again: the sync alone must turn cloud_off into cloud_done and empty the
  // tooltip.
  world.backend.setRefuseConnections(false);
  await(repositories.flushSyncNow());
  ASSERT_EQ(world.app->context().verbinding.value(), Verbinding::online);
  QCoreApplication::processEvents();
  ASSERT_EQ(indicator->status(), SaveStatus::saved);
  EXPECT_EQ(indicator->iconName(), QStringLiteral("cloud_done"));
  EXPECT_TRUE(indicator->toolTip().isEmpty());
}

}  // namespace save_indicator_offline_test
