#pragma once
// The repository interface: the note operations that the local-first repository (the one the
// user interface uses) and the server repository both answer, with the same meaning.
#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>
#include <qcoro/qcorotask.h>

#include "app/data/arriving_content.h"
#include "app/data/attachment.h"
#include "app/data/folder.h"
#include "app/data/folder_image.h"
#include "app/data/note_content_save.h"
#include "app/data/note_meta.h"
#include "app/data/note_version.h"
#include "app/data/share.h"
#include "app/data/share_perm.h"
#include "app/data/shortcut.h"
#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"

struct VersionContent {
  Json content = Json::object();
  QString title;
};

// A note's content as the server holds it in the version of `serverTime`.
struct SyncedContent {
  Json content = Json::object();
  UtcTime serverTime;
};

class Document;

// A note's content read to open it, with the editor's document when the store could build it from
// the stored text alongside (none otherwise: the page builds it from the content). With a document
// the content map may still be on its way (`arriving`; `content` is then unused), so that the page
// shows the note before its map is read.
struct OpenedNoteContent {
  Json content = Json::object();
  std::shared_ptr<Document> document;
  std::optional<QFuture<ArrivingContent>> arriving;
  // With it, `document` is only the first screen of a long note: the rest arrives here, as the
  // children of this document's root, the blocks after the first screen's (none when the text
  // reader refuses the note: the page then reads the content map), and the content map after it.
  std::optional<QFuture<std::shared_ptr<Document>>> restOfNote;
};

// Builds the editor's document of a stored text off the window's thread; none when it cannot.
using DocumentFromText = std::function<std::shared_ptr<Document>(std::string_view text)>;

class NotesRepo {
 public:
  virtual ~NotesRepo() = default;

  // Notes.
  virtual QCoro::Task<QList<NoteMeta>> fetchNotesByIds(QStringList ids) = 0;
  virtual QCoro::Task<Json> fetchNoteContent(QString id) = 0;
  // fetchNoteContent for opening the note: a store that holds the note's text also builds its
  // document with `buildDocument`, both off the window's thread, and answers with the first screen
  // `firstScreen` builds when it builds one.
  virtual QCoro::Task<OpenedNoteContent> fetchNoteForOpening(QString id, DocumentFromText buildDocument,
                                                             DocumentFromText firstScreen = {}) {
    Q_UNUSED(buildDocument);
    Q_UNUSED(firstScreen);
    OpenedNoteContent opened;
    opened.content = co_await fetchNoteContent(std::move(id));
    co_return opened;
  }
  // The new update time, or none when nothing was written.
  virtual QCoro::Task<std::optional<UtcTime>> updateNote(QString id, std::optional<Json> content,
                                                         std::optional<QString> format = std::nullopt,
                                                         std::optional<QString> searchText = std::nullopt,
                                                         std::optional<QString> title = std::nullopt) = 0;
  // Saves content that already holds the server's version of `serverTime` (a merge with it, or a
  // choice made over it), so that the next sync sends it over that version instead of meeting it
  // as a conflict. A store that keeps no sync state saves it as updateNote does.
  virtual QCoro::Task<std::optional<UtcTime>> updateNoteOver(QString id, Json content, QString searchText,
                                                             UtcTime serverTime) {
    return updateNote(std::move(id), std::move(content), std::nullopt, std::move(searchText));
  }
  // An open note's save: updateNote of the content, or updateNoteOver when `over` is given. A
  // store that writes no text of its own takes the content as it is.
  virtual QCoro::Task<std::optional<UtcTime>> saveNoteContent(QString id, NoteContentSave save,
                                                              std::optional<UtcTime> over) {
    if (over) return updateNoteOver(std::move(id), *save.content, std::move(save.searchText), *over);
    return updateNote(std::move(id), *save.content, std::nullopt, std::move(save.searchText));
  }
  // The content the note had when it last matched the server, when it still has it (no change
  // since); none when the store cannot tell.
  virtual QCoro::Task<std::optional<SyncedContent>> syncedContent(QString id) {
    Q_UNUSED(id);
    co_return std::nullopt;
  }
  // A newer version of the note that its open editor took from the note's live channel: the row as
  // the server sent it, its content given apart (shared, a long note's is large). A store that
  // holds the note with nothing unsent takes it as its sync would, so that the next save goes over
  // that version instead of losing the race to it. Whether it took it.
  virtual QCoro::Task<bool> takeServerVersion(Json row, std::shared_ptr<const Json> content) {
    Q_UNUSED(row);
    Q_UNUSED(content);
    co_return false;
  }
  virtual QCoro::Task<> renameNote(QString id, QString title) = 0;
  virtual QCoro::Task<> moveNote(QString id, std::optional<QString> folderId) = 0;
  virtual QCoro::Task<> softDeleteNote(QString id) = 0;
  virtual QCoro::Task<> deleteNote(QString id) = 0;
  virtual QCoro::Task<NoteMeta> createNoteInSharedFolder(QString folderId, bool markdown, QString title) = 0;
  virtual QCoro::Task<> snapshotNoteVersion(Json content, QString noteId, QString title) = 0;
  virtual QCoro::Task<QList<NoteVersion>> fetchVersions(QString noteId) = 0;
  virtual QCoro::Task<VersionContent> fetchVersionContent(QString versionId) = 0;
  virtual QCoro::Task<QList<NoteMeta>> fetchBacklinks(QString noteId) = 0;
  virtual QCoro::Task<> touchOpened(QString noteId) = 0;
  virtual QCoro::Task<> clearRecent(QString noteId) = 0;

  // Folders.
  virtual QCoro::Task<QList<Folder>> fetchFolders() = 0;
  virtual QCoro::Task<QList<Folder>> fetchSharedFolders() = 0;
  virtual QCoro::Task<Folder> createFolderInSharedFolder(QString name, QString parentId) = 0;
  virtual QCoro::Task<> softDeleteSharedFolder(QString folderId) = 0;
  virtual QCoro::Task<> deleteFolder(QString id) = 0;
  virtual QCoro::Task<QList<FolderImage>> fetchFolderImages(QString folderId) = 0;

  // Shares.
  virtual QCoro::Task<QList<Share>> fetchSharesFor(std::optional<QString> folderId, std::optional<QString> noteId) = 0;
  virtual QCoro::Task<QList<Share>> fetchIncomingShares() = 0;
  virtual QCoro::Task<QList<Share>> fetchOutgoingShares() = 0;
  virtual QCoro::Task<> shareResource(QString email, std::optional<QString> folderId, std::optional<QString> noteId,
                                      std::optional<QString> ownerName, SharePerm permission) = 0;
  virtual QCoro::Task<> acceptShare(QString shareId) = 0;
  virtual QCoro::Task<> updateSharePermission(QString shareId, SharePerm permission) = 0;
  virtual QCoro::Task<> revokeShare(QString shareId) = 0;

  // Shortcuts.
  virtual QCoro::Task<QList<Shortcut>> fetchShortcuts() = 0;
  virtual QCoro::Task<> addShortcut(QString noteId) = 0;
  virtual QCoro::Task<> removeShortcut(QString shortcutId) = 0;
  virtual QCoro::Task<> reorderShortcuts(QStringList ids) = 0;

  // Attachments.
  virtual QCoro::Task<QList<Attachment>> fetchAttachments(QString noteId) = 0;
  virtual QCoro::Task<QHash<QString, QList<Attachment>>> fetchAttachmentsForNotes(QStringList noteIds) = 0;
  virtual QCoro::Task<> addAttachmentRecord(QString fileName, std::optional<QString> hash, QString mime,
                                            QString noteId, int64_t sizeBytes, QString storagePath) = 0;
  // Per record, in order: empty when it was stored, else why not. This one records them one by one.
  virtual QCoro::Task<std::vector<std::exception_ptr>> addAttachmentRecords(std::vector<NewAttachmentRecord> records);
  virtual QCoro::Task<QString> uploadAttachmentBytes(QByteArray bytes, QString fileName, QString hash,
                                                     QString mime) = 0;
  virtual QCoro::Task<QByteArray> downloadAttachment(QString storagePath) = 0;
  virtual QCoro::Task<QUrl> signedAttachmentUrl(QString storagePath) = 0;
  virtual QCoro::Task<QUrl> signedAttachmentThumbUrl(QString storagePath) = 0;
};
