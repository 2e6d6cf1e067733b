/*
 * Follows notes through trash, version history, templates, the clearing of checked items and the
 * folder gallery. Pure helpers such as sorting, naming and document rewrites are called directly,
 * often with a small table of cases. The controllers run inside ActionsWorld: a test queues dialog
 * answers, awaits an action, then compares the store log, the events and the messages. Much of
 * what is checked is order, because a copy, a saved edit or a version has to exist before anything
 * is overwritten or deleted.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/editing/checked_todos.h"
#include "app/note_actions/template_actions.h"
#include "app/note_actions/trash_controller.h"
#include "app/note_actions/version_preview_model.h"
#include "tests/app/note_actions/note_actions_world.h"

namespace note_life_test {

using namespace note_actions_world;

// Only the order of the ms values matters to the tests. The strings must be plain Latin-1.
NoteVersion version(const char *id, const char *title, int64_t ms) {
  return NoteVersion{QLatin1String(id), QLatin1String(title), UtcTime::fromMillis(ms)};
}

// Folders and notes are sorted together as one list. Alpha and delta share the time 200, which
// shows how ties are placed.
TEST(Trash, OrdersTable) {
  auto at = [](int64_t ms) { return std::optional<UtcTime>(UtcTime::fromMillis(ms)); };
  Folder old = folder("f", std::nullopt, "beta");
  old.deletedAt = at(100);
  NoteMeta a, b, c;
  a.id = "a", a.title = "Alpha", a.deletedAt = at(200);
  // A missing time counts as the latest: gamma comes last under deletedOldest and first under
  // deletedNewest.
  b.id = "b", b.title = "gamma";  // no deletion time
  c.id = "c", c.title = "delta", c.deletedAt = at(200);
  auto order = [&](TrashSort sort) {
    QStringList names;
    for (const TrashEntry &e : sortedTrashItems({old}, {a, b, c}, sort)) names << e.name;
    return names.join(' ');
  };
  EXPECT_EQ(order(TrashSort::deletedOldest), "beta Alpha delta gamma");
  // The exact reverse of the order above, ties included: delta now comes before Alpha.
  EXPECT_EQ(order(TrashSort::deletedNewest), "gamma delta Alpha beta");
  EXPECT_EQ(order(TrashSort::nameAsc), "Alpha beta delta gamma");
  EXPECT_EQ(order(TrashSort::nameDesc), "gamma delta beta Alpha");
}

// Counting starts at 2 and skips numbers in use, so Plan becomes Plan (3). Case matters: "plan" is
// free although "Plan" is taken.
TEST(Trash, UniqueTitleTable) {
  const QSet<QString> used = {"Plan", "Plan (2)", "plan x"};
  EXPECT_EQ(uniqueTitle("Plan", used), "Plan (3)");
  EXPECT_EQ(uniqueTitle("plan", used), "plan");
  EXPECT_EQ(uniqueTitle("Other", used), "Other");
}

// The note's folder is itself in the trash, and a live note already holds the title, so both the
// place and the name must change.
TEST(Trash, RestoreToRootWhenFolderIsGoneWithUniqueTitle) {
  ActionsWorld w;
  Folder trashed = folder("f", std::nullopt, "Old");
  trashed.deletedAt = UtcTime::fromMillis(1);
  w.store->folders = {trashed};
  w.store->addNote(QStringLiteral("x"), QStringLiteral("Plan"));
  NoteMeta note = w.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"), QStringLiteral("f"));
  w.store->noteRef("n1").deletedAt = UtcTime::fromMillis(2);
  // Read again because the copy returned by addNote has no deletion time.
  note = *w.store->note("n1");
  await(w.actions->trash.loadTrash());
  // The trashed folder and n1; the live note x is not listed.
  EXPECT_EQ(w.actions->trash.items().size(), 2);
  await(w.actions->trash.restoreNote(note));
  // The note is brought back first, then moved out of the dead folder, then renamed, so the clash
  // is judged by title after the restore.
  EXPECT_EQ(w.store->log, QStringList({"restoreNote n1", "moveNote n1 root", "renameNote n1 Plan (2)"}));
  EXPECT_EQ(w.snacks, QStringList({"Restored to the main folder — the original folder no longer exists"}));
  EXPECT_EQ(w.events, QStringList({"refreshSidebar", "showFolder root", "select n1 Plan (2)"}));
  EXPECT_EQ(w.actions->trash.items().size(), 1);  // only the folder is left
}

TEST(Trash, RestoreIntoLiveFolderAndPurgeWithoutAsking) {
  ActionsWorld w;
  w.store->folders = {folder("f", std::nullopt, "Work")};
  w.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"), QStringLiteral("f"));
  w.store->noteRef("n1").deletedAt = UtcTime::fromMillis(2);
  await(w.actions->trash.restoreNote(*w.store->note("n1")));
  // With the folder alive and the title free, the restore is a single write: no move, no rename
  // and no message.
  EXPECT_EQ(w.store->log, QStringList({"restoreNote n1"}));
  EXPECT_TRUE(w.snacks.isEmpty());
  w.store->log.clear();
  await(w.actions->trash.purgeNote(QStringLiteral("n1")));
  EXPECT_EQ(w.store->log, QStringList({"deleteNote n1"}));
  EXPECT_TRUE(w.dialogs.asked.isEmpty());
  w.store->offline = true;
  w.store->addNote(QStringLiteral("n2"), QStringLiteral("Kept"));
  // A failed purge reaches the caller as an exception and the note stays in the store.
  EXPECT_ANY_THROW(await(w.actions->trash.purgeNote(QStringLiteral("n2"))));
  EXPECT_TRUE(w.store->note("n2"));
}

TEST(Trash, ChangingOrderFetchesNothing) {
  ActionsWorld w;
  int changes = 0;
  // Changing the order signals once, even though this trash was never loaded.
  QObject::connect(&w.actions->trash, &TrashController::changed, [&] { ++changes; });
  w.actions->trash.setSort(TrashSort::nameAsc);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(w.store->log.isEmpty());
}

// Emptying needs a yes, and deletes the notes before the folder. The test never calls loadTrash,
// so emptyTrash has to load the list itself.
TEST(Trash, EmptyTrashAsksThenPurgesNotesBeforeFoldersAndReadsTheTrashAgain) {
  struct Case {
    const char *name;
    bool somethingTrashed;
    std::optional<bool> answer;  // none: no question is expected
    bool offline;
    QStringList deletions;
    int entriesAfter;
    QStringList snacks;
  };
  // An entriesAfter of 3 is the two notes plus the folder. In the offline case the entries remain
  // because the run ends before the second read.
  const Case cases[] = {
      {"empty trash: a message, no question", false, std::nullopt, false, {}, 0, {"Trash is empty"}},
      {"answered no", true, false, false, {}, 3, {}},
      {"answered yes", true, true, false, {"deleteNote n1", "deleteNote n2", "deleteFolder f"}, 0, {}},
      // The first failing deletion ends the run: the list is not read again.
      {"offline", true, true, true, {}, 3, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ActionsWorld w;
    if (c.somethingTrashed) {
      Folder gone = folder("f", std::nullopt, "Old");
      gone.deletedAt = UtcTime::fromMillis(1);
      w.store->folders = {gone};
      for (const char *id : {"n1", "n2"}) {
        w.store->addNote(QLatin1String(id), QLatin1String(id));
        w.store->noteRef(QLatin1String(id)).deletedAt = UtcTime::fromMillis(2);
      }
    }
    // Present in each case, to show that a note outside the trash survives.
    w.store->addNote(QStringLiteral("live"), QStringLiteral("Live"));
    // An answer is queued only where a question is expected.
    if (c.answer) w.dialogs.confirms = {*c.answer};
    w.store->offline = c.offline;
    if (c.offline) EXPECT_ANY_THROW(await(w.actions->trash.emptyTrash()));
    else await(w.actions->trash.emptyTrash());
    EXPECT_EQ(w.dialogs.asked, c.answer ? QStringList({"confirm Empty trash? !"}) : QStringList());
    EXPECT_EQ(w.store->log, c.deletions);
    EXPECT_EQ(w.actions->trash.items().size(), c.entriesAfter);
    EXPECT_EQ(w.snacks, c.snacks);
    EXPECT_TRUE(w.store->note("live"));
  }
}

// Versions run from newest to oldest, so older() raises the index and newer() lowers it.
TEST(VersionPreview, PagesCachesAndRefetchesFailures) {
  QList<NoteVersion> versions = {version("v1", "new", 3), version("v2", "mid", 2), version("v3", "old", 1)};
  QStringList fetched;
  bool failV2 = true;
  // Start index 7 lies past the end and is clamped to 2, the oldest version. The loader never
  // suspends, so a fetch is finished when the call returns and the state can be checked at once.
  VersionPreviewModel model(versions, 7, [&](QString id) -> QCoro::Task<VersionContent> {
    fetched << id;
    if (id == "v2" && failV2) throw std::runtime_error("offline");
    co_return VersionContent{paragraphDoc(id), id};
  });
  EXPECT_EQ(model.index(), 2);
  EXPECT_FALSE(model.canOlder());
  EXPECT_TRUE(model.canNewer());
  EXPECT_EQ(model.state(), VersionPreviewModel::LoadState::loaded);
  model.newer();
  EXPECT_EQ(model.state(), VersionPreviewModel::LoadState::failed);
  model.newer();
  EXPECT_FALSE(model.canNewer());
  model.older();  // v2 again: fetched again after its failure
  failV2 = false;
  model.older();  // v3 from the cache
  model.newer();  // v2 again: fetched again after its failure
  // v3 and v1 were fetched once each. v2 was fetched three times: two failures, then the success
  // that is cached.
  EXPECT_EQ(fetched, QStringList({"v3", "v2", "v1", "v2", "v2"}));
  EXPECT_EQ(model.state(), VersionPreviewModel::LoadState::loaded);
  EXPECT_EQ(model.content()->title, "v2");
}

// Two dangers are covered: losing text typed just before a restore, and a late save from the old
// session replacing the restored text.
TEST(VersionHistory, RestoreKeepsOpenEditsAsVersionAndNothingOverwritesRestoredText) {
  ActionsWorld w;
  const NoteMeta note = w.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"), std::nullopt, paragraphDoc("saved"));
  w.store->versions.insert(note.id, {version("v1", "Plan then", 1)});
  w.store->versionContents.insert("v1", VersionContent{paragraphDoc("old text"), QStringLiteral("Plan then")});
  auto repo = std::make_shared<FakeNotesRepo>();
  // Links the store to the repo the session saves into, so a restore and a session save meet in
  // the same storedContent.
  w.store->mirror = repo.get();
  auto *session = new NoteSession(paragraphDoc("saved"), note, repo, w.clock, {});
  w.sessions.insert(note.id, session);
  w.active = session;
  session->onEditorChanged(paragraphDoc("typed just now"));
  // Picks restore for entry 0 of the version list, which is v1.
  w.dialogs.versionLists = {VersionListChoice{VersionListChoice::Kind::restore, 0}};

  await(w.actions->versions.showVersionHistory());
  // Gives a delayed save the chance to run, and the delete that follows does the same for a save
  // made on destruction. Both have to happen before the checks below mean anything.
  w.clock.advance(10'000);
  QCoreApplication::processEvents();
  delete session;

  // The last edit was saved and kept as a version before the restore wrote anything.
  ASSERT_EQ(repo->saves.size(), 1);
  EXPECT_EQ(repo->saves.first().content, paragraphDoc("typed just now"));
  // value(0) gives an empty string when no snapshot was logged, so the next check fails instead of
  // reading past the list.
  const QString snapshot = w.store->log.filter("snapshotNoteVersion").value(0);
  EXPECT_TRUE(snapshot.contains("typed just now")) << snapshot.toStdString();
  // If the update were missing, indexOf would return -1 and this comparison would fail as well.
  EXPECT_LT(w.store->log.indexOf(snapshot), w.store->log.indexOf("updateNote n1"));
  EXPECT_EQ(repo->storedContent, paragraphDoc("old text"));
  EXPECT_EQ(w.store->contents.value("n1"), paragraphDoc("old text"));
  // The tab is closed and opened again, now under the title of the restored version.
  EXPECT_EQ(w.events, QStringList({"closeTab n1", "reloadNotes", "select n1 Plan then"}));
  EXPECT_EQ(w.snacks, QStringList({"Restored"}));
}

TEST(VersionHistory, OfflineRestoreStopsWithConnectionMessage) {
  ActionsWorld w;
  const NoteMeta note = w.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"));
  w.store->offline = true;
  // The failure is turned into a message, so the await does not throw and the open tab is left
  // alone.
  await(w.actions->versions.restoreVersion(note, QStringLiteral("v1")));
  EXPECT_EQ(w.snacks, QStringList({"This needs an internet connection"}));
  EXPECT_TRUE(w.events.isEmpty());
  await(w.actions->versions.showVersionHistory(note));
  // The history dialog still opens offline, with an empty list.
  EXPECT_EQ(w.dialogs.asked, QStringList({"versions 0"}));
}

TEST(VersionHistory, PreviewRestoresTheVersionShownLast) {
  ActionsWorld w;
  const NoteMeta note = w.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"));
  w.store->versions.insert(note.id, {version("v1", "a", 2), version("v2", "b", 1)});
  w.store->versionContents.insert("v1", VersionContent{paragraphDoc("one"), "a"});
  w.store->versionContents.insert("v2", VersionContent{paragraphDoc("two"), "b"});
  w.dialogs.versionLists = {VersionListChoice{VersionListChoice::Kind::preview, 0}};
  // Stands in for the preview dialog: it pages from v1 to v2 and returns true to restore. The
  // version on screen counts, not the entry first clicked, so the text becomes "two".
  w.dialogs.previews = {[](VersionPreviewModel &m) {
    m.older();
    return true;
  }};
  await(w.actions->versions.showVersionHistory(note));
  EXPECT_EQ(w.store->contents.value("n1"), paragraphDoc("two"));
}

// A folder is followed directly by its children, with siblings sorted by name. "lost" has an
// unknown parent, and l1 and l2 are each other's parent; no root leads to them, so they are left
// out and the loop cannot hang the walk.
TEST(Templates, OrderedFoldersLeaveOutBrokenChains) {
  const QList<Folder> folders = {folder("b", std::nullopt, "beta"), folder("a", std::nullopt, "Alpha"),
                                 folder("a2", std::optional<const char *>("a"), "z"),
                                 folder("a1", std::optional<const char *>("a"), "Y"),
                                 folder("lost", std::optional<const char *>("gone"), "Lost"),
                                 folder("l1", std::optional<const char *>("l2"), "L1"),
                                 folder("l2", std::optional<const char *>("l1"), "L2")};
  QStringList out;
  // Puts the depth before the id: 1a1 is folder a1 one level below a root.
  for (const FolderTreeEntry &e : orderedOwnFolders(folders)) out << QString::number(e.depth) + e.folder.id;
  EXPECT_EQ(out, QStringList({"0a", "1a1", "1a2", "0b"}));
}

TEST(Templates, NewNoteFromTemplateInChosenFolder) {
  ActionsWorld w;
  w.store->folders = {folder("f", std::nullopt, "Work")};
  const NoteMeta tpl = w.store->addNote(QStringLiteral("t1"), QStringLiteral("Daily {{date}}"));
  // The outer nullopt is a cancelled dialog, which writes nothing. A FolderChoice that holds
  // nullopt, used in the next test, means the root.
  w.dialogs.templateTargets = {std::nullopt, FolderChoice{QStringLiteral("f")}};
  await(w.actions->templates.newFromTemplate(tpl));
  EXPECT_TRUE(w.store->log.isEmpty());
  await(w.actions->templates.newFromTemplate(tpl));
  EXPECT_EQ(w.store->log, QStringList({"createFromTemplate t1 f"}));
  EXPECT_EQ(w.events, QStringList({"showNotesColumn", "showFolder f", "select new1 Daily {{date}}"}));
}

TEST(Templates, RowMenuEditsUsesAndDeletes) {
  struct Case {
    const char *value;
    QStringList writes;
    QStringList events;
  };
  // An unknown value such as "other" must do nothing at all.
  const Case cases[] = {
      {"edit", {}, {"select t1 Daily"}},
      {"use", {"createFromTemplate t1 root"}, {"showNotesColumn", "showFolder root", "select new1 Daily"}},
      {"delete", {"softDeleteNote t1"}, {"closeTab t1", "refreshSidebar"}},
      {"other", {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    ActionsWorld w;
    QStringList flashes;
    // A callback the owner sets to show a short hint; here it collects the texts.
    w.actions->templates.flash = [&flashes](const QString &text) { flashes << text; };
    const NoteMeta tpl = w.store->addNote(QStringLiteral("t1"), QStringLiteral("Daily"));
    w.store->templateIds.insert(tpl.id);
    // Only "use" asks for a target; the other rows leave this answer unused.
    w.dialogs.templateTargets = {FolderChoice{std::nullopt}};
    await(w.actions->templates.onRowMenuAction(tpl, QLatin1String(c.value)));
    EXPECT_EQ(w.store->log, c.writes);
    EXPECT_EQ(w.events, c.events);
    EXPECT_TRUE(flashes.isEmpty()) << "only a tap on the row shows the hint";
  }
  ActionsWorld w;
  QStringList flashes;
  w.actions->templates.flash = [&flashes](const QString &text) { flashes << text; };
  // Calls the row tap handler directly: it opens the same note as the "edit" entry but also shows
  // the hint.
  await(w.actions->templates.openTemplateForEdit(w.store->addNote(QStringLiteral("t1"), QStringLiteral("Daily"))));
  EXPECT_EQ(w.events, QStringList({"select t1 Daily"}));
  EXPECT_EQ(flashes, QStringList({"You're editing a template — not a note based on it"}));
}

TEST(Templates, SaveNoteAsTemplateUsesEmptyContentWhenFetchFails) {
  ActionsWorld w;
  const NoteMeta note = w.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"), std::nullopt, paragraphDoc("x"));
  // The note has content, so the empty object found below can only come from the fallback after
  // the failed fetch.
  w.store->failing.insert("fetchNoteContent");
  await(w.actions->onNoteMenuAction(note, QStringLiteral("template")));
  EXPECT_EQ(w.store->log, QStringList({"createTemplate Plan"}));
  EXPECT_EQ(w.store->contents.value("new1"), Json::object());
  EXPECT_EQ(w.snacks.last(), "Saved");
}

// Three items are checked: milk, inner (below the unchecked open) and all (above the unchecked
// kid). The two nested pairs test what happens when parent and child differ.
Json todoDoc() {
  auto todo = [](const char *text, bool checked, Json children = Json::array()) {
    return Json{{"type", "todo_list"},
                {"data", {{"checked", checked}, {"delta", Json::array({{{"insert", text}}})}}},
                {"children", children}};
  };
  auto heading = [](const char *text, int level) {
    return Json{{"type", "heading"}, {"data", {{"level", level}, {"delta", Json::array({{{"insert", text}}})}}}};
  };
  return Json{{"document",
               {{"type", "page"},
                {"children", Json::array({heading("Shop", 1), todo("milk", true), todo("eggs", false),
                                          heading("Empty", 2), todo("open", false, Json::array({todo("inner", true)})),
                                          heading("Done", 1), todo("all", true, Json::array({todo("kid", false)}))})}}}};
}

// Reads top-level blocks only, and just the first text piece of each, so a child shows up here
// only once it has moved up. The blocks need a non-empty delta.
QStringList texts(const Json &content) {
  QStringList out;
  for (const Json &b : content["document"]["children"])
    out << QString::fromStdString(b["data"]["delta"][0]["insert"].get<std::string>());
  return out;
}

TEST(CheckedTodos, PureRewrites) {
  const auto [cleared, removed] = withoutCheckedTodos(todoDoc());
  EXPECT_EQ(removed, 3);
  // An unchecked child outlives its checked parent: "all" is removed and kid takes its place.
  EXPECT_EQ(texts(cleared), QStringList({"Shop", "eggs", "Empty", "open", "Done", "kid"}));
  const auto [reset, unchecked] = withoutCheckmarks(todoDoc());
  EXPECT_EQ(unchecked, 3);
  // Running it on its own result changes nothing more.
  EXPECT_EQ(withoutCheckmarks(reset).second, 0);
  // The mirror case: the unchecked "open" goes and its checked child inner moves up. Headings
  // stay, even with nothing checked below them.
  EXPECT_EQ(texts(checkedOnlyContent(todoDoc())), QStringList({"Shop", "milk", "Empty", "inner", "Done", "all"}));
  // Content without a document tree comes back unchanged with a count of 0.
  const Json markdown{{"markdown", "x"}};
  EXPECT_EQ(withoutCheckedTodos(markdown), std::make_pair(markdown, 0));
}

// The date is written as yyyyMMdd. If the one-dot title is taken, a second dot is put in front.
TEST(CheckedTodos, CopyTitleGetsAnotherDotPerExistingCopy) {
  const QDate day(2026, 12, 14);
  EXPECT_EQ(checkedCopyTitle("Groceries", day, {}), "· 20261214 Groceries");
  EXPECT_EQ(checkedCopyTitle("Groceries", day, {"· 20261214 Groceries"}), "·· 20261214 Groceries");
}

struct ClearWorld : ActionsWorld {
  std::shared_ptr<FakeNotesRepo> repo = std::make_shared<FakeNotesRepo>();
  // The world keeps raw pointers to this session, and the hooks capture this, so a ClearWorld must
  // not be copied or moved.
  std::unique_ptr<NoteSession> session;
  int cleared = 0;
  ClearWorld() {
    store->folders = {folder("f", std::nullopt, "Home stuff")};
    const NoteMeta note = store->addNote(QStringLiteral("n1"), QStringLiteral("Groceries"), QStringLiteral("f"), todoDoc());
    session = std::make_unique<NoteSession>(todoDoc(), note, repo, clock, NoteSessionCallbacks{});
    // Replaces the editor's own deletion. The counter shows whether that step was reached, and the
    // 3 returns in the message shown to the user.
    session->controller().clearCheckedTodos = [this]() -> QCoro::Task<int> {
      ++cleared;
      co_return 3;
    };
    session->controller().resetCheckedTodos = [this]() -> QCoro::Task<int> { co_return 0; };
    sessions.insert(note.id, session.get());
    active = session.get();
    dialogs.confirms = {true};
  }
};

TEST(CheckedTodos, ClearMakesCopyAndVersionBeforeDeleting) {
  ClearWorld w;
  w.copyBefore = true;
  w.copyCheckedOnly = true;
  w.selectedFolderId = QStringLiteral("f");
  await(w.actions->checkedTodos.clearCheckedTodos());
  EXPECT_EQ(w.cleared, 1);
  // Copy, sync, then version. These logged steps protect the text before the editor deletes
  // anything.
  ASSERT_EQ(w.store->log.size(), 3);
  // Only the start is compared, because the title goes on with the current date.
  EXPECT_TRUE(w.store->log[0].startsWith("createImportedNote f · "));
  EXPECT_EQ(w.store->log[1], "flushSyncNow");
  EXPECT_TRUE(w.store->log[2].startsWith("snapshotNoteVersion n1"));
  // With copyCheckedOnly the copy holds just the checked items and the headings, not the whole
  // note.
  EXPECT_EQ(texts(w.store->contents.value("new1")), QStringList({"Shop", "milk", "Empty", "inner", "Done", "all"}));
  EXPECT_EQ(w.events, QStringList({"reloadNotes"}));
  EXPECT_EQ(w.snacks, QStringList({"Deleted 3 checked item(s). The previous version is in version history."}));
}

TEST(CheckedTodos, NothingIsDeletedWithoutCopyOrVersion) {
  // Breaks one protecting step at a time. A failure in either has to stop the command before the
  // editor hook and show one message.
  for (const char *failing : {"createImportedNote", "snapshotNoteVersion"}) {
    ClearWorld w;
    // Without this setting no copy would be tried, and the createImportedNote failure would never
    // occur.
    w.copyBefore = true;
    w.store->failing.insert(failing);
    await(w.actions->checkedTodos.clearCheckedTodos());
    EXPECT_EQ(w.cleared, 0) << failing;
    EXPECT_EQ(w.snacks.size(), 1) << failing;
  }
  // A refused confirmation leaves no trace: neither copy nor version is written.
  ClearWorld refused;
  refused.dialogs.confirms = {false};
  await(refused.actions->checkedTodos.clearCheckedTodos());
  EXPECT_EQ(refused.cleared, 0);
  EXPECT_TRUE(refused.store->log.isEmpty());
}

TEST(CheckedTodos, ResetStoresVersionEvenWithNothingToReset) {
  ClearWorld w;
  // The hook returns 0 here, yet the version is stored, since the snapshot is taken before the
  // number of items is known.
  await(w.actions->checkedTodos.resetCheckedTodos());
  EXPECT_EQ(w.store->log.filter("snapshotNoteVersion").size(), 1);
  EXPECT_EQ(w.snacks, QStringList({"No checked items to reset"}));
}

// The path's last extension is added unless the name already ends in it, ignoring case. So
// scan.PNG stays as it is, while x.tar with 1.tar.gz becomes x.tar.gz. An empty name falls back to
// "afbeelding".
TEST(Gallery, FileNameTable) {
  struct Case {
    const char *path, *name, *want;
  };
  const QList<Case> cases = {{"abc/123.png", "scan.PNG", "scan.PNG"}, {"abc/123.png", "scan", "scan.png"},
                             {"abc/123.png", "", "afbeelding.png"},   {"abc/123", "scan", "scan"},
                             {"abc/123", "", "afbeelding"},           {"abc/1.tar.gz", "x.tar", "x.tar.gz"}};
  for (const Case &c : cases)
    EXPECT_EQ(galleryFileName(GalleryImage{c.path, c.name, {}, {}}), QLatin1String(c.want)) << c.path << " " << c.name;
}

TEST(Gallery, OpensForCurrentFolderAndSavesAndOpensNotes) {
  ActionsWorld w;
  FolderImage image{QStringLiteral("s1"), QStringLiteral("Shared"), QStringLiteral("p/1.jpg"), QStringLiteral("cat")};
  w.store->images = {image};
  NoteMeta shared;
  shared.id = "s1";
  w.store->sharedNotes = {shared};
  await(w.actions->gallery.openGallery());
  // No folder is selected, so the gallery covers the root and is titled Home.
  EXPECT_EQ(w.dialogs.galleryTitles, QStringList({"Gallery · Home"}));
  ASSERT_TRUE(w.dialogs.gallerySource);
  const QList<GalleryImage> images = await(w.dialogs.gallerySource->loadImages());
  // Opening and loading together make one fetch.
  EXPECT_EQ(w.store->log, QStringList({"fetchFolderImages root"}));
  ASSERT_EQ(images.size(), 1);
  await(w.dialogs.gallerySource->download(images.first()));
  // The image is named just "cat"; the .jpg comes from its path p/1.jpg.
  EXPECT_EQ(w.events, QStringList({"download cat.jpg image/jpeg"}));
  // s1 exists only among the shared notes, so the lookup has to go beyond the user's own.
  await(w.actions->gallery.openNoteByIdFromGallery(QStringLiteral("s1")));
  EXPECT_EQ(w.events.last(), "openFromSidebar s1");
  w.store->failing.insert("downloadAttachment");
  // A failed download is reported as one message and does not throw into the dialog.
  await(w.dialogs.gallerySource->download(images.first()));
  EXPECT_EQ(w.snacks.size(), 1);
}

}  // namespace note_life_test
