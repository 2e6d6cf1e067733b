// The folder tree's "Move to…" goes through the note actions' folder chooser: the moved folder and
// everything under it are not offered, the choice is remembered for the next chooser, and a
// cancelled chooser moves nothing.
#include <gtest/gtest.h>

#include "app/note_actions/note_actions_env.h"
#include "app/note_actions/note_mover.h"
#include "app/shell/shell_folder_commands.h"
#include "app/shell/sidebar/shell_columns_logic.h"
#include "tests/app/note_actions/note_actions_world.h"
#include "tests/app/shell/shell_world.h"

namespace shell_folder_commands_test {

// Runs the sidebar's "move" action and its tag search against a real shell controller over an
// in-memory store. For a move, a scripted reply is queued first, then the action is awaited. The
// chooser callback notes the rows on offer and hands back the reply, and the result is read from
// the store's recorded moves, the shell's state and the mover's memory. The search test drives the
// sidebar host directly and pumps events instead of awaiting.
struct MoveWorld {
  // Declared before the mover so that it outlives it: the mover's environment keeps a reference to
  // this shell and a bare pointer to `chooserDialogs`.
  shell_world::ShellWorld world;
  note_actions_world::ScriptedDialogs chooserDialogs;
  std::unique_ptr<NoteMover> mover;
  QList<QStringList> offered;

  MoveWorld() {
    ShellController &shell = world.make();
    world.store->addFolder(QStringLiteral("a"), QStringLiteral("Projects"));
    world.store->addFolder(QStringLiteral("a1"), QStringLiteral("Garden"), QStringLiteral("a"));
    world.store->addFolder(QStringLiteral("a2"), QStringLiteral("Deep"), QStringLiteral("a1"));
    world.store->addFolder(QStringLiteral("b"), QStringLiteral("Archive"));
    // Needed before any move, because `folder()` and the mover's environment read folders from the
    // shell's state, not from the store.
    await(shell.refreshSidebar());
    auto env = std::make_shared<NoteActionsEnv>();
    // Reads the folders afresh on each call, so a second chooser sees the tree as the first move
    // left it.
    env->host.folders = [&shell] { return shell.state().folders; };
    env->dialogs = &chooserDialogs;
    mover = std::make_unique<NoteMover>(env);
    NoteMover *m = mover.get();
    connectShellFolderCommands(shell, nullptr, moverFolderChooser([m] { return m; }));
  }
  Folder folder(const QString &id) const {
    for (const Folder &f : world.shell->state().folders)
      if (f.id == id) return f;
    // An unknown id gives a default-made folder, not a failure.
    return {};
  }
  // Answers the next chooser with `choice` after noting the rows it offered.
  void answerWith(std::optional<FolderChoice> choice) {
    // Two levels of "none" differ here: an empty `choice` cancels, while a `FolderChoice` holding
    // no id picks the root.
    chooserDialogs.choosers.push_back([this, choice](FolderChooserModel &model) {
      QStringList rows;
      if (model.allowRoot()) rows << QStringLiteral("(root)");
      for (const FolderChooserRow &row : model.rows()) rows << row.folder.id;
      offered << rows;
      return choice;
    });
  }
  QCoro::Task<> move(const QString &id) {
    return world.shell->columns().folderOps().runMenuAction(QStringLiteral("move"), folder(id), std::nullopt);
  }
};

TEST(FolderTreeMove, TheChooserLeavesOutTheFolderAndItsSubtreeAndRemembersTheChoice) {
  MoveWorld w;
  w.answerWith(FolderChoice{QStringLiteral("b")});
  await(w.move(QStringLiteral("a1")));
  // Of a, a1, a2 and b, moving a1 drops a1 and its child a2. The rows left do not follow insertion
  // order: b comes before a.
  ASSERT_EQ(w.offered.size(), 1);
  // Projects keeps its place but has nothing left to expand: its only child is the moved folder.
  EXPECT_EQ(w.offered.first(), QStringList({QStringLiteral("(root)"), QStringLiteral("b"), QStringLiteral("a")}));
  // Comparing the whole list also proves that the move was recorded just once.
  EXPECT_EQ(w.world.store->folderMoves,
            (QList<QPair<QString, std::optional<QString>>>{{QStringLiteral("a1"), QStringLiteral("b")}}));
  EXPECT_EQ(w.mover->lastChosenFolderId(), std::optional<QString>(QStringLiteral("b")));
  EXPECT_EQ(w.folder(QStringLiteral("a1")).parentId, std::optional<QString>(QStringLiteral("b")));

  // The next chooser opens with the path to the folder chosen last; to the root moves to the root.
  w.answerWith(FolderChoice{std::nullopt});
  await(w.move(QStringLiteral("a1")));
  ASSERT_EQ(w.offered.size(), 2);
  EXPECT_EQ(w.world.store->folderMoves.last(),
            (QPair<QString, std::optional<QString>>{QStringLiteral("a1"), std::nullopt}));
  // Choosing the root replaces the remembered "b" with no folder.
  EXPECT_EQ(w.mover->lastChosenFolderId(), std::nullopt);

  // Cancelled: nothing moves.
  w.answerWith(std::nullopt);
  await(w.move(QStringLiteral("b")));
  // Still the two moves made above.
  EXPECT_EQ(w.world.store->folderMoves.size(), 2);
}

TEST(FolderTreeMove, WithoutTheWindowsChooserTheMoveIsACancel) {
  shell_world::ShellWorld world;
  ShellController &shell = world.make();
  world.store->addFolder(QStringLiteral("a"), QStringLiteral("Projects"));
  await(shell.refreshSidebar());
  // No chooser was connected to this shell, yet the action must still finish.
  await(shell.columns().folderOps().runMenuAction(QStringLiteral("move"), shell.state().folders.first(), std::nullopt));
  EXPECT_TRUE(world.store->folderMoves.isEmpty());
  EXPECT_TRUE(world.dialogs.menusShown.isEmpty());
}

}  // namespace shell_folder_commands_test

namespace shell_folder_commands_test {

TEST(SidebarTagSearch, AChipPutsItsTagInTheSearchAndClearingEmptiesIt) {
  shell_world::ShellWorld world;
  ShellController &shell = world.make();
  world.store->addNote(QStringLiteral("n1"), QStringLiteral("Plans"), std::nullopt, {QStringLiteral("work")});
  world.store->addNote(QStringLiteral("n2"), QStringLiteral("Seeds"), std::nullopt, {QStringLiteral("garden")});
  await(shell.refreshSidebar());
  SidebarHost &host = shell.columns().sidebar().host();

  host.searchFor(QStringLiteral("#work"));
  // `searchFor` is not awaited, so its work gets five rounds of the event loop; the fake clock
  // stands still.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(shell.state().searchText, QStringLiteral("#work"));
  EXPECT_TRUE(host.searchActive());
  EXPECT_EQ(shell.state().middleMode, MiddleMode::search);
  // Stops the test before `first()` could read an empty list.
  ASSERT_EQ(shell.state().searchNotes.size(), 1);
  EXPECT_EQ(shell.state().searchNotes.first().id, QStringLiteral("n1"));

  host.searchFor(QString());
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(shell.state().searchText.isEmpty());
  EXPECT_FALSE(host.searchActive());
  // Clearing the text must also bring the middle column back from search to the folder.
  EXPECT_EQ(shell.state().middleMode, MiddleMode::folder);
}

}  // namespace shell_folder_commands_test
