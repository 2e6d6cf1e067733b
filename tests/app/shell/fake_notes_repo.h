/*
 * Stands in for NotesRepo with public fields that a test sets before a save, or even while one
 * waits. updateNote and updateNoteOver both hand over to save, which may wait in _held, then
 * records the call, then fails or answers. A save that succeeds with content puts it in
 * storedContent, and fetchNoteContent reads it back from there. Note ids are recorded with saves
 * but select nothing, so the fake holds one content whichever id is asked for.
 */
#pragma once
// A repository for the note session's tests: saves and content reads are recorded and answered
// as the test says (failing, succeeding with a time, or waiting until released); every other
// operation is not used by the session and fails.
#include <QList>
#include <QPointer>
#include <QPromise>
#include <QFuture>
#include <deque>
#include <memory>
#include <qcoro/qcorofuture.h>
#include <stdexcept>

#include "app/data/notes_repo.h"

class FakeNotesRepo : public NotesRepo {
 public:
  struct Save {
    QString id;
    Json content;
    QString searchText;
    // The server version the save went over (updateNoteOver); none for a plain save.
    std::optional<UtcTime> over;
  };
  // Filled as saves get past the hold: one still waiting is counted by heldSaves() and is not here
  // yet.
  QList<Save> saves;
  // Versions kept with snapshotNoteVersion: the content and the title.
  QList<std::pair<Json, QString>> snapshots;
  bool failSnapshots = false;
  // What syncedContent answers.
  std::optional<SyncedContent> synced;
  // Saves fail while this is above 0 (counted down per failed save).
  int failNextSaves = 0;
  // Saves that must fail whatever happens.
  bool alwaysFail = false;
  // When set, saves wait until `releaseSave` is called.
  bool holdSaves = false;
  // The time a successful save answers.
  std::optional<UtcTime> nextUpdatedAt;
  // Replaced by a successful save that carries content; a test may also set it directly to choose
  // what the first fetch answers.
  Json storedContent = Json::object();
  bool failFetch = false;

  // Lets the longest waiting save go on, one per call, and does nothing when none waits. The
  // promise leaves the queue before it is finished, so heldSaves() no longer counts it once the
  // save resumes; the local pointer keeps it alive meanwhile.
  void releaseSave() {
    if (_held.empty()) return;
    std::shared_ptr<QPromise<void>> held = _held.front();
    _held.pop_front();
    held->finish();
  }
  int heldSaves() const { return static_cast<int>(_held.size()); }

  // The unnamed arguments are dropped, and a missing search text is recorded just like an empty
  // one, so a test can't tell these two apart.
  QCoro::Task<std::optional<UtcTime>> updateNote(QString id, std::optional<Json> content, std::optional<QString>,
                                                 std::optional<QString> searchText, std::optional<QString>) override {
    return save(std::move(id), std::move(content), searchText.value_or(QString()), std::nullopt);
  }
  QCoro::Task<std::optional<UtcTime>> updateNoteOver(QString id, Json content, QString searchText,
                                                     UtcTime serverTime) override {
    return save(std::move(id), std::move(content), std::move(searchText), serverTime);
  }
  QCoro::Task<std::optional<SyncedContent>> syncedContent(QString) override { co_return synced; }
  QCoro::Task<> snapshotNoteVersion(Json content, QString, QString title) override {
    // Thrown before the append, so a failed snapshot leaves no trace in snapshots, unlike a failed
    // save, which is recorded.
    if (failSnapshots) throw std::runtime_error("offline");
    snapshots.append({content, title});
    co_return;
  }
  // The arguments are taken by value because the coroutine may be suspended here for long after
  // its caller's own variables are gone.
  QCoro::Task<std::optional<UtcTime>> save(QString id, std::optional<Json> content, QString searchText,
                                           std::optional<UtcTime> over) {
    // Read once, as the save begins: clearing holdSaves later frees no save that already waits,
    // each of those still needs a releaseSave(). The failure fields are read after the wait, so a
    // test can decide the outcome while the save is held.
    if (holdSaves) {
      auto held = std::make_shared<QPromise<void>>();
      held->start();
      _held.push_back(held);
      co_await held->future();
    }
    // Recorded before the failure checks, so saves counts attempts: with failNextSaves at 2, three
    // saves leave three entries and only the third succeeds.
    saves.append(Save{id, content.value_or(Json()), searchText, over});
    // Checked ahead of the counter, which therefore stays as it is while alwaysFail is set.
    if (alwaysFail) throw std::runtime_error("store failed");
    if (failNextSaves > 0) {
      --failNextSaves;
      throw std::runtime_error("store failed");
    }
    // A save without content succeeds too but leaves the stored content alone.
    if (content) storedContent = *content;
    co_return nextUpdatedAt;
  }
  QCoro::Task<Json> fetchNoteContent(QString) override {
    if (failFetch) throw std::runtime_error("fetch failed");
    co_return storedContent;
  }

  // Not used by the session.
  QCoro::Task<QList<NoteMeta>> fetchNotesByIds(QStringList) override { unused(); }
  QCoro::Task<> renameNote(QString, QString) override { unused(); }
  QCoro::Task<> moveNote(QString, std::optional<QString>) override { unused(); }
  QCoro::Task<> softDeleteNote(QString) override { unused(); }
  QCoro::Task<> deleteNote(QString) override { unused(); }
  QCoro::Task<NoteMeta> createNoteInSharedFolder(QString, bool, QString) override { unused(); }
  QCoro::Task<QList<NoteVersion>> fetchVersions(QString) override { unused(); }
  QCoro::Task<VersionContent> fetchVersionContent(QString) override { unused(); }
  QCoro::Task<QList<NoteMeta>> fetchBacklinks(QString) override { unused(); }
  QCoro::Task<> touchOpened(QString) override { unused(); }
  QCoro::Task<> clearRecent(QString) override { unused(); }
  QCoro::Task<QList<Folder>> fetchFolders() override { unused(); }
  QCoro::Task<QList<Folder>> fetchSharedFolders() override { unused(); }
  QCoro::Task<Folder> createFolderInSharedFolder(QString, QString) override { unused(); }
  QCoro::Task<> softDeleteSharedFolder(QString) override { unused(); }
  QCoro::Task<> deleteFolder(QString) override { unused(); }
  QCoro::Task<QList<FolderImage>> fetchFolderImages(QString) override { unused(); }
  QCoro::Task<QList<Share>> fetchSharesFor(std::optional<QString>, std::optional<QString>) override { unused(); }
  QCoro::Task<QList<Share>> fetchIncomingShares() override { unused(); }
  QCoro::Task<QList<Share>> fetchOutgoingShares() override { unused(); }
  QCoro::Task<> shareResource(QString, std::optional<QString>, std::optional<QString>, std::optional<QString>,
                              SharePerm) override {
    unused();
  }
  QCoro::Task<> acceptShare(QString) override { unused(); }
  QCoro::Task<> updateSharePermission(QString, SharePerm) override { unused(); }
  QCoro::Task<> revokeShare(QString) override { unused(); }
  QCoro::Task<QList<Shortcut>> fetchShortcuts() override { unused(); }
  QCoro::Task<> addShortcut(QString) override { unused(); }
  QCoro::Task<> removeShortcut(QString) override { unused(); }
  QCoro::Task<> reorderShortcuts(QStringList) override { unused(); }
  QCoro::Task<QList<Attachment>> fetchAttachments(QString) override { unused(); }
  QCoro::Task<QHash<QString, QList<Attachment>>> fetchAttachmentsForNotes(QStringList) override { unused(); }
  QCoro::Task<> addAttachmentRecord(QString, std::optional<QString>, QString, QString, int64_t, QString) override {
    unused();
  }
  QCoro::Task<QString> uploadAttachmentBytes(QByteArray, QString, QString, QString) override { unused(); }
  QCoro::Task<QByteArray> downloadAttachment(QString) override { unused(); }
  QCoro::Task<QUrl> signedAttachmentUrl(QString) override { unused(); }
  QCoro::Task<QUrl> signedAttachmentThumbUrl(QString) override { unused(); }

 private:
  // The methods calling this are no coroutines, so the exception leaves the call itself and not a
  // later co_await. The noreturn mark is what lets them have a result type and no return
  // statement.
  [[noreturn]] static void unused() { throw std::logic_error("not used by the note session"); }
  std::deque<std::shared_ptr<QPromise<void>>> _held;
};
