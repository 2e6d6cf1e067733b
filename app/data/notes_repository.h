#pragma once
// The server side of the note store: every operation is one or a few requests to the backend's
// data API, its remote procedures or its storage. Stateless; the signed-in user is read from the
// client on every call. Failures pass to the caller unchanged.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

#include "app/data/attachment.h"
#include "app/data/folder.h"
#include "app/data/folder_image.h"
#include "app/data/note_meta.h"
#include "app/data/note_sort.h"
#include "app/data/note_version.h"
#include "app/data/notes_repo.h"
#include "app/data/share.h"
#include "app/data/share_perm.h"
#include "app/data/shortcut.h"
#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"

class BackendClient;
class DataQuery;
class VerbindingNotifier;

class NotesRepository final : public NotesRepo {
 public:
  // The note content functions the repository needs, supplied by the note store.
  struct ContentFunctions {
    std::function<bool(const Json &content)> hasOpenTodos;
    std::function<bool(const Json &content)> hasAttachments;
    // The object's path in the bucket: owner, "/", the hash and the extension.
    std::function<QString(const QString &fileName, const QString &hash, const QString &mime, const QString &owner)>
        storagePath;
  };

  static constexpr int pageSize = 1000;
  static constexpr int idRunSize = 100;
  static constexpr const char *bucket = "attachments";

  NotesRepository(BackendClient &client, VerbindingNotifier &verbinding, ContentFunctions functions);

  // The client went (the window closed, the user signed out, the app quit) while this repository
  // lives on in a call nobody waits for: such a call must not start.
  bool clientGone() const { return _clientLifetime.expired(); }

  // Notes.
  QCoro::Task<QList<NoteMeta>> fetchNotes(QString folderId, NoteSort sort = NoteSort::titleAsc);
  QCoro::Task<QList<NoteMeta>> fetchNotesByIds(QStringList ids) override;
  QCoro::Task<Json> fetchNoteContent(QString id) override;
  QCoro::Task<std::optional<UtcTime>> updateNote(QString id, std::optional<Json> content,
                                                 std::optional<QString> format = std::nullopt,
                                                 std::optional<QString> searchText = std::nullopt,
                                                 std::optional<QString> title = std::nullopt) override;
  QCoro::Task<> renameNote(QString id, QString title) override;
  QCoro::Task<> moveNote(QString id, std::optional<QString> folderId) override;
  // The whole tag list of a note kept on the server (one shared for editing); fails when the row
  // was not changed (a note the user may only read among them).
  QCoro::Task<> setNoteTags(QString id, QStringList tags);
  QCoro::Task<> softDeleteNote(QString id) override;
  QCoro::Task<> deleteNote(QString id) override;
  QCoro::Task<NoteMeta> createNoteInSharedFolder(QString folderId, bool markdown, QString title) override;
  QCoro::Task<> snapshotNoteVersion(Json content, QString noteId, QString title) override;
  QCoro::Task<QList<NoteVersion>> fetchVersions(QString noteId) override;
  QCoro::Task<VersionContent> fetchVersionContent(QString versionId) override;
  QCoro::Task<QList<NoteMeta>> fetchBacklinks(QString noteId) override;
  QCoro::Task<> touchOpened(QString noteId) override;
  // Note id and opened time, most recent first.
  QCoro::Task<std::vector<std::pair<QString, UtcTime>>> fetchOwnOpens();
  QCoro::Task<> clearRecent(QString noteId) override;

  // Folders.
  QCoro::Task<QList<Folder>> fetchFolders() override;
  QCoro::Task<QList<Folder>> fetchSharedFolders() override;
  QCoro::Task<Folder> createFolder(QString name, std::optional<QString> parentId, bool agentWorkspace = true);
  QCoro::Task<Folder> createFolderInSharedFolder(QString name, QString parentId) override;
  QCoro::Task<> softDeleteSharedFolder(QString folderId) override;
  QCoro::Task<> deleteFolder(QString id) override;
  QCoro::Task<QList<FolderImage>> fetchFolderImages(QString folderId) override;

  // Shares.
  QCoro::Task<QList<Share>> fetchSharesFor(std::optional<QString> folderId, std::optional<QString> noteId) override;
  QCoro::Task<QList<Share>> fetchIncomingShares() override;
  QCoro::Task<QList<Share>> fetchOutgoingShares() override;
  QCoro::Task<> shareResource(QString email, std::optional<QString> folderId, std::optional<QString> noteId,
                              std::optional<QString> ownerName, SharePerm permission) override;
  QCoro::Task<> acceptShare(QString shareId) override;
  QCoro::Task<> updateSharePermission(QString shareId, SharePerm permission) override;
  QCoro::Task<> revokeShare(QString shareId) override;

  // Shortcuts.
  QCoro::Task<QList<Shortcut>> fetchShortcuts() override;
  QCoro::Task<> addShortcut(QString noteId) override;
  QCoro::Task<> removeShortcut(QString shortcutId) override;
  QCoro::Task<> reorderShortcuts(QStringList ids) override;

  // Attachments.
  QCoro::Task<QList<Attachment>> fetchAttachments(QString noteId) override;
  QCoro::Task<QHash<QString, QList<Attachment>>> fetchAttachmentsForNotes(QStringList noteIds) override;
  QCoro::Task<> addAttachmentRecord(QString fileName, std::optional<QString> hash, QString mime, QString noteId,
                                    int64_t sizeBytes, QString storagePath) override;
  QCoro::Task<std::vector<std::exception_ptr>> addAttachmentRecords(std::vector<NewAttachmentRecord> records) override;
  QCoro::Task<QString> uploadAttachmentBytes(QByteArray bytes, QString fileName, QString hash, QString mime) override;
  QCoro::Task<QByteArray> downloadAttachment(QString storagePath) override;
  QCoro::Task<QUrl> signedAttachmentUrl(QString storagePath) override;
  QCoro::Task<QUrl> signedAttachmentThumbUrl(QString storagePath) override;

 private:
  // Rows page by page (offset, limit 1000) until a page comes back short.
  QCoro::Task<Json> pagedRows(std::function<DataQuery(int from, int to)> page);
  std::optional<QString> userId() const;
  std::optional<QString> userEmail() const;

  BackendClient &_client;
  std::weak_ptr<const void> _clientLifetime;
  VerbindingNotifier &_verbinding;
  ContentFunctions _functions;
};
