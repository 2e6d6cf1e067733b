// The last edits that an earlier run could not write are offered when the home window stands at
// the next start: Restore writes them into their note, Discard drops them; either way the kept
// file goes, so the offer comes once.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>

#include "app/data/notes_repo.h"
#include "app/note_session/note_tear_down.h"
#include "app/shell/home_shell.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_repo.h"
#include "tests/app/shell/app_world.h"
#include "tests/app/shell/fake_notes_repo.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/support/await_task.h"

namespace recovery_offer_test {

Json paragraphNote(const char *text) {
  return Json{{"document",
               {{"type", "page"},
                {"children", Json::array({{{"type", "paragraph"}, {"data", {{"delta", Json::array({{{"insert", text}}})}}}}})}}}};
}

// Runs the app once to make a note, then leaves in the support folder what a run whose store
// failed keeps of that note's last edits. Returns the note's id.
QString noteWithKeptEdits(AppWorld &w, const Json &kept) {
  w.signIn();
  w.start();
  w.waitForHome();
  HomeShell *home = w.home();
  if (!home) return {};
  await(home->controller().createNote());
  const QString noteId = home->controller().selectedNote() ? home->controller().selectedNote()->id : QString();
  w.stop();

  auto failing = std::make_shared<FakeNotesRepo>();
  failing->alwaysFail = true;
  NoteTearDown earlierRun(w.clock, w.dir.filePath(QStringLiteral("support/herstel")));
  earlierRun.writeDetached(failing, noteId, DetachedContent{kept, QStringLiteral("kept")}, std::nullopt, std::nullopt);
  for (int attempt = 1; attempt < NoteTearDown::attempts; ++attempt) w.clock.advance(NoteTearDown::retryDelayMs);
  await(earlierRun.whenIdle());
  EXPECT_EQ(earlierRun.recoveries().size(), 1);
  return noteId;
}

TEST(RecoveryOffer, TheHomeWindowOffersEditsKeptByAnEarlierRun) {
  struct Case {
    const char *name;
    QMessageBox::ButtonRole answer;
    bool restored;
  };
  for (const Case &c : {Case{"restore", QMessageBox::AcceptRole, true}, Case{"discard", QMessageBox::DestructiveRole, false}}) {
    SCOPED_TRACE(c.name);
    AppWorld w;
    const Json kept = paragraphNote("written before the store failed");
    const QString noteId = noteWithKeptEdits(w, kept);
    ASSERT_FALSE(noteId.isEmpty());

    w.start();
    w.waitForHome();
    HomeShell *home = w.home();
    ASSERT_NE(home, nullptr);
    home->window()->show();
    ASSERT_TRUE(shell_on_screen::answerRecoveryOffer(*home, c.answer));

    ASSERT_TRUE(shell_on_screen::settleUntil([&] { return w.app->tearDown()->recoveries().isEmpty(); }));
    const Json stored = await(home->controller().repo().notes()->fetchNoteContent(noteId));
    EXPECT_EQ(stored == kept, c.restored) << stored.dump();
  }
}

}  // namespace recovery_offer_test
