#pragma once
// What an import run reads and writes, as one interface over the local-first repository, so the
// planned import runs in tests against an in-memory store with a fake upload.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <qcoro/qcorotask.h>

#include "app/data/attachment.h"
#include "app/data/folder.h"
#include "app/data/note_meta.h"
#include "app/data/note_signature.h"
#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"

class LocalNotesRepository;

struct NewImportedNote {
  QString id;  // chosen by the import, so a note is known before its batch is written
  Json content;
  std::optional<QString> folderId;
  QString title;
  QString searchText;
  QStringList tags;
  std::optional<UtcTime> created;
  std::optional<UtcTime> updated;
};

class ImportStore {
 public:
  virtual ~ImportStore() = default;
  // Every local note that is neither deleted nor a template.
  virtual QCoro::Task<QList<NoteSignature>> fetchNoteSignatures() = 0;
  virtual QCoro::Task<QList<Folder>> fetchFolders() = 0;
  // The notes in one transaction: all are stored or, when this throws, none.
  virtual QCoro::Task<QList<NoteMeta>> createImportedNotes(QList<NewImportedNote> notes) = 0;
  virtual QCoro::Task<> moveNote(QString id, std::optional<QString> folderId) = 0;
  // The storage path of the uploaded bytes.
  virtual QCoro::Task<QString> uploadAttachmentBytes(QByteArray bytes, QString fileName, QString hash,
                                                     QString mime) = 0;
  // Per record, in order: empty when it was stored, else why not.
  virtual QCoro::Task<std::vector<std::exception_ptr>> addAttachmentRecords(std::vector<NewAttachmentRecord> records) = 0;
  // One sync cycle now; never fails.
  virtual QCoro::Task<> flushSyncNow() = 0;
};

std::shared_ptr<ImportStore> makeLocalImportStore(std::shared_ptr<LocalNotesRepository> repo,
                                                  std::function<QCoro::Task<>()> flushSyncNow);
