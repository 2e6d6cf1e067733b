/*
 * Runs the note mover and the folder chooser against fake stores and dialogs, and judges them by
 * what the fakes recorded. A move into a workspace turns a document into markdown, a move out
 * turns it back, and a move that needs no conversion is logged as a plain moveNote. Tests queue
 * dialog answers first, await the move, then compare the store log, the questions asked, the
 * snacks and the host events. The chooser tests read the model's rows, either built directly or
 * captured by the fake dialog.
 */
#include <gtest/gtest.h>

#include "app/note_actions/folder_chooser_model.h"
#include "tests/app/note_actions/note_actions_world.h"

namespace note_mover_test {

using namespace note_actions_world;

// Adds a callout, whose text sits under data.delta, to a plain paragraph document. The cases below
// expect a loss question for this document, while paragraphDoc alone converts without one.
Json lossyDoc() {
  Json doc = paragraphDoc("text");
  doc["document"]["children"].push_back(Json{{"type", "callout"}, {"data", {{"delta", Json::array({{{"insert", "box"}}})}}}});
  return doc;
}

// Three folders cover the targets: an ordinary one, a workspace (the trailing true), and ws2,
// which lies inside ws and is passed no flag of its own.
struct MoveWorld : ActionsWorld {
  MoveWorld() {
    store->folders = {folder("plain", std::nullopt, "Plain"), folder("ws", std::nullopt, "AI", true),
                      folder("ws2", std::optional<const char *>("ws"), "Inside")};
  }
  // Waits for the coroutine to finish, so callers can check results on the next line. An empty
  // target means the root.
  void move(const QString &id, std::optional<QString> target) {
    await(actions->mover.moveNotes(QStringList(id), std::move(target)));
  }
};

TEST(NoteMover, IntoWorkspaceByFormatLockAndLoss) {
  struct Case {
    const char *name;
    Json content;
    bool locked;
    std::deque<bool> lossAnswers;
    QStringList wantLog;
    QStringList wantAsked;
    bool wantSnack;
  };
  const QString converted = "convertNoteToMarkdown n1 ws";
  // Lossless documents are snapshotted and then converted, markdown is already in the workspace's
  // format and just moves, and a locked note ends in a snack with nothing logged. An empty
  // lossAnswers goes with an empty wantAsked: no question may come up.
  const QList<Case> cases = {
      {"clean document", paragraphDoc("hi"), false, {}, {"snapshotNoteVersion", converted}, {}, false},
      {"markdown", Json{{"markdown", "# hi\n"}}, false, {}, {"moveNote n1 ws"}, {}, false},
      {"locked", paragraphDoc("hi"), true, {}, {}, {}, true},
      {"lossy, refused", lossyDoc(), false, {false}, {}, {"loss"}, false},
      {"lossy, confirmed", lossyDoc(), false, {true}, {"snapshotNoteVersion", converted}, {"loss"}, false},
  };
  for (const Case &c : cases) {
    // A fresh world for each case keeps log lines, queued answers and snacks from leaking into the
    // next one.
    MoveWorld w;
    w.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"), std::nullopt, c.content);
    w.store->noteRef(QStringLiteral("n1")).locked = c.locked;
    w.dialogs.lossAnswers = c.lossAnswers;
    const Json before = w.store->contents.value(QStringLiteral("n1"));
    w.move(QStringLiteral("n1"), QStringLiteral("ws"));
    QStringList log;
    // Snapshot lines are cut down to the bare call name, so the rest of such a line does not
    // matter; other lines are compared whole.
    for (const QString &line : w.store->log) log << (line.startsWith("snapshot") ? QStringLiteral("snapshotNoteVersion") : line);
    EXPECT_EQ(log, c.wantLog) << c.name;
    EXPECT_EQ(w.dialogs.asked, c.wantAsked) << c.name;
    EXPECT_EQ(!w.snacks.isEmpty(), c.wantSnack) << c.name;
    // An empty expected log means the move was turned down, so both the content and the folder
    // must be as they were. The note was added at the root, hence no folderId.
    if (c.wantLog.isEmpty()) {
      EXPECT_EQ(w.store->contents.value(QStringLiteral("n1")), before) << c.name;
      EXPECT_FALSE(w.store->note(QStringLiteral("n1"))->folderId) << c.name;
    }
  }
}

TEST(NoteMover, LossWarningListsWhatWouldBeLost) {
  MoveWorld w;
  w.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"), std::nullopt, lossyDoc());
  // The target is the nested ws2, so this also shows that the workspace rule reaches folders below
  // the workspace itself.
  w.move(QStringLiteral("n1"), QStringLiteral("ws2"));
  ASSERT_EQ(w.dialogs.lossShown.size(), 1);
  EXPECT_FALSE(w.dialogs.lossShown.first().isClean());
}

TEST(NoteMover, FailedSnapshotDoesNotStopConversionButFailedFetchDoes) {
  MoveWorld w;
  w.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"), std::nullopt, paragraphDoc("hi"));
  // The snapshot is a best effort step: when it fails, the note still ends up in ws.
  w.store->failing.insert("snapshotNoteVersion");
  w.move(QStringLiteral("n1"), QStringLiteral("ws"));
  EXPECT_EQ(w.store->note(QStringLiteral("n1"))->folderId, QStringLiteral("ws"));

  MoveWorld v;
  v.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"), std::nullopt, paragraphDoc("hi"));
  // Without the content there is nothing to convert, so the note stays at the root and the user
  // gets one snack.
  v.store->failing.insert("fetchNoteContent");
  v.move(QStringLiteral("n1"), QStringLiteral("ws"));
  EXPECT_FALSE(v.store->note(QStringLiteral("n1"))->folderId);
  EXPECT_EQ(v.snacks.size(), 1);
}

TEST(NoteMover, OutOfWorkspaceBecomesDocumentAndReloadsSession) {
  MoveWorld w;
  w.selectedFolderId = QStringLiteral("ws");
  const NoteMeta note =
      w.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"), QStringLiteral("ws"), Json{{"markdown", "# Hi\n"}});
  auto repo = std::make_shared<FakeNotesRepo>();
  NoteSession session(Json::object(), note, repo, w.clock, {});
  // The world keeps a plain pointer, so the session must stay alive until the move has finished.
  w.sessions.insert(note.id, &session);
  w.move(QStringLiteral("n1"), std::nullopt);
  EXPECT_EQ(w.store->log, QStringList({"convertNoteToDoc n1 root"}));
  EXPECT_TRUE(w.store->contents.value(QStringLiteral("n1")).contains("document"));
  // The order counts: the open session reloads the converted content first, then the selection is
  // cleared and the list read again.
  EXPECT_EQ(w.events, QStringList({"reloadSession n1", "clearSelection", "reloadNotes"}));
}

TEST(NoteMover, PlainMoveUpdatesOpenSessionFolder) {
  MoveWorld w;
  const NoteMeta note = w.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"));
  auto repo = std::make_shared<FakeNotesRepo>();
  NoteSession session(Json::object(), note, repo, w.clock, {});
  w.sessions.insert(note.id, &session);
  // Root to an ordinary folder needs no conversion, so the open session is not reloaded and just
  // receives metadata with the new folder.
  w.move(QStringLiteral("n1"), QStringLiteral("plain"));
  EXPECT_EQ(w.store->log, QStringList({"moveNote n1 plain"}));
  ASSERT_EQ(w.sessionMetas.size(), 1);
  EXPECT_EQ(w.sessionMetas.first().folderId, QStringLiteral("plain"));
}

TEST(FolderChooser, ExclusionRememberedFolderAndRootRow) {
  MoveWorld w;
  w.store->folders << folder("a", std::nullopt, "alpha") << folder("a1", std::optional<const char *>("a"), "child")
                   << folder("b", std::nullopt, "Beta") << folder("b1", std::optional<const char *>("b"), "only");
  // Writes a row as text: two spaces per depth, "+" if it can expand, "*" if marked. A marked leaf
  // at depth 1 reads "  child*".
  auto names = [](const FolderChooserModel &m) {
    QStringList out;
    for (const FolderChooserRow &r : m.rows())
      out << QString(r.depth * 2, ' ') + r.folder.name + (r.hasChildren ? "+" : "") + (r.marked ? "*" : "");
    return out;
  };
  // The folder move passes the moved folder: it and its subtree are hidden, and a parent whose
  // only child is hidden has nothing to expand.
  FolderChooserModel excluded(w.store->folders, std::nullopt, true, QStringLiteral("b1"), std::nullopt);
  // The order ignores case, since "alpha" comes before "Beta". Beta has lost its "+" because b1
  // was its one child.
  EXPECT_EQ(names(excluded), QStringList({"AI+", "alpha+", "Beta", "Plain"}));
  EXPECT_TRUE(excluded.rootMarked());

  // Answers are used in turn, one per chooser. A FolderChoice holding no folder picks the root,
  // which then replaces a1 as the remembered choice.
  w.dialogs.choosers = {[](FolderChooserModel &) { return std::optional(FolderChoice{QStringLiteral("a1")}); },
                        [](FolderChooserModel &) { return std::optional(FolderChoice{std::nullopt}); }};
  await(w.actions->mover.chooseFolder());
  EXPECT_EQ(w.actions->mover.lastChosenFolderId(), QStringLiteral("a1"));
  await(w.actions->mover.chooseFolder());  // the path to a1 opens expanded with a1 marked
  EXPECT_EQ(names(w.dialogs.chooserModels.last()), QStringList({"AI+", "alpha+", "  child*", "Beta+", "Plain"}));
  EXPECT_FALSE(w.actions->mover.lastChosenFolderId());
  w.dialogs.choosers = {[](FolderChooserModel &) { return std::optional(FolderChoice{std::nullopt}); }};
  await(w.actions->mover.chooseFolder());
  EXPECT_TRUE(w.dialogs.chooserModels.last().rootMarked());
  EXPECT_EQ(names(w.dialogs.chooserModels.last()), QStringList({"AI+", "alpha+", "Beta+", "Plain"}));
}

TEST(FolderChooser, ParentCyclesInSyncedDataEndEveryWalk) {
  // x and y name each other as parent, so a walk up from either never meets the root; top does.
  const QList<Folder> loop = {folder("x", std::optional<const char *>("y"), "X"),
                              folder("y", std::optional<const char *>("x"), "Y"), folder("top", std::nullopt, "Top")};
  EXPECT_FALSE(isDescendantFolder(loop, QStringLiteral("x"), QStringLiteral("top")));
  EXPECT_TRUE(isDescendantFolder(loop, QStringLiteral("x"), QStringLiteral("y")));
  FolderChooserModel remembered(loop, std::nullopt, true, std::nullopt, QStringLiteral("x"));
  EXPECT_EQ(remembered.rows().size(), 1);  // only the folder that reaches the root
  FolderChooserModel shared(loop, loop, false, std::nullopt, std::nullopt);
  EXPECT_FALSE(shared.allowRoot());
  // Just an upper bound: the point is that building the rows ends, not which rows a loop yields.
  EXPECT_LE(shared.rows().size(), 3);
}

TEST(NoteMover, SharedNoteMovesOnlyInsideItsWorkspaceWithoutRoot) {
  MoveWorld w;
  const Folder sws = folder("sws", std::nullopt, "Team AI", true);
  w.sharedFolders = {sws, folder("sin", std::optional<const char *>("sws"), "Drafts"), folder("other", std::nullopt, "Other")};
  const NoteMeta note = w.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"), QStringLiteral("sws"));
  w.sharedWorkspaces.insert(note.id, sws);
  Share share;
  share.id = QStringLiteral("s");
  share.folderId = QStringLiteral("sws");
  share.permission = SharePerm::edit;
  w.incoming.insert(note.id, share);
  // These expectations run inside the dialog. If it never opened they would be skipped, but the
  // moveNote line checked below would then be missing too.
  w.dialogs.choosers = {[](FolderChooserModel &m) {
    EXPECT_FALSE(m.allowRoot());
    QStringList ids;
    for (const FolderChooserRow &r : m.rows()) ids << r.folder.id;
    EXPECT_EQ(ids, QStringList({"sws", "sin"}));
    return std::optional(FolderChoice{QStringLiteral("sin")});
  }};
  await(w.actions->onNoteMenuAction(note, QStringLiteral("move")));
  EXPECT_EQ(w.store->log, QStringList({"moveNote n1 sin"}));
  // A folder picked in a shared workspace is not remembered for later choosers.
  EXPECT_FALSE(w.actions->mover.lastChosenFolderId());
}

}  // namespace note_mover_test
