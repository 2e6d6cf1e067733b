#pragma once
// The repository the whole user interface uses. The signed-in user's own notes and folders live
// in the local database: reads are answered from it, writes are applied to it (marked dirty) and
// followed by a request for a sync cycle. What lives only on the backend (shares, shared folders,
// shortcuts, versions, backlinks, attachment storage) goes through the server repository: reads
// answer a fallback value when the backend cannot be reached, writes fail.
//
// A note that is not in the local store (another user's note reached through a share) is read and
// written on the backend directly.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

#include "app/data/local/attachment_files.h"
#include "app/data/local/local_dao.h"
#include "app/data/note_signature.h"
#include "app/data/note_sort.h"
#include "app/data/notes_repo.h"

class NotesRepository;

// Asks the process's one sync engine for a cycle after the delay (none: its default); a request
// still waiting is replaced, so that many writes in a row give one cycle.
using SyncScheduler = std::function<void(std::optional<int> delayMs)>;

// The named, optional arguments of createImportedNote.
struct ImportedNoteOptions {
  std::optional<UtcTime> createdAt = {};
  std::optional<QString> searchText = {};
  QStringList tags = {};
  std::optional<UtcTime> updatedAt = {};
  bool isTemplate = false;
};

// One note of createImportedNotes.
struct ImportedNoteDraft {
  QString id;  // chosen by the caller, so the note is known before its batch is written
  Json content;
  std::optional<QString> folderId;
  QString title;
  ImportedNoteOptions options;
};

class LocalNotesRepository final : public NotesRepo {
 public:
  static constexpr int syncDelayMs = 1500;

  // `signedInUser` answers the signed-in user's identifier (none when signed out), read afresh on
  // every use. `storeLease` keeps the database object alive while this repository lives.
  LocalNotesRepository(LocalDao dao, SyncScheduler scheduler, std::shared_ptr<NotesRepository> online,
                       AttachmentCache cache, std::function<std::optional<QString>()> signedInUser,
                       std::shared_ptr<const void> storeLease = {});
  ~LocalNotesRepository() override;

  // The data access object, for what the home shell reads directly (recentNotes).
  LocalDao &dao() { return _dao; }
  // The server repository behind the reads that answer an empty fallback offline, for a caller
  // that must tell "could not be read" from "there is nothing": its reads fail instead.
  NotesRepository &server() const { return *_online; }

  // Local reads.
  QCoro::Task<QList<NoteMeta>> fetchNotes(std::optional<QString> folderId, NoteSort sort = NoteSort::titleAsc);
  QCoro::Task<QList<NoteMeta>> fetchNotesByIds(QStringList ids) override;
  QCoro::Task<QList<NoteMeta>> fetchTemplates();
  QCoro::Task<std::vector<std::pair<QString, int>>> fetchAllTags();
  QCoro::Task<QList<Folder>> fetchFolders() override;
  QCoro::Task<QList<NoteMeta>> searchNotes(QString query);
  QCoro::Task<QList<Folder>> searchFolders(QString query);
  // `flag` has no effect (the shell passes false).
  QCoro::Task<QList<NoteMeta>> fetchNotesByTags(QStringList tags, bool flag = false);
  // The first `count` of fetchNotesByTags.
  QCoro::Task<QList<NoteMeta>> fetchNewestNotesByTags(QStringList tags, int count);
  QCoro::Task<DeletedItems> fetchDeleted();
  QCoro::Task<QList<NoteSignature>> fetchNoteSignatures();
  // Note id to content, in title order.
  QCoro::Task<std::vector<std::pair<QString, Json>>> fetchNotesContent(std::optional<QString> folderId);

  // Local writes, each followed by a sync request.
  QCoro::Task<NoteMeta> createNote(std::optional<QString> folderId, QString title);
  QCoro::Task<NoteMeta> createImportedNote(Json content, std::optional<QString> folderId, QString title,
                                           ImportedNoteOptions options = {});
  // Many imported notes in one transaction: all are written, each marked for the sync, or none.
  QCoro::Task<QList<NoteMeta>> createImportedNotes(QList<ImportedNoteDraft> notes);
  QCoro::Task<NoteMeta> createFromTemplate(QString templateId, std::optional<QString> folderId);
  QCoro::Task<NoteMeta> createTemplate(Json content, QString title);
  QCoro::Task<NoteMeta> duplicateNote(QString id, QString suffix);
  QCoro::Task<> setNoteTags(QString id, QStringList tags);
  QCoro::Task<> setNoteLocked(QString id, bool locked, std::optional<QString> lockPinHash);
  QCoro::Task<> restoreNote(QString id);
  QCoro::Task<> convertNoteToDoc(QString id, Json content, std::optional<QString> folderId, QString searchText);
  QCoro::Task<> convertNoteToMarkdown(QString id, std::optional<QString> folderId, QString markdownText,
                                      QString searchText);
  // An agent-workspace folder is created on the backend first and stored as a synced copy.
  QCoro::Task<Folder> createFolder(QString name, std::optional<QString> parentId, bool agentWorkspace = false);
  QCoro::Task<> updateFolderSort(QString id, NoteSort sort);
  QCoro::Task<> setFolderLocked(QString id, bool locked, std::optional<QString> lockPinHash);
  QCoro::Task<> moveFolder(QString id, std::optional<QString> parentId);
  QCoro::Task<> renameFolder(QString id, QString name);
  QCoro::Task<> softDeleteFolder(QString id);
  QCoro::Task<> restoreFolder(QString id);

  // Routed by presence in the local store.
  QCoro::Task<std::optional<UtcTime>> updateNote(QString id, std::optional<Json> content,
                                                 std::optional<QString> format = std::nullopt,
                                                 std::optional<QString> searchText = std::nullopt,
                                                 std::optional<QString> title = std::nullopt) override;
  QCoro::Task<std::optional<UtcTime>> updateNoteOver(QString id, Json content, QString searchText,
                                                     UtcTime serverTime) override;
  QCoro::Task<std::optional<UtcTime>> saveNoteContent(QString id, NoteContentSave save,
                                                      std::optional<UtcTime> over) override;
  QCoro::Task<std::optional<SyncedContent>> syncedContent(QString id) override;
  QCoro::Task<bool> takeServerVersion(Json row, std::shared_ptr<const Json> content) override;
  QCoro::Task<> renameNote(QString id, QString title) override;
  QCoro::Task<> moveNote(QString id, std::optional<QString> folderId) override;
  QCoro::Task<> softDeleteNote(QString id) override;
  QCoro::Task<Json> fetchNoteContent(QString id) override;
  // The stored text is read in one query; its content map and its document are then made side by
  // side on pool threads.
  QCoro::Task<OpenedNoteContent> fetchNoteForOpening(QString id, DocumentFromText buildDocument,
                                                     DocumentFromText firstScreen = {}) override;

  // Local and server together.
  QCoro::Task<> touchOpened(QString noteId) override;
  QCoro::Task<> clearRecent(QString noteId) override;
  QCoro::Task<> deleteNote(QString id) override;
  QCoro::Task<> deleteFolder(QString id) override;

  // Attachments.
  QCoro::Task<QString> uploadAttachmentBytes(QByteArray bytes, QString fileName, QString hash, QString mime) override;
  QCoro::Task<> addAttachmentRecord(QString fileName, std::optional<QString> hash, QString mime, QString noteId,
                                    int64_t sizeBytes, QString storagePath) override;
  QCoro::Task<std::vector<std::exception_ptr>> addAttachmentRecords(std::vector<NewAttachmentRecord> records) override;
  QCoro::Task<QByteArray> downloadAttachment(QString storagePath) override;
  QCoro::Task<QUrl> signedAttachmentUrl(QString storagePath) override;
  QCoro::Task<QUrl> signedAttachmentThumbUrl(QString storagePath) override;
  QCoro::Task<QList<Attachment>> fetchAttachments(QString noteId) override;
  QCoro::Task<QHash<QString, QList<Attachment>>> fetchAttachmentsForNotes(QStringList noteIds) override;
  QCoro::Task<QList<FolderImage>> fetchFolderImages(QString folderId) override;

  // Shares and what others share.
  QCoro::Task<QList<Share>> fetchSharesFor(std::optional<QString> folderId, std::optional<QString> noteId) override;
  QCoro::Task<QList<Share>> fetchIncomingShares() override;
  QCoro::Task<QList<Share>> fetchOutgoingShares() override;
  QCoro::Task<> shareResource(QString email, std::optional<QString> folderId, std::optional<QString> noteId,
                              std::optional<QString> ownerName, SharePerm permission) override;
  QCoro::Task<> updateSharePermission(QString shareId, SharePerm permission) override;
  QCoro::Task<> acceptShare(QString shareId) override;
  QCoro::Task<> revokeShare(QString shareId) override;
  QCoro::Task<QList<Folder>> fetchSharedFolders() override;
  QCoro::Task<QList<NoteMeta>> fetchSharedFolderNotes(QString folderId, NoteSort sort);
  QCoro::Task<QList<NoteMeta>> fetchSharedNotesByIds(QStringList ids);
  QCoro::Task<NoteMeta> createNoteInSharedFolder(QString folderId, bool markdown, QString title) override;
  QCoro::Task<Folder> createFolderInSharedFolder(QString name, QString parentId) override;
  QCoro::Task<> softDeleteSharedFolder(QString folderId) override;

  // Shortcuts, versions and links.
  QCoro::Task<QList<Shortcut>> fetchShortcuts() override;
  QCoro::Task<> addShortcut(QString noteId) override;
  QCoro::Task<> removeShortcut(QString shortcutId) override;
  QCoro::Task<> reorderShortcuts(QStringList shortcutIds) override;
  QCoro::Task<> snapshotNoteVersion(Json content, QString noteId, QString title) override;
  QCoro::Task<QList<NoteVersion>> fetchVersions(QString noteId) override;
  QCoro::Task<VersionContent> fetchVersionContent(QString versionId) override;
  QCoro::Task<QList<NoteMeta>> fetchBacklinks(QString noteId) override;

 private:
  // What a coroutine of this repository keeps in its own frame, so that it can go on after an
  // await even when the repository is gone by then (its window closed, the app quit): the data
  // access object, the lease that keeps the database object alive and the way to ask for a sync.
  struct Held {
    LocalDao dao;
    std::shared_ptr<const void> storeLease;
    SyncScheduler scheduler;
    void changed() const;
  };
  // Uploads whose attachment row is still to be written.
  struct UploadBook {
    // Storage path -> local copy saved by the last upload of that path (none when saving failed).
    QHash<QString, std::optional<QString>> localCopies;
    // Storage paths whose bytes wait for the backend.
    QSet<QString> pendingUploads;
  };

  Held _held() const;
  // Runs a write of the local store on the held copy, then asks for a sync; answers what the
  // write answered.
  template <class T>
  QCoro::Task<T> _written(std::function<QCoro::Task<T>(LocalDao &)> write);
  // `localWrite` when the note is in the local store (then a sync is asked for), else `serverWrite`.
  QCoro::Task<> _writeWhereItLives(QString noteId, std::function<QCoro::Task<>(LocalDao &)> localWrite,
                                   std::function<QCoro::Task<>()> serverWrite);
  template <class T>
  static QCoro::Task<T> _onlineRead(std::function<QCoro::Task<T>()> read, T fallback);
  static QCoro::Task<Json> _contentOf(Held held, std::shared_ptr<NotesRepository> online, QString id);
  static QCoro::Task<std::optional<QString>> _bewaarLokaal(AttachmentCache cache, QString user, QString storagePath,
                                                           QByteArray bytes);
  static QCoro::Task<> _writeAttachmentRow(LocalDao dao, QString fileName, std::optional<QString> hash, QString mime,
                                           QString noteId, int64_t sizeBytes, QString storagePath,
                                           std::optional<QString> localPath, bool uploadPending);

  LocalDao _dao;
  SyncScheduler _scheduler;
  std::shared_ptr<NotesRepository> _online;
  AttachmentCache _cache;
  std::function<std::optional<QString>()> _signedInUser;
  std::shared_ptr<const void> _storeLease;
  std::shared_ptr<UploadBook> _uploads;
  // Gone with the repository: a mark of an opened note written after it went (the window closed,
  // the user signed out) no longer goes to the server, whose client may be gone with it.
  std::shared_ptr<const bool> _alive = std::make_shared<const bool>(true);
};
