#pragma once
// Every local query and write of the repository and the sync engine. Changes of a note's or a
// folder's own data mark the row dirty with the time of the change in the same statement; only the
// sync engine clears the mark after a push.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/data/folder.h"
#include "app/data/note_content_save.h"
#include "app/data/note_meta.h"
#include "app/data/note_signature.h"
#include "app/data/note_sort.h"
#include "app/data/local/attachment_row.h"
#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"

class Clock;
class LocalDb;
struct FoldersCompanion;
struct NotesCompanion;

// The named, optional arguments of createNote.
struct NewNoteOptions {
  std::optional<Json> content = {};
  std::optional<UtcTime> createdAt = {};
  std::optional<QString> folderId = {};
  // Given by a caller that must know the note before it is written (a batch); else a new one.
  std::optional<QString> id = {};
  bool isTemplate = false;
  std::optional<QString> searchText = {};
  QStringList tags = {};
  std::optional<UtcTime> updatedAt = {};
};

// The trash: deleted folders by name, deleted notes by title.
struct DeletedItems {
  QList<Folder> folders;
  QList<NoteMeta> notes;
};

// One attachment row to insert or update.
struct AttachmentRecord {
  QString fileName;
  std::optional<QString> hash;
  QString id;
  std::optional<QString> localPath;
  QString mime;
  QString noteId;
  int64_t sizeBytes = 0;
  QString storagePath;
  bool uploadPending = false;
};

class LocalDao {
 public:
  explicit LocalDao(LocalDb &db);
  LocalDao(LocalDb &db, Clock &clock);

  LocalDb &db() const { return _db; }
  Clock &clock() const { return _clock; }

  // Notes: reads.
  QCoro::Task<QList<NoteMeta>> notes(std::optional<QString> folderId, NoteSort sort);
  QCoro::Task<QList<NoteMeta>> notesByIds(QStringList ids);
  QCoro::Task<QList<NoteMeta>> templates();
  QCoro::Task<QList<NoteMeta>> recentNotes();
  QCoro::Task<QList<NoteMeta>> search(QString query);
  QCoro::Task<QList<NoteMeta>> notesByTags(QStringList tags);
  // The first `count` of notesByTags.
  QCoro::Task<QList<NoteMeta>> newestNotesByTags(QStringList tags, int count);
  // Tag to count, in the order the tags were first met.
  QCoro::Task<std::vector<std::pair<QString, int>>> allTags();
  QCoro::Task<Json> noteContent(QString id);
  // The content of a note this store holds, none when it holds no such note: one query, so that
  // nothing queued meanwhile runs between the check and the read.
  QCoro::Task<std::optional<Json>> storedNoteContent(QString id);
  // The same note's content as the text it is stored as (UTF-8), for a reader that builds its own
  // structures from it; none when the store holds no such note. Shared: a long note's text is
  // handed from thread to thread without a copy.
  QCoro::Task<std::shared_ptr<const std::string>> storedNoteText(QString id);
  // The content map of a stored text: an empty text or one that is no JSON object reads as an
  // empty map; a text that is no JSON throws as the parser does.
  static Json contentFromStoredText(std::string_view text);
  QCoro::Task<bool> noteExists(QString id);
  QCoro::Task<QList<NoteSignature>> noteSignatures();

  // Notes: writes.
  QCoro::Task<NoteMeta> createNote(QString title, NewNoteOptions options = {});
  // Many notes in one transaction (all or none), each as createNote makes it: a batch of
  // imported notes costs one write to the disk instead of one per note.
  QCoro::Task<QList<NoteMeta>> createNotes(QList<std::pair<QString, NewNoteOptions>> notes);
  QCoro::Task<NoteMeta> createFromTemplate(QString templateId, std::optional<QString> folderId);
  QCoro::Task<NoteMeta> createTemplate(Json content, QString title);
  QCoro::Task<NoteMeta> duplicateNote(QString id, QString suffix);
  // Answers the time written to updated_at, or none when neither content nor title was given.
  QCoro::Task<std::optional<UtcTime>> updateNote(QString id, std::optional<Json> content,
                                                 std::optional<QString> searchText,
                                                 std::optional<QString> title = std::nullopt);
  // updateNote of content that already holds the server's version of `serverTime`: the row's
  // server time moves forward to it (never back, and not for a row the server has not seen yet).
  QCoro::Task<std::optional<UtcTime>> updateNoteOver(QString id, Json content, QString searchText, UtcTime serverTime);
  // An open note's save: updateNote of the content, or updateNoteOver of `over`. The stored text
  // is the given one when the save wrote it already; the content is read, never copied.
  QCoro::Task<std::optional<UtcTime>> saveNoteContent(QString id, NoteContentSave save, std::optional<UtcTime> over);
  // The content and server time of a row without unsent changes; none for a dirty or unsent row.
  // The content comes shared, to be moved out: a read's result is handed out by copy.
  QCoro::Task<std::optional<std::pair<std::shared_ptr<Json>, UtcTime>>> syncedContent(QString id);
  QCoro::Task<void> renameNote(QString id, QString title);
  QCoro::Task<void> moveNote(QString id, std::optional<QString> folderId);
  // Whether the note is stored here (a note shared with the user is not, and nothing is written).
  QCoro::Task<bool> setNoteTags(QString id, QStringList tags);
  QCoro::Task<void> setNoteLocked(QString id, bool locked, std::optional<QString> lockPinHash);
  QCoro::Task<void> softDeleteNote(QString id);
  QCoro::Task<void> restoreNote(QString id);
  // Opening a note is not a change: neither dirty nor updated_at move.
  QCoro::Task<void> touchOpened(QString id);
  QCoro::Task<void> clearRecent(QString id);
  QCoro::Task<void> purgeNoteLocal(QString id);

  // Sync support.
  QCoro::Task<QStringList> actieveNotitieIds();
  QCoro::Task<QStringList> schoneNotitieIds();
  QCoro::Task<QStringList> schoneMapIds();
  QCoro::Task<int> wisNotities(QStringList ids);
  QCoro::Task<int> wisMappen(QStringList ids);
  QCoro::Task<std::vector<AttachmentRow>> wachtendeUploads();
  QCoro::Task<void> bijlageGeupload(QString id);
  QCoro::Task<void> vergeetBijlage(QString id);

  // Folders and trash.
  QCoro::Task<QList<Folder>> folders();
  QCoro::Task<QList<Folder>> searchFolders(QString query);
  QCoro::Task<DeletedItems> deleted();
  QCoro::Task<Folder> createFolder(QString name, std::optional<QString> parentId);
  QCoro::Task<void> applyServerFolder(Folder folder);
  QCoro::Task<void> updateFolderSort(QString id, NoteSort sort);
  QCoro::Task<void> setFolderLocked(QString id, bool locked, std::optional<QString> lockPinHash);
  QCoro::Task<void> moveFolder(QString id, std::optional<QString> parentId);
  QCoro::Task<void> renameFolder(QString id, QString name);
  // The folder, its whole subtree and all their notes get one deletion stamp.
  QCoro::Task<void> softDeleteFolder(QString id);
  // Brings back exactly what carries the folder's stamp; to the root when its parent is gone.
  QCoro::Task<void> restoreFolder(QString id);
  QCoro::Task<void> purgeFolderLocal(QString id);

  // Attachment rows.
  QCoro::Task<void> bewaarBijlageRij(AttachmentRecord record);
  // All in one transaction.
  QCoro::Task<void> bewaarBijlageRijen(QList<AttachmentRecord> records);
  QCoro::Task<std::optional<AttachmentRow>> bijlageOpPad(QString storagePath);
  QCoro::Task<void> zetLokaalPad(QString id, QString localPath);

 private:
  UtcTime _now() const;
  // The single path of every change of a note's or a folder's own data (the dirty rule): the
  // given columns, `at` as the update time and the dirty mark, in one statement.
  QCoro::Task<void> _patchNote(QString id, NotesCompanion change, UtcTime at);
  QCoro::Task<void> _patchFolder(QString id, FoldersCompanion change, UtcTime at);

  LocalDb &_db;
  Clock &_clock;
};

// A LIKE pattern that finds `query` literally anywhere: "%", "_" and "\" are escaped with "\".
QString containsPattern(const QString &query);
