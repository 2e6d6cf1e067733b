// The sidebar's data: refresh and shares (unreadable is not empty), folder queries over looping
// parent chains, folder selection and the folder operations with their menus.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <cstdlib>

#include "app/l10n/app_localizations.h"
#include "app/shell/sidebar/folder_operations.h"
#include "app/shell/sidebar/folder_queries.h"
#include "app/shell/sidebar/folder_tree_view.h"
#include "app/shell/sidebar/sidebar_controller.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_style.h"
#include "tests/app/shell/sidebar/fake_sidebar.h"
#include "tests/support/await_task.h"
#include "tests/support/settle.h"

namespace {

// The sidebar and its folder operations over the fakes, without a note list. Loads are only noted
// by folder id, so the repository's call record holds no fetchNotes entries and can be compared
// exactly.
struct SidebarWorld {
  FakeSidebarRepo repo;
  FakeSidebarHost host;
  SidebarController sidebar{repo, host};
  FolderOperations ops{sidebar};
  QList<std::optional<QString>> loads;
  SidebarWorld() {
    // The captured pointer lives in the closure, not in the coroutine; it stays valid because the
    // sidebar keeps the closure.
    sidebar.loadNotes = [this](std::optional<QString> id) -> QCoro::Task<> {
      loads.append(id);
      co_return;
    };
    // Needed for the menus to offer a workspace at all; a test replaces it to see the provider
    // fail.
    ops.hasWritableMcp = [] { return true; };
  }
};

// A failed read must not be taken for an empty answer: only a list that was really read may close
// tabs or move the selection.
TEST(SidebarShares, UnreadableSharesKeepTabsAndStateButRevokedOnesCloseThem) {
  SidebarWorld w;
  w.repo.shares = {makeShare("s1", QStringLiteral("F"), std::nullopt), makeShare("s2", std::nullopt, QStringLiteral("n1"))};
  // G is not shared itself but lies in F, so it is reachable only through the share s1.
  w.repo.sharedFolders = {makeFolder("F"), makeFolder("G", QStringLiteral("F"))};
  w.repo.sharedNotes = {makeNote("n1")};
  await(w.sidebar.loadShares());
  ASSERT_EQ(w.sidebar.state().sharedFolders.size(), 2);
  await(w.sidebar.selectFolder(QStringLiteral("G")));
  // One tab for each way of losing access: n1 is shared as a note, n2 lies in a folder below a
  // shared one.
  w.host.open = {{QStringLiteral("n1"), std::nullopt}, {QStringLiteral("n2"), QStringLiteral("G")}};

  // Offline: nothing can be read, so nothing is taken away.
  w.repo.offline = true;
  await(w.sidebar.loadShares());
  EXPECT_EQ(w.sidebar.state().incomingShares.size(), 2);
  EXPECT_EQ(w.sidebar.state().sharedFolders.size(), 2);
  EXPECT_TRUE(w.sidebar.state().sharedNotes.contains(QStringLiteral("n1")));
  EXPECT_EQ(w.sidebar.state().selectedFolderId, QStringLiteral("G"));
  EXPECT_TRUE(w.host.closedTabs.isEmpty());
  EXPECT_TRUE(w.host.messages.isEmpty());

  // Online, and the owner revoked both: the tabs close, the root is selected, one notice.
  w.repo.offline = false;
  w.repo.shares.clear();
  await(w.sidebar.loadShares());
  EXPECT_TRUE(w.sidebar.state().sharedFolders.isEmpty());
  EXPECT_EQ(w.sidebar.state().selectedFolderId, std::nullopt);
  // Compared as a set, because the order in which the tabs close is not part of the rule.
  EXPECT_EQ(QSet<QString>(w.host.closedTabs.begin(), w.host.closedTabs.end()),
            (QSet<QString>{QStringLiteral("n1"), QStringLiteral("n2")}));
  // Two tabs are closed, but the notice comes once.
  EXPECT_EQ(w.host.messages, QStringList{QStringLiteral("This note is no longer shared with you.")});
}

// The server would return F, so the empty result comes from the pending share and not from missing
// data. The counter shows that the request is not even made.
TEST(SidebarShares, SharedFoldersAreFetchedOnlyForAnAcceptedFolderShare) {
  SidebarWorld w;
  w.repo.shares = {makeShare("s1", QStringLiteral("F"), std::nullopt, SharePerm::edit, QStringLiteral("pending"))};
  w.repo.sharedFolders = {makeFolder("F")};
  await(w.sidebar.loadShares());
  EXPECT_EQ(w.repo.sharedFolderFetches, 0);
  EXPECT_TRUE(w.sidebar.state().sharedFolders.isEmpty());
}

TEST(SidebarRefresh, UnreadableShortcutsStayAndHiddenOnesAreFiltered) {
  SidebarWorld w;
  w.repo.folders = {makeFolder("A")};
  w.repo.notes = {makeNote("n1", QStringLiteral("A"))};
  // s1 and s3 have a target among the own notes and folders; s2 and s4 have none and are hidden.
  w.repo.shortcuts = {Shortcut{"s1", QStringLiteral("n1"), std::nullopt},
                      Shortcut{"s2", QStringLiteral("gone"), std::nullopt},        // deleted or shared note
                      Shortcut{"s3", std::nullopt, QStringLiteral("A")},
                      Shortcut{"s4", std::nullopt, QStringLiteral("sharedF")}};  // not an own folder
  await(w.sidebar.refreshSidebar());
  ASSERT_EQ(w.sidebar.state().shortcuts.size(), 2);
  EXPECT_EQ(w.sidebar.state().shortcuts[0].id, QStringLiteral("s1"));
  EXPECT_EQ(w.sidebar.state().shortcuts[1].id, QStringLiteral("s3"));

  // Only the server reads fail here. The local ones still work, so the refresh completes without
  // throwing and keeps the shortcuts it had.
  w.repo.offline = true;
  await(w.sidebar.refreshSidebar());
  EXPECT_EQ(w.sidebar.state().shortcuts.size(), 2);
  EXPECT_TRUE(w.sidebar.state().shortcutNotes.contains(QStringLiteral("n1")));
}

// The failed state is for a tree that has nothing to show. Once folders were loaded, a failing
// refresh still throws to its caller but leaves the tree as it was.
TEST(SidebarRefresh, FirstFailureMarksTheTreeLaterOnesKeepTheData) {
  SidebarWorld w;
  w.repo.failLocal = true;
  EXPECT_THROW(await(w.sidebar.refreshSidebar()), std::runtime_error);
  EXPECT_TRUE(w.sidebar.state().sidebarFailed);
  w.repo.failLocal = false;
  w.repo.folders = {makeFolder("A")};
  // No events run before the next check, so the mark has to be gone by the time this returns.
  w.sidebar.retrySidebar();
  EXPECT_FALSE(w.sidebar.state().sidebarFailed);
  await(w.sidebar.refreshSidebar());
  w.repo.failLocal = true;
  EXPECT_THROW(await(w.sidebar.refreshSidebar()), std::runtime_error);
  EXPECT_FALSE(w.sidebar.state().sidebarFailed);
  EXPECT_EQ(w.sidebar.state().folders.size(), 1);
}

// The tree's status row: a ring in the primary colour while the folders load; after a failed first
// load the message in the error colour and "Try again" in the primary colour, which retries.
TEST(SidebarRefresh, TheStatusRowShowsARingWhileLoadingAndTheFailureWithItsRetry) {
  SidebarWorld w;
  QWidget window;
  // The test tells the parts of the row apart by palette colour, so the theme has to be applied
  // before the tree is drawn.
  applyAppTheme(&window, buildAppTheme(Brightness::light));
  window.resize(280, 200);
  // Owned by the window, which is declared after the world and so is destroyed, tree included,
  // before the controllers it uses.
  auto *tree = new FolderTreeView(w.sidebar, w.ops, FolderTreeModel::Tree::own, &window);
  tree->resize(280, 200);
  window.show();
  // Looks the row up anew each time, since a refresh can change the rows; without a status row
  // there is no value.
  auto statusRow = [&]() -> std::optional<QRect> {
    for (int r = 0; r < tree->treeModel()->rowCount(); ++r)
      if (tree->treeModel()->rowAt(r)->kind == FolderTreeRow::Status) return tree->visualRect(tree->model()->index(r, 0));
    return std::nullopt;
  };
  // Counts the pixels of the status row close to a colour. The row must exist, which the tests
  // assert first. The differences of the three channels are added, so one off by 20, 20 and 8
  // makes 48 and still counts.
  auto inkOf = [&](const QColor &colour) {
    const QImage shot = tree->viewport()->grab().toImage();
    const QRect row = *statusRow();
    int count = 0;
    for (int y = row.top(); y <= row.bottom(); ++y)
      for (int x = row.left(); x <= row.right(); ++x)
        // Within a small distance: the text is drawn smoothed, so few of its pixels are exactly the colour.
        if (const QColor c(shot.pixel(x, y)); std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                                                  std::abs(c.blue() - colour.blue()) <= 48)
          ++count;
    return count;
  };
  const QPalette &palette = tree->palette();
  ASSERT_TRUE(statusRow());
  EXPECT_GT(inkOf(palette.color(QPalette::Highlight)), 10) << "the ring";
  // No error colour at all before a load has failed.
  EXPECT_EQ(inkOf(palette.color(QPalette::BrightText)), 0);

  w.repo.failLocal = true;
  EXPECT_THROW(await(w.sidebar.refreshSidebar()), std::runtime_error);
  // Lets the view take in the change before its row is looked up and drawn again.
  QCoreApplication::processEvents();
  ASSERT_TRUE(statusRow());
  EXPECT_GT(inkOf(palette.color(QPalette::BrightText)), 10) << "the failure";
  EXPECT_GT(inkOf(palette.color(QPalette::Highlight)), 10) << "Try again";

  w.repo.failLocal = false;
  // The click lands in the middle of the row and has to start the retry, which now succeeds and
  // clears the failed state.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, statusRow()->center());
  EXPECT_FALSE(w.sidebar.state().sidebarFailed);
}

// The refresh read the old order before the reorder took place; applying it would put the
// shortcuts back.
TEST(SidebarRefresh, ReorderDuringRefreshIsNotUndone) {
  SidebarWorld w;
  // Each shortcut needs its note here, or it would be filtered out and there would be no order to
  // check.
  w.repo.notes = {makeNote("a"), makeNote("b"), makeNote("c")};
  w.repo.shortcuts = {Shortcut{"s1", QStringLiteral("a"), {}}, Shortcut{"s2", QStringLiteral("b"), {}},
                      Shortcut{"s3", QStringLiteral("c"), {}}};
  await(w.sidebar.refreshSidebar());
  // Turned on only after the first refresh, so that just the second one stops, at its lookup of
  // the shortcut notes.
  w.repo.holdNoteFetches = true;
  // The refresh notes the revision before its reads; a reorder lands before it applies.
  auto refresh = w.sidebar.refreshSidebar();
  // The target is counted in the list before the move: taking index 0 to 3 puts s1 behind s3,
  // giving s2, s3, s1.
  await(w.sidebar.reorderShortcuts(0, 3));
  w.repo.releaseNoteFetch();
  await(std::move(refresh));
  QStringList order;
  for (const Shortcut &s : w.sidebar.state().shortcuts) order.append(s.id);
  EXPECT_EQ(order, (QStringList{"s2", "s3", "s1"}));
  EXPECT_TRUE(w.repo.calls.contains(QStringLiteral("reorderShortcuts s2,s3,s1")));
}

// Refreshes overlap (every open and every sync starts one) and their reads answer in any order: the
// recent list on screen is never replaced by one read before it, nor by one read before a note was
// taken off it.
TEST(SidebarRefresh, ARefreshAnsweringLateBringsBackNoOlderRecentList) {
  SidebarWorld w;
  w.repo.notes = {makeNote("a"), makeNote("b")};
  // Gives every refresh a note to look up, which is where the fake can hold it, with the recent
  // list already read.
  w.repo.shortcuts = {Shortcut{"s1", QStringLiteral("a"), {}}};
  auto recentIds = [&] {
    QStringList ids;
    for (const NoteMeta &n : w.sidebar.state().recentNotes) ids.append(n.id);
    return ids;
  };

  w.repo.recent = {makeNote("a")};
  w.repo.holdNoteFetches = true;
  // Has read the list with only "a" by the time this returns; the newer refresh below then
  // overtakes it.
  auto older = w.sidebar.refreshSidebar();
  w.repo.recent = {makeNote("b"), makeNote("a")};
  w.repo.holdNoteFetches = false;
  await(w.sidebar.refreshSidebar());
  // The older answer arrives last and must be discarded, although it is the latest to finish.
  w.repo.releaseNoteFetch();
  await(std::move(older));
  EXPECT_EQ(recentIds(), (QStringList{"b", "a"}));

  // The refresh that follows the removal is held as well: until it answers, the list stays without "a".
  w.repo.holdNoteFetches = true;
  // This one has read "b" and "a" while both were still recent, so applying it would bring back
  // the removed note.
  auto beforeRemoval = w.sidebar.refreshSidebar();
  w.repo.recent = {makeNote("b")};
  await(w.sidebar.clearRecent(makeNote("a")));
  // Releases the refresh started before the removal, as it is first in the queue; the one that
  // follows the removal stays held.
  w.repo.releaseNoteFetch();
  await(std::move(beforeRemoval));
  EXPECT_EQ(recentIds(), QStringList{"b"});
  int shown = 0;
  // Connected only now, so that the count starts at zero for the last held refresh and the wait
  // below cannot end on an earlier change.
  QObject::connect(&w.sidebar, &SidebarController::changed, [&] { ++shown; });
  w.repo.releaseNoteFetch();
  ASSERT_TRUE(settleUntil([&] { return shown > 0; }));
  EXPECT_EQ(recentIds(), QStringList{"b"});
}

// x and y are each other's parent, as are the shared p and q; walking up has to stop at a folder
// already seen instead of running forever.
TEST(SidebarQueries, LoopingParentChainsEndAndChildrenSortByLowerCaseName) {
  SidebarWorld w;
  w.repo.folders = {makeFolder("x", QStringLiteral("y")), makeFolder("y", QStringLiteral("x")),
                    makeFolder("b", std::nullopt, QStringLiteral("B")), makeFolder("a", std::nullopt, QStringLiteral("a")),
                    makeFolder("c", std::nullopt, QStringLiteral("C"))};
  // An accepted folder share is required for shared folders to be fetched. Its target zz lies on
  // neither chain, so the search for p has to end without a match.
  w.repo.shares = {makeShare("s1", QStringLiteral("zz"), std::nullopt)};
  w.repo.sharedFolders = {makeFolder("p", QStringLiteral("q")), makeFolder("q", QStringLiteral("p"))};
  await(w.sidebar.refreshSidebar());
  await(w.sidebar.loadShares());
  w.sidebar.expandFolderPath(QStringLiteral("x"));
  EXPECT_EQ(w.sidebar.state().expandedFolders, (QSet<QString>{"x", "y"}));
  EXPECT_EQ(w.sidebar.folderShareFor(QStringLiteral("p")), std::nullopt);
  QStringList names;
  for (const Folder &f : w.sidebar.subfoldersOf(std::nullopt)) names.append(f.name);
  // Compared by plain character codes, "B" and "C" would come before "a". x and y are missing
  // because each has a parent.
  EXPECT_EQ(names, (QStringList{"a", "B", "C"}));
}

// A refused unlock must leave the selection, the host's count and the loads alone.
TEST(SidebarSelect, CancelledUnlockChangesNothingAndAReselectClearsAgain) {
  SidebarWorld w;
  Folder locked = makeFolder("L");
  locked.locked = true;
  locked.lockPinHash = QStringLiteral("h");
  w.repo.folders = {locked, makeFolder("A")};
  await(w.sidebar.refreshSidebar());
  await(w.sidebar.selectFolder(QStringLiteral("A")));
  w.host.unlockAnswer = false;
  await(w.sidebar.selectFolder(QStringLiteral("L"), true));
  EXPECT_EQ(w.sidebar.state().selectedFolderId, QStringLiteral("A"));
  EXPECT_EQ(w.host.folderSelections, 1);
  // Selecting the current folder again is not skipped: it is reported to the host and loaded once
  // more, so both counts go to 2.
  await(w.sidebar.selectFolder(QStringLiteral("A")));
  EXPECT_EQ(w.host.folderSelections, 2);
  EXPECT_EQ(w.loads.size(), 2);
}

// For a shared folder the entries depend on the permission and on whether it is the share's own
// folder, which can be left, or one below it, which can be deleted.
TEST(FolderMenu, EntriesPerRoleAndLockState) {
  SidebarWorld w;
  const auto &l10n = w.sidebar.texts();
  Folder own = makeFolder("A");
  Folder lockedOwn = makeFolder("B");
  lockedOwn.locked = true;
  Folder workspaceChild = makeFolder("W");
  workspaceChild.agentWorkspace = true;
  const Share readRoot = makeShare("r", QStringLiteral("S"), std::nullopt, SharePerm::read);
  const Share editRoot = makeShare("e", QStringLiteral("S"), std::nullopt, SharePerm::edit);
  struct Case {
    Folder folder;
    std::optional<Share> via;
    QStringList values;
  };
  // S is the folder the shares name and T lies inside it. With read rights S can only be left and
  // T offers nothing. A locked own folder loses "workspace", and a workspace inside a share cannot
  // be deleted.
  const QList<Case> cases = {
      {own, std::nullopt, {"rename", "move", "share", "lock", "workspace", "export", "delete"}},
      {lockedOwn, std::nullopt, {"rename", "move", "share", "lock", "export", "delete"}},
      {makeFolder("S"), readRoot, {"leave"}},
      {makeFolder("T", QStringLiteral("S")), readRoot, {}},
      {makeFolder("S"), editRoot, {"newfolder", "leave"}},
      {makeFolder("T", QStringLiteral("S")), editRoot, {"newfolder", "delete"}},
      {workspaceChild, editRoot, {"newfolder"}},
  };
  for (const Case &c : cases) {
    QStringList values;
    for (const RowMenuEntry &e : w.ops.menuEntries(l10n, c.folder, c.via)) values.append(e.value);
    EXPECT_EQ(values, c.values) << c.folder.id.toStdString();
  }
  const auto lockedEntries = w.ops.menuEntries(l10n, lockedOwn, std::nullopt);
  // The value stays "lock" in both states; only the label tells which way the entry will switch.
  EXPECT_EQ(lockedEntries[3].label, QStringLiteral("Unlock"));
}

// The root can host one although A holds ws, because only a workspace directly inside counts from
// above.
TEST(FolderMenu, WorkspaceOnlyWhereNoneIsAboveOrBesideIt) {
  SidebarWorld w;
  Folder ws = makeFolder("ws", QStringLiteral("A"));
  ws.agentWorkspace = true;
  Folder locked = makeFolder("L");
  locked.locked = true;
  w.repo.folders = {makeFolder("A"), ws, makeFolder("inside", QStringLiteral("ws")), locked, makeFolder("free")};
  await(w.sidebar.refreshSidebar());
  // Dereferences the lookup without a check, so only ids from the list above may be passed.
  auto folder = [&](const char *id) { return std::optional<Folder>(*findFolder(w.sidebar.state().folders, QString::fromLatin1(id))); };
  EXPECT_TRUE(w.ops.canHostWorkspace(std::nullopt));
  EXPECT_TRUE(w.ops.canHostWorkspace(folder("free")));
  EXPECT_FALSE(w.ops.canHostWorkspace(folder("A")));       // already holds one directly
  EXPECT_FALSE(w.ops.canHostWorkspace(folder("ws")));      // is one
  EXPECT_FALSE(w.ops.canHostWorkspace(folder("inside")));  // lies in one
  EXPECT_FALSE(w.ops.canHostWorkspace(folder("L")));       // locked
  // A provider that throws counts as no writable one, and the error does not reach the menu.
  w.ops.hasWritableMcp = []() -> bool { throw std::runtime_error("provider gone"); };
  EXPECT_FALSE(w.ops.canHostWorkspace(std::nullopt));
}

TEST(FolderOps, CreateRenameMoveDeleteAndLockFlows) {
  SidebarWorld w;
  w.repo.folders = {makeFolder("A"), makeFolder("A1", QStringLiteral("A"))};
  await(w.sidebar.refreshSidebar());
  // A copy, because the operations below can replace the list that the lookup points into.
  const Folder a = *findFolder(w.sidebar.state().folders, QStringLiteral("A"));

  w.host.promptAnswer = QStringLiteral("   ");
  // A name of blanks only is treated as no name, so nothing is written.
  await(w.ops.createFolder(a));
  w.host.promptAnswer = QStringLiteral("  New  ");
  await(w.ops.createFolder(a));
  // Uses the same prompt answer as the creation before it, trimmed to "New" again.
  await(w.ops.renameFolder(a));
  await(w.ops.moveFolder(a, QStringLiteral("A1")));  // into its own subfolder: nothing
  await(w.ops.moveFolder(a, std::nullopt));
  // The whole record is compared, which also proves that the blank name and the move into its own
  // subfolder wrote nothing.
  EXPECT_EQ(w.repo.calls, (QStringList{"createFolder New A 0", "renameFolder A New", "moveFolder A root"}));
  EXPECT_TRUE(w.sidebar.state().expandedFolders.contains(QStringLiteral("A")));

  await(w.ops.toggleFolderLock(a));
  EXPECT_EQ(w.repo.calls.last(), QStringLiteral("setFolderLocked A 1 hash-1234"));
  // Whoever has just set the PIN is not asked for it again.
  EXPECT_TRUE(w.host.unlocked.contains(QStringLiteral("A")));

  await(w.sidebar.selectFolder(QStringLiteral("A1")));
  // Drops the load from the selection above, so that only the one caused by the deletion is left
  // to check.
  w.loads.clear();
  // A1 is selected but goes away with its parent, so the selection falls back to the root and is
  // loaded once.
  await(w.ops.deleteFolder(a));
  EXPECT_EQ(w.sidebar.state().selectedFolderId, std::nullopt);
  EXPECT_EQ(w.loads, (QList<std::optional<QString>>{std::nullopt}));
}

TEST(FolderOps, UnlockClearsTheHashAndFailuresAreShown) {
  SidebarWorld w;
  Folder locked = makeFolder("L");
  locked.locked = true;
  locked.lockPinHash = QStringLiteral("h");
  w.repo.folders = {locked};
  await(w.sidebar.refreshSidebar());
  await(w.ops.toggleFolderLock(locked));
  // Unlocking sends no hash along, so the stored PIN does not outlive the lock.
  EXPECT_EQ(w.repo.calls.last(), QStringLiteral("setFolderLocked L 0 none"));

  // From here each operation fails once. None of them may throw, since awaiting it would end the
  // test; each reports the error as a message instead.
  w.repo.failWrites = true;
  w.host.promptAnswer = QStringLiteral("X");
  await(w.ops.renameFolder(locked));
  await(w.ops.deleteFolder(locked));
  await(w.ops.moveFolder(locked, std::nullopt));
  EXPECT_EQ(w.host.messages, (QStringList{"write refused", "write refused", "write refused"}));
}

TEST(FolderOps, NewFolderInsideASharedFolderGoesToTheServerUnlessReadOnly) {
  SidebarWorld w;
  w.repo.shares = {makeShare("e", QStringLiteral("S"), std::nullopt, SharePerm::edit),
                   makeShare("r", QStringLiteral("R"), std::nullopt, SharePerm::read)};
  w.repo.sharedFolders = {makeFolder("S"), makeFolder("R")};
  await(w.sidebar.loadShares());
  await(w.sidebar.selectFolder(QStringLiteral("S")));
  EXPECT_TRUE(w.ops.canCreateFolderHere());
  w.host.promptAnswer = QStringLiteral("Sub");
  // Without an argument the new folder goes into the selected one, here the shared S, and so by
  // the server call rather than the local one.
  await(w.ops.createFolder());
  EXPECT_EQ(w.repo.calls.last(), QStringLiteral("createFolderInSharedFolder Sub S"));
  await(w.sidebar.selectFolder(QStringLiteral("R")));
  EXPECT_FALSE(w.ops.canCreateFolderHere());
}

// The selected U lies below the deleted T, so staying on it is not possible; the nearest folder
// that remains is S, the parent of T.
TEST(FolderOps, DeletingASharedFolderAboveTheCurrentOneSelectsItsParent) {
  SidebarWorld w;
  const Share share = makeShare("e", QStringLiteral("S"), std::nullopt, SharePerm::edit);
  w.repo.shares = {share};
  w.repo.sharedFolders = {makeFolder("S"), makeFolder("T", QStringLiteral("S")), makeFolder("U", QStringLiteral("T"))};
  await(w.sidebar.loadShares());
  await(w.sidebar.selectFolder(QStringLiteral("U")));
  await(w.ops.deleteSharedFolder(*findFolder(w.sidebar.state().sharedFolders, QStringLiteral("T")), share));
  EXPECT_EQ(w.sidebar.state().selectedFolderId, QStringLiteral("S"));
  EXPECT_EQ(w.repo.calls.last(), QStringLiteral("softDeleteSharedFolder T"));
}

// A removal is shown before the store has answered, and a refusal is reported afterwards.
TEST(SidebarSections, AcceptFailureAndRemovalsShowTheErrorAndActAtOnce) {
  SidebarWorld w;
  w.repo.recent = {makeNote("r1"), makeNote("r2")};
  await(w.sidebar.refreshSidebar());
  // Set after the refresh has filled the list, so that there is something to remove.
  w.repo.failWrites = true;
  QList<qsizetype> shownCounts;
  // Notes the length of the list at every change, because looking only at the end would miss the
  // step in between.
  QObject::connect(&w.sidebar, &SidebarController::changed, [&] { shownCounts.append(w.sidebar.state().recentNotes.size()); });
  await(w.sidebar.clearRecent(w.sidebar.state().recentNotes[0]));
  ASSERT_FALSE(shownCounts.isEmpty());
  // Only the first entry is fixed, two notes less the removed one; the fake still lists both, so a
  // later refresh may bring it back.
  EXPECT_EQ(shownCounts.first(), 1);  // before the store answers
  await(w.sidebar.acceptShare(makeShare("p", QStringLiteral("F"), std::nullopt)));
  EXPECT_EQ(w.host.messages, (QStringList{"write refused", "write refused"}));
}

}  // namespace
