#include <gtest/gtest.h>

#include <QToolButton>

#include "app/backend/realtime_channel.h"
#include "app/editor_controller.h"
#include "app/note_session.h"
#include "app/shell/editor_pane.h"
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

TEST(ShellNoteActions, EditorPagesLinkNotesThroughTheWindow) {
  shell_world::ShellWorld world;
  ShellController &shell = world.make();
  QWidget window;
  auto store = std::make_shared<note_actions_world::FakeActionsStore>();
  ShellNoteActions noteActions(shell, store, &window);
  const NoteMeta first = world.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"));
  const NoteMeta second = store->addNote(QStringLiteral("n2"), QStringLiteral("Budget"));
  world.store->addNote(QStringLiteral("n2"), QStringLiteral("Budget"));
  world.open({first});

  ShellEditorPageHooks hooks = noteActions.editorPageHooks();
  ASSERT_TRUE(hooks.openNote && hooks.insertNoteLink && hooks.upload);
  EXPECT_TRUE(noteActions.actions().env().host.noteLinkPicker);  // "Link to note" and "[[" have a picker
  std::unique_ptr<QWidget> page(defaultShellEditorPages(world.clock, hooks)(*shell.session(), {}, &window));
  EXPECT_TRUE(shell.session()->controller().insertNoteLink);

  hooks.openNote(second.id, false);
  QCoreApplication::processEvents();
  ASSERT_NE(shell.session(), nullptr);
  EXPECT_EQ(shell.session()->meta().id, QStringLiteral("n2"));
}

TEST(ShellNoteActions, NoteLinkPickerBrowsesAndSearchesTheRepository) {
  shell_world::ShellWorld world;
  ShellController &shell = world.make();
  world.store->addFolder(QStringLiteral("f1"), QStringLiteral("Work"));
  world.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"), QStringLiteral("f1"));
  world.store->addNote(QStringLiteral("n2"), QStringLiteral("Budget"));
  NoteLinkPickerSources sources = shellNoteLinkSources(shell);
  const QList<NoteMeta> inFolder = await(sources.loadFolder(QStringLiteral("f1")));
  ASSERT_EQ(inFolder.size(), 1);
  EXPECT_EQ(inFolder.first().id, QStringLiteral("n1"));
  const QList<NoteMeta> found = await(sources.search(QStringLiteral("Budget")));
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found.first().id, QStringLiteral("n2"));
}

}  // namespace shell_note_actions_test
