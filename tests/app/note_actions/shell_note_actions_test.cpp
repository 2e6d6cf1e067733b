#include <gtest/gtest.h>

#include <QToolButton>

#include "app/backend/realtime_channel.h"
#include "app/note_actions/editor_action_bar.h"
#include "app/note_actions/shell_note_actions.h"
#include "tests/app/note_actions/note_actions_world.h"
#include "tests/app/shell/shell_world.h"

namespace shell_note_actions_test {

TEST(ShellNoteActions, HostReadsTheWindowAndTheBarFollowsTheOpenNote) {
  shell_world::ShellWorld world;
  ShellController &shell = world.make();
  QWidget window;
  window.resize(1200, 700);
  auto store = std::make_shared<note_actions_world::FakeActionsStore>();
  ShellNoteActions noteActions(shell, store, &window);
  EditorActionBar bar(shell, noteActions.actions(), &window);
  window.show();
  EXPECT_FALSE(bar.isVisibleTo(&window));  // no open note

  const NoteMeta note = world.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"));
  world.open({note});
  bar.refresh();
  EXPECT_TRUE(bar.isVisibleTo(&window));
  auto *more = bar.findChild<QToolButton *>(QStringLiteral("noteMenu"));
  EXPECT_FALSE(more->isVisibleTo(&window));
  world.settings.setNotesColumnVisible(false);
  EXPECT_TRUE(more->isVisibleTo(&window));
  bar.grab().save(QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR "/editor_action_bar.png"));

  const NoteActionsEnv &env = noteActions.actions().env();
  EXPECT_EQ(env.activeSession(), shell.session());
  env.host.markUnlocked(QStringLiteral("n1"));
  EXPECT_TRUE(shell.state().unlockedIds.contains(QStringLiteral("n1")));
  NoteMetaChanges renamed;
  renamed.title = QStringLiteral("Plan B");
  env.host.updateSessionMeta(note.copyWith(renamed));
  EXPECT_EQ(shell.session()->meta().title, QStringLiteral("Plan B"));
  EXPECT_EQ(noteActions.actions().noteMenuItems(note).first().value, QStringLiteral("rename"));
}

}  // namespace shell_note_actions_test
