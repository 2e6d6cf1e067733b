/*
 * Runs the note menu and the note commands against ActionsWorld, a fake app whose store, dialog
 * answers, shortcuts and open sessions are plain fields that a test fills in first. The test then
 * awaits a command and compares what was recorded: store->log for store calls, events for
 * navigation and reloads, snacks for messages and dialogs.asked for questions. Those lists are
 * mostly compared whole and in order, so an extra, missing or swapped step fails too. Records pile
 * up within one world, which is why some tests clear them between two commands.
 */
#include <gtest/gtest.h>

#include "app/note_actions/note_menu.h"
#include "tests/app/note_actions/note_actions_world.h"

namespace note_commands_test {

using namespace note_actions_world;

// Keeps the menu order and the separators, which appear as the value __div__, so a joined result
// checks the grouping as well as the entries.
QStringList valuesOf(const QList<NoteMenuEntry> &entries) {
  QStringList out;
  for (const NoteMenuEntry &e : entries) out << e.value;
  return out;
}

// Callers set either noteId or folderId, which decides whether the share covers one note or a
// folder. The id is fixed to s1, and the leave test below relies on that.
Share shareOf(SharePerm perm, std::optional<QString> noteId, std::optional<QString> folderId) {
  Share s;
  s.id = QStringLiteral("s1");
  s.noteId = std::move(noteId);
  s.folderId = std::move(folderId);
  s.permission = perm;
  s.status = QStringLiteral("accepted");
  return s;
}

// The menu is compared as one string of values, so moving an entry to another group must be
// matched here.
TEST(NoteMenu, EntriesByOwnershipAndShare) {
  ActionsWorld w;
  const NoteMeta note = w.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"));
  // Only the owner's menu has template, share, lock and tovault.
  const QString own =
      "rename duplicate move template __div__ pin newtab share noteinfo history __div__ clearChecked resetChecked "
      "print __div__ lock tovault __div__ delete";
  // With read permission the entries that change the note drop out: no rename, clearChecked,
  // resetChecked or delete.
  const QString folderRead = "duplicate __div__ pin newtab noteinfo history print";
  const QString folderEdit =
      "rename duplicate __div__ pin newtab noteinfo history clearChecked resetChecked print __div__ delete";
  // Differs from folderEdit only by move, which appears once the note also belongs to a shared
  // workspace.
  const QString folderEditWorkspace =
      "rename duplicate move __div__ pin newtab noteinfo history clearChecked resetChecked print __div__ delete";
  // The folder read menu plus leave: a share of the single note can be left from the note itself,
  // a folder share cannot.
  const QString noteShareRead = "duplicate __div__ pin newtab noteinfo history print __div__ leave";
  struct Case {
    const char *name;
    std::optional<Share> share;
    bool workspace;
    QString want;
  };
  const QList<Case> cases = {
      {"own", std::nullopt, false, own},
      {"folder share, read", shareOf(SharePerm::read, std::nullopt, QStringLiteral("f")), false, folderRead},
      {"folder share, edit", shareOf(SharePerm::edit, std::nullopt, QStringLiteral("f")), false, folderEdit},
      {"folder share, edit, workspace", shareOf(SharePerm::edit, std::nullopt, QStringLiteral("f")), true,
       folderEditWorkspace},
      {"note share, read", shareOf(SharePerm::read, QStringLiteral("n1"), std::nullopt), false, noteShareRead},
  };
  for (const Case &c : cases) {
    // One world serves the whole table, so both maps are emptied first; otherwise a case would
    // inherit the share or workspace of the case before it.
    w.incoming.clear();
    w.sharedWorkspaces.clear();
    if (c.share) w.incoming.insert(note.id, *c.share);
    // The map is keyed by the note's id, not by the id of the workspace folder.
    if (c.workspace) w.sharedWorkspaces.insert(note.id, folder("ws", std::nullopt, "WS", true));
    EXPECT_EQ(valuesOf(w.actions->noteMenuItems(note)).join(' '), c.want) << c.name;
  }
}

TEST(NoteMenu, PhoneLayoutAndPinAndLockLabels) {
  ActionsWorld w;
  NoteMeta note = w.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"));
  w.phone = true;
  EXPECT_FALSE(valuesOf(w.actions->noteMenuItems(note)).contains("newtab"));
  // Builds the menu anew on each call and captures note by reference, so later changes to the
  // shortcuts or to note.locked show up. A missing entry gives an empty string, which fails the
  // label comparisons.
  auto labelOf = [&](const QString &value) {
    for (const NoteMenuEntry &e : w.actions->noteMenuItems(note))
      if (e.value == value) return e.label;
    return QString();
  };
  EXPECT_EQ(labelOf("pin"), "Add shortcut");
  // The shortcut is matched by the note id n1 in its second field; sc is the shortcut's own id.
  w.shortcuts = {Shortcut{QStringLiteral("sc"), QStringLiteral("n1"), std::nullopt}};
  EXPECT_EQ(labelOf("pin"), "Remove shortcut");
  EXPECT_EQ(labelOf("lock"), "Lock");
  // Only the local copy changes and the store still holds an unlocked note, so the label follows
  // the NoteMeta that is passed in.
  note.locked = true;
  EXPECT_EQ(labelOf("lock"), "Unlock");
}

// Where the selected folder is found picks the store call. For a shared folder the workspace flag
// also picks the kind: md in a workspace, doc elsewhere.
TEST(NoteCommands, CreateChoosesSharedServerCallOrLocalNote) {
  struct Case {
    const char *name;
    bool shared;
    bool workspace;
    const char *wantLog;
  };
  const QList<Case> cases = {
      {"shared workspace", true, true, "createNoteInSharedFolder f md Untitled"},
      {"shared folder", true, false, "createNoteInSharedFolder f doc Untitled"},
      {"own workspace", false, true, "createNote f Untitled"},
  };
  for (const Case &c : cases) {
    ActionsWorld w;
    const Folder f = folder("f", std::nullopt, "F", c.workspace);
    // The folder goes into exactly one of the two lists, because the command tells shared from own
    // by that list and not by the folder itself.
    if (c.shared) w.sharedFolders = {f};
    else w.store->folders = {f};
    w.selectedFolderId = QStringLiteral("f");
    await(w.actions->commands.createNote());
    EXPECT_EQ(w.store->log, QStringList({c.wantLog})) << c.name;
    // The list is reloaded before the new note is selected. The id new1 comes from the fake store.
    EXPECT_EQ(w.events, QStringList({"reloadNotes", "select new1 Untitled newTab"})) << c.name;
  }
}

TEST(NoteCommands, CreateOnPhoneOpensInCurrentTabAndFailureIsShown) {
  ActionsWorld w;
  // The phone layout has no tabs to add, so the select event lacks the newTab suffix seen in the
  // test above.
  w.phone = true;
  await(w.actions->commands.createNote());
  EXPECT_EQ(w.events.last(), "select new1 Untitled");
  w.events.clear();
  // Makes the store call of that name fail. The command must catch this, show one message and
  // neither reload nor select.
  w.store->failing.insert("createNote");
  await(w.actions->commands.createNote());
  EXPECT_TRUE(w.events.isEmpty());
  EXPECT_EQ(w.snacks.size(), 1);
}

// The copy is made from stored content, so edits still sitting in an open session have to be saved
// first.
TEST(NoteCommands, DuplicateSavesOpenEditsThenOpensCopyWithSuffix) {
  ActionsWorld w;
  const NoteMeta note = w.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"));
  auto repo = std::make_shared<FakeNotesRepo>();
  NoteSession session(paragraphDoc("a"), note, repo, w.clock, {});
  w.sessions.insert(note.id, &session);
  // The clock is not moved after this edit, so the save counted below does not wait for time to
  // pass.
  session.onEditorChanged(paragraphDoc("typed"));
  await(w.actions->commands.duplicateNote(note));
  ASSERT_EQ(repo->saves.size(), 1);
  EXPECT_EQ(w.store->note("new1")->title, "Plan (copy)");
  EXPECT_EQ(w.events, QStringList({"reloadNotes", "select new1 Plan (copy)"}));
}

TEST(NoteCommands, RenameIgnoresEmptyAnswerButStoresSameTitle) {
  ActionsWorld w;
  const NoteMeta note = w.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"));
  // Answers are used up in order: the first call gets an empty string and writes nothing, the
  // second gets the unchanged title and still writes it.
  w.dialogs.prompts = {QString(), QStringLiteral("Plan")};
  await(w.actions->commands.renameNote(note));
  EXPECT_TRUE(w.store->log.isEmpty());
  await(w.actions->commands.renameNote(note));
  EXPECT_EQ(w.store->log, QStringList({"renameNote n1 Plan"}));
  // The brackets hold the text the prompt starts with, here the current title.
  EXPECT_EQ(w.dialogs.asked.first(), "prompt Rename [Plan]");
}

// Delete is a soft delete, so it goes ahead without a confirmation.
TEST(NoteCommands, DeleteClosesOpenTabWithoutAsking) {
  ActionsWorld w;
  const NoteMeta a = w.store->addNote(QStringLiteral("a"), QStringLiteral("A"));
  w.store->addNote(QStringLiteral("b"), QStringLiteral("B"));
  auto repo = std::make_shared<FakeNotesRepo>();
  // The test owns the session; the world only holds a raw pointer to it, so the session must stay
  // alive while the command runs.
  auto session = std::make_unique<NoteSession>(Json::object(), a, repo, w.clock, NoteSessionCallbacks{});
  w.sessions.insert(a.id, session.get());
  await(w.actions->onNoteMenuAction(a, QStringLiteral("delete")));
  EXPECT_TRUE(w.dialogs.asked.isEmpty());
  EXPECT_EQ(w.store->log, QStringList({"softDeleteNote a"}));
  // The tab is closed and the selection cleared before the lists are read again.
  EXPECT_EQ(w.events, QStringList({"closeTab a", "clearSelection", "reloadNotes", "refreshSidebar"}));
}

TEST(NoteCommands, PinTogglesByShortcutIdentifier) {
  ActionsWorld w;
  const NoteMeta note = w.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"));
  await(w.actions->commands.togglePinNote(note));
  // The shortcut for another note comes first, so taking the first entry would remove the wrong
  // one. Removal uses the shortcut id sc1, not the note id n1.
  w.shortcuts = {Shortcut{QStringLiteral("other"), QStringLiteral("x"), std::nullopt},
                 Shortcut{QStringLiteral("sc1"), QStringLiteral("n1"), std::nullopt}};
  await(w.actions->commands.togglePinNote(note));
  EXPECT_EQ(w.store->log, QStringList({"addShortcut n1", "removeShortcut sc1"}));
}

// The command looks up the share again when it runs, so a leave chosen from an outdated menu does
// nothing once the share is gone.
TEST(NoteCommands, LeaveOnlyWhileShareStillCoversNote) {
  ActionsWorld w;
  const NoteMeta note = w.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"));
  await(w.actions->onNoteMenuAction(note, QStringLiteral("leave")));
  EXPECT_TRUE(w.events.isEmpty());
  w.incoming.insert(note.id, shareOf(SharePerm::read, QStringLiteral("n1"), std::nullopt));
  await(w.actions->onNoteMenuAction(note, QStringLiteral("leave")));
  EXPECT_EQ(w.events, QStringList({"leaveShare s1"}));
}

TEST(NoteCommands, LockStoresSlowHashAndUnlockAsksFirst) {
  ActionsWorld w;
  NoteMeta note = w.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"));
  // The first answer is a cancelled PIN dialog, the second a real PIN, so the first toggle must
  // leave the note untouched.
  w.dialogs.pins = {std::nullopt, QStringLiteral("1234")};
  await(w.actions->commands.toggleNoteLock(note));  // cancelled
  EXPECT_TRUE(w.store->log.isEmpty());
  await(w.actions->commands.toggleNoteLock(note));
  EXPECT_EQ(w.store->log, QStringList({"setNoteLocked n1 true"}));
  const std::optional<QString> hash = w.store->note("n1")->lockPinHash;
  // Stops the test here if no hash was stored, since the next lines dereference it.
  ASSERT_TRUE(hash);
  EXPECT_TRUE(verifyPinEncoded(*hash, QStringLiteral("1234")));
  EXPECT_FALSE(verifyPinEncoded(*hash, QStringLiteral("1235")));
  // Setting the lock also marks the note as unlocked for now, so the user is not asked for the PIN
  // just entered.
  EXPECT_TRUE(w.events.contains("markUnlocked n1"));

  // The command acts on the NoteMeta it is given. The old copy still says unlocked, so without
  // this reread the toggle would try to lock again.
  note = *w.store->note("n1");
  w.events.clear();
  await(w.actions->commands.toggleNoteLock(note));
  EXPECT_EQ(w.events.first(), "ensureUnlocked n1");
  EXPECT_FALSE(w.store->note("n1")->locked);
  // Unlocking removes the PIN hash together with the flag.
  EXPECT_FALSE(w.store->note("n1")->lockPinHash);
}

TEST(NoteCommands, UploadHashesBytesAndRecordsAfterSync) {
  ActionsWorld w;
  const NoteMeta note = w.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"));
  // Two checks in one: the inner catch compares the message, then rethrows so that EXPECT_THROW
  // still sees the exception.
  EXPECT_THROW(
      {
        try {
          await(w.actions->commands.uploadAttachment(QByteArray("abc"), QStringLiteral("a.txt"), QStringLiteral("text/plain")));
        } catch (const std::exception &e) {
          EXPECT_EQ(QString::fromUtf8(e.what()), w.l10n->attachOpenNoteFirst());
          throw;
        }
      },
      std::exception);
  EXPECT_TRUE(w.store->log.isEmpty());

  auto repo = std::make_shared<FakeNotesRepo>();
  NoteSession session(Json::object(), note, repo, w.clock, {});
  // The active session supplies the note that the attachment is recorded under, n1 in the log
  // below.
  w.active = &session;
  const AttachmentUploadResult result =
      await(w.actions->commands.uploadAttachment(QByteArray("abc"), QStringLiteral("a.txt"), QStringLiteral("text/plain")));
  EXPECT_EQ(result.hash, "900150983cd24fb0d6963f7d28e17f72");
  // The record follows the sync. Its fields are the file name, the note id, the size (abc is 3
  // bytes) and a path ending in the content hash.
  EXPECT_EQ(w.store->log, QStringList({"upload a.txt 900150983cd24fb0d6963f7d28e17f72 text/plain", "flushSyncNow",
                                       "addAttachmentRecord a.txt n1 3 u1/900150983cd24fb0d6963f7d28e17f72"}));

  w.store->offline = true;
  w.store->log.clear();
  try {
    await(w.actions->commands.uploadAttachment(QByteArray("abc"), QStringLiteral("a.txt"), QStringLiteral("text/plain")));
    // Reached only if the upload did not throw, which would otherwise pass unnoticed.
    ADD_FAILURE() << "an offline upload must fail";
  } catch (const std::exception &e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), w.l10n->attachNeedsConnection());
  }
  EXPECT_TRUE(w.events.contains("offline"));
}

// Own notes are searched first, then shared ones. The second argument asks for a new tab, a wish
// the phone layout ignores.
TEST(NoteCommands, NoteLinkOpensLocalThenSharedElseNotFound) {
  ActionsWorld w;
  w.store->addNote(QStringLiteral("n1"), QStringLiteral("Mine"));
  NoteMeta shared;
  shared.id = QStringLiteral("s9");
  shared.title = QStringLiteral("Theirs");
  w.store->sharedNotes = {shared};
  await(w.actions->commands.openNoteLink(QStringLiteral("n1"), true));
  await(w.actions->commands.openNoteLink(QStringLiteral("s9")));
  w.store->offline = true;
  // The id is in neither list and the store is offline; this ends in the not-found message instead
  // of an exception.
  await(w.actions->commands.openNoteLink(QStringLiteral("gone")));
  w.phone = true;
  await(w.actions->commands.openNoteLink(QStringLiteral("n1"), true));
  EXPECT_EQ(w.events, QStringList({"select n1 Mine newTab", "select s9 Theirs", "select n1 Mine"}));
  EXPECT_EQ(w.snacks, QStringList({"Note not found"}));
}

// Covers the edges between units. 1536 / 1024 gives 1.5 with one decimal, while 10240 / 1024 gives
// a plain 10. TB is the largest unit, so 2^50 bytes stays 1024 TB. The int64_t cast is needed
// because shifting a plain int by 50 is undefined.
TEST(NoteInfo, HumanSizeTable) {
  const QList<std::pair<int64_t, const char *>> cases = {
      {0, "0 B"},          {1023, "1023 B"},      {1024, "1.0 KB"},         {1536, "1.5 KB"},
      {10240, "10 KB"},    {1048576, "1.0 MB"},   {1073741824, "1.0 GB"},   {int64_t(1) << 50, "1024 TB"}};
  for (const auto &[bytes, want] : cases) EXPECT_EQ(humanSize(bytes), QLatin1String(want)) << bytes;
}

TEST(NoteInfo, GathersStatsLinksAndBacklinksOfGivenNote) {
  ActionsWorld w;
  Json content = paragraphDoc("Two words");
  // A second paragraph whose text "see" links to note n2. It adds one word to the two of the first
  // paragraph, hence 3 words below.
  content["document"]["children"].push_back(
      Json{{"type", "paragraph"},
           {"data", {{"delta", Json::array({{{"insert", "see"}, {"attributes", {{"href", "marlowen://note/n2"}}}}})}}}});
  const NoteMeta note = w.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"), std::nullopt, content);
  NoteMeta back;
  back.id = QStringLiteral("n3");
  w.store->backlinks = {back};
  await(w.actions->commands.showNoteInfo(note));
  ASSERT_EQ(w.dialogs.infos.size(), 1);
  const NoteInfoData &info = w.dialogs.infos.first();
  EXPECT_EQ(info.stats.words, 3);
  EXPECT_EQ(info.outgoing, QList<OutgoingLink>({OutgoingLink{QStringLiteral("n2"), QStringLiteral("see")}}));
  EXPECT_EQ(info.backlinks.size(), 1);
  EXPECT_EQ(info.viewerCount, 1);

  w.store->offline = true;
  await(w.actions->commands.showNoteInfo(note));
  // The dialog must open offline too. If it did not, last() would still be the first result, which
  // has one backlink, and this check would fail.
  EXPECT_TRUE(w.dialogs.infos.last().backlinks.isEmpty());
  // Repeated names count once. A single distinct name gives an empty list; from two on, the names
  // are listed in the order first seen.
  EXPECT_EQ(shownViewerNames({QStringLiteral("Ann"), QStringLiteral("Ann")}), QStringList());
  EXPECT_EQ(shownViewerNames({QStringLiteral("Ann"), QStringLiteral("Bo"), QStringLiteral("Ann")}),
            QStringList({"Ann", "Bo"}));
}

}  // namespace note_commands_test
