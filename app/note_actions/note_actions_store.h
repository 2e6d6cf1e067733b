/*
 * Declares the storage operations the note actions await as an abstract class, with an
 * implementation that passes them to the repository. Arguments are taken by value, so a coroutine
 * keeps its own copies while suspended and callers may pass temporaries. Callers expect a failure
 * as an exception from the awaited task. Attachments follow a sequence: the upload yields the
 * storage path that the record and the later download and URL calls take.
 */
#pragma once
// What the note actions need of the local-first repository, as one narrow interface: the shell
// hands in `LocalNoteActionsStore` (over `LocalNotesRepository` and the sync engine), the tests an
// in-memory fake. Every operation keeps the meaning of the repository operation of the same name.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/data/folder.h"
#include "app/data/folder_image.h"
#include "app/data/local/local_dao.h"
#include "app/data/note_meta.h"
#include "app/data/note_sort.h"
#include "app/data/note_version.h"
#include "app/data/notes_repo.h"
#include "engine/infra/json.h"

// A forward declaration is enough because the shared pointer below accepts an incomplete type;
// code that uses only the interface need not include the repository's header.
class LocalNotesRepository;

// NoteActionsEnv holds the implementation through a shared pointer, so the action groups use one
// instance. An implementation must answer with a task even when the result is at hand, since
// callers co_await it.
class NoteActionsStore {
 public:
  // Lets an implementation be destroyed through a pointer to the interface.
  virtual ~NoteActionsStore() = default;

  // Reads.
  virtual QCoro::Task<QList<NoteMeta>> fetchNotes(std::optional<QString> folderId) = 0;  // by title
  // findNoteById asks this first and takes the first entry; an empty list sends it on to the
  // shared notes.
  virtual QCoro::Task<QList<NoteMeta>> fetchNotesByIds(QStringList ids) = 0;
  virtual QCoro::Task<QList<NoteMeta>> fetchSharedNotesByIds(QStringList ids) = 0;
  virtual QCoro::Task<QList<Folder>> fetchFolders() = 0;
  virtual QCoro::Task<DeletedItems> fetchDeleted() = 0;
  // The content may be Markdown, so showNoteInfo passes it through documentJsonOf before counting.
  virtual QCoro::Task<Json> fetchNoteContent(QString id) = 0;

  // Notes.
  virtual QCoro::Task<NoteMeta> createNote(std::optional<QString> folderId, QString title) = 0;
  // NoteCommands::createNote sets markdown when isInAgentWorkspace says the folder lies in an
  // agent workspace.
  virtual QCoro::Task<NoteMeta> createNoteInSharedFolder(QString folderId, bool markdown, QString title) = 0;
  virtual QCoro::Task<NoteMeta> createImportedNote(Json content, std::optional<QString> folderId, QString title,
                                                   std::optional<QString> searchText) = 0;
  virtual QCoro::Task<NoteMeta> createFromTemplate(QString templateId, std::optional<QString> folderId) = 0;
  virtual QCoro::Task<NoteMeta> createTemplate(Json content, QString title) = 0;
  // The suffix is a finished piece of text with its own space and parentheses, so translating it
  // is the caller's concern.
  virtual QCoro::Task<NoteMeta> duplicateNote(QString id, QString suffix) = 0;
  virtual QCoro::Task<std::optional<UtcTime>> updateNote(QString id, Json content, QString searchText,
                                                         std::optional<QString> title) = 0;
  virtual QCoro::Task<> renameNote(QString id, QString title) = 0;
  virtual QCoro::Task<> moveNote(QString id, std::optional<QString> folderId) = 0;
  // The deletion behind the note menu, reached through NoteCommands::deleteNotes; deleteNote is a
  // separate operation.
  virtual QCoro::Task<> softDeleteNote(QString id) = 0;
  virtual QCoro::Task<> deleteNote(QString id) = 0;
  virtual QCoro::Task<> restoreNote(QString id) = 0;
  // lockPinHash carries an encoded hash and not the PIN itself. toggleNoteLock passes one when it
  // locks and none when it unlocks.
  virtual QCoro::Task<> setNoteLocked(QString id, bool locked, std::optional<QString> lockPinHash) = 0;
  virtual QCoro::Task<> convertNoteToDoc(QString id, Json content, std::optional<QString> folderId,
                                         QString searchText) = 0;
  virtual QCoro::Task<> convertNoteToMarkdown(QString id, std::optional<QString> folderId, QString markdownText,
                                              QString searchText) = 0;

  // Folders.
  virtual QCoro::Task<Folder> createFolder(QString name, std::optional<QString> parentId) = 0;
  virtual QCoro::Task<> updateFolderSort(QString id, NoteSort sort) = 0;
  virtual QCoro::Task<> deleteFolder(QString id) = 0;
  virtual QCoro::Task<> restoreFolder(QString id) = 0;

  // Server side: shortcuts, versions, links, attachments.
  virtual QCoro::Task<> addShortcut(QString noteId) = 0;
  // Adding is keyed by the note and removing by the shortcut, so a caller has to find the shortcut
  // first, as togglePinNote does.
  virtual QCoro::Task<> removeShortcut(QString shortcutId) = 0;
  virtual QCoro::Task<> snapshotNoteVersion(Json content, QString noteId, QString title) = 0;
  virtual QCoro::Task<QList<NoteVersion>> fetchVersions(QString noteId) = 0;
  virtual QCoro::Task<VersionContent> fetchVersionContent(QString versionId) = 0;
  // showNoteInfo treats a failure here as an empty list, so its dialog still opens.
  virtual QCoro::Task<QList<NoteMeta>> fetchBacklinks(QString noteId) = 0;
  // Answers the storage path. NoteCommands::uploadAttachment passes the MD5 of the bytes in
  // hexadecimal as the hash.
  virtual QCoro::Task<QString> uploadAttachmentBytes(QByteArray bytes, QString fileName, QString hash,
                                                     QString mime) = 0;
  // Comes after uploadAttachmentBytes, whose answer is storagePath, and after a completed
  // flushSyncNow; uploadAttachment keeps that order.
  virtual QCoro::Task<> addAttachmentRecord(QString fileName, std::optional<QString> hash, QString mime,
                                            QString noteId, int64_t sizeBytes, QString storagePath) = 0;
  virtual QCoro::Task<QByteArray> downloadAttachment(QString storagePath) = 0;
  virtual QCoro::Task<QUrl> signedAttachmentUrl(QString storagePath) = 0;
  virtual QCoro::Task<QUrl> signedAttachmentThumbUrl(QString storagePath) = 0;
  // None stands for the root.
  virtual QCoro::Task<QList<FolderImage>> fetchFolderImages(std::optional<QString> folderId) = 0;

  // Runs a sync cycle now and completes when it has ended.
  virtual QCoro::Task<> flushSyncNow() = 0;
};

// The store of the running application.
class LocalNoteActionsStore final : public NoteActionsStore {
 public:
  // flushSync has to start a sync cycle and give a task that ends with it. It may be empty;
  // flushSyncNow then does nothing.
  LocalNoteActionsStore(std::shared_ptr<LocalNotesRepository> repo, std::function<QCoro::Task<>()> flushSync);

  QCoro::Task<QList<NoteMeta>> fetchNotes(std::optional<QString> folderId) override;
  QCoro::Task<QList<NoteMeta>> fetchNotesByIds(QStringList ids) override;
  QCoro::Task<QList<NoteMeta>> fetchSharedNotesByIds(QStringList ids) override;
  QCoro::Task<QList<Folder>> fetchFolders() override;
  QCoro::Task<DeletedItems> fetchDeleted() override;
  QCoro::Task<Json> fetchNoteContent(QString id) override;
  QCoro::Task<NoteMeta> createNote(std::optional<QString> folderId, QString title) override;
  QCoro::Task<NoteMeta> createNoteInSharedFolder(QString folderId, bool markdown, QString title) override;
  QCoro::Task<NoteMeta> createImportedNote(Json content, std::optional<QString> folderId, QString title,
                                           std::optional<QString> searchText) override;
  QCoro::Task<NoteMeta> createFromTemplate(QString templateId, std::optional<QString> folderId) override;
  QCoro::Task<NoteMeta> createTemplate(Json content, QString title) override;
  QCoro::Task<NoteMeta> duplicateNote(QString id, QString suffix) override;
  QCoro::Task<std::optional<UtcTime>> updateNote(QString id, Json content, QString searchText,
                                                 std::optional<QString> title) override;
  QCoro::Task<> renameNote(QString id, QString title) override;
  QCoro::Task<> moveNote(QString id, std::optional<QString> folderId) override;
  QCoro::Task<> softDeleteNote(QString id) override;
  QCoro::Task<> deleteNote(QString id) override;
  QCoro::Task<> restoreNote(QString id) override;
  QCoro::Task<> setNoteLocked(QString id, bool locked, std::optional<QString> lockPinHash) override;
  QCoro::Task<> convertNoteToDoc(QString id, Json content, std::optional<QString> folderId,
                                 QString searchText) override;
  QCoro::Task<> convertNoteToMarkdown(QString id, std::optional<QString> folderId, QString markdownText,
                                      QString searchText) override;
  QCoro::Task<Folder> createFolder(QString name, std::optional<QString> parentId) override;
  QCoro::Task<> updateFolderSort(QString id, NoteSort sort) override;
  QCoro::Task<> deleteFolder(QString id) override;
  QCoro::Task<> restoreFolder(QString id) override;
  QCoro::Task<> addShortcut(QString noteId) override;
  QCoro::Task<> removeShortcut(QString shortcutId) override;
  QCoro::Task<> snapshotNoteVersion(Json content, QString noteId, QString title) override;
  QCoro::Task<QList<NoteVersion>> fetchVersions(QString noteId) override;
  QCoro::Task<VersionContent> fetchVersionContent(QString versionId) override;
  QCoro::Task<QList<NoteMeta>> fetchBacklinks(QString noteId) override;
  QCoro::Task<QString> uploadAttachmentBytes(QByteArray bytes, QString fileName, QString hash,
                                             QString mime) override;
  QCoro::Task<> addAttachmentRecord(QString fileName, std::optional<QString> hash, QString mime, QString noteId,
                                    int64_t sizeBytes, QString storagePath) override;
  QCoro::Task<QByteArray> downloadAttachment(QString storagePath) override;
  QCoro::Task<QUrl> signedAttachmentUrl(QString storagePath) override;
  QCoro::Task<QUrl> signedAttachmentThumbUrl(QString storagePath) override;
  QCoro::Task<QList<FolderImage>> fetchFolderImages(std::optional<QString> folderId) override;
  QCoro::Task<> flushSyncNow() override;

 private:
  // Shared ownership: the repository lives at least as long as this store.
  std::shared_ptr<LocalNotesRepository> _repo;
  // A function and not a task, so that each flushSyncNow call can start a new run.
  std::function<QCoro::Task<>()> _flushSync;
};
