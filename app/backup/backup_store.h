#pragma once
// What a backup reads and a restore writes, as one interface over the local-first repository, so
// both run in tests against an in-memory store.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/data/attachment.h"
#include "app/data/folder.h"
#include "app/data/note_meta.h"
#include "app/import/import_store.h"
#include "engine/infra/json.h"

class LocalNotesRepository;

class BackupStore {
 public:
  virtual ~BackupStore() = default;
  // Folders not in the trash, by name ascending.
  virtual QCoro::Task<QList<Folder>> fetchFolders() = 0;
  // The folder's notes (none: outside folders) by title ascending, without trashed notes and templates.
  virtual QCoro::Task<QList<NoteMeta>> fetchNotes(std::optional<QString> folderId) = 0;
  // The templates not in the trash, by title ascending.
  virtual QCoro::Task<QList<NoteMeta>> fetchTemplates() = 0;
  // Absent content reads as {}.
  virtual QCoro::Task<Json> fetchNoteContent(QString noteId) = 0;
  // An online read: none when the server cannot be reached.
  virtual QCoro::Task<QHash<QString, QList<Attachment>>> fetchAttachmentsForNotes(QStringList noteIds) = 0;
  virtual QCoro::Task<QList<Attachment>> fetchAttachments(QString noteId) = 0;
  virtual QCoro::Task<QByteArray> downloadAttachment(QString storagePath) = 0;

  virtual QCoro::Task<Folder> createFolder(QString name, std::optional<QString> parentId, bool agentWorkspace) = 0;
  virtual QCoro::Task<NoteMeta> createNote(NewImportedNote note) = 0;
  // The same as a template (outside folders, whatever `note.folderId` says).
  virtual QCoro::Task<NoteMeta> createTemplate(NewImportedNote note) = 0;
  virtual QCoro::Task<> updateNote(QString id, Json content, QString format, QString searchText, QString title) = 0;
  virtual QCoro::Task<> setNoteTags(QString id, QStringList tags) = 0;
  // The storage path of the uploaded bytes.
  virtual QCoro::Task<QString> uploadAttachmentBytes(QByteArray bytes, QString fileName, QString hash, QString mime) = 0;
  virtual QCoro::Task<> addAttachmentRecord(QString fileName, QString hash, QString mime, QString noteId,
                                            qint64 sizeBytes, QString storagePath) = 0;
  // One sync cycle now, so that new notes exist on the server before rows that point at them.
  virtual QCoro::Task<> flushSyncNow() = 0;
};

std::shared_ptr<BackupStore> makeLocalBackupStore(std::shared_ptr<LocalNotesRepository> repo,
                                                  std::function<QCoro::Task<>()> flushSyncNow);
