#pragma once
// Stores planned imported notes through an ImportStore: finds notes that already exist and asks
// what to do with each, uploads every picture or file once per run, swaps the documents'
// attachment placeholders for attachment blocks, creates the notes with their times and tags and
// writes the attachment records after one sync. One instance per run.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <vector>
#include <qcoro/qcorotask.h>

#include "app/import/imported_note.h"
#include "app/import/import_store.h"

using AskDuplicate = std::function<QCoro::Task<DupChoice>(DuplicateNote question)>;
using ImportProgress = std::function<void(int done, int total)>;
// The notes of a run handed out one at a time (none: no more), so that a run never holds them
// all; a source reports its own reading problems and does not throw.
using PlannedSource = std::function<std::optional<PlannedNote>()>;

// The plain text of a document's children: every text insert, one line per block, trimmed.
QString importPlainText(const Json &children);

// The key under which a note counts as the same note: its title (trimmed, any case) and its text.
QString importSignatureKey(const QString &title, const QString &text);

class EnexImportService {
 public:
  // Notes are written this many at a time, each batch in one transaction.
  static constexpr int batchSize = 100;
  // Uploads waiting on the network overlap; more than this many files are never on their way at
  // once, so memory follows the largest files, not the export.
  static constexpr int defaultUploadsAtOnce = 8;

  // `uploadsAtOnce` 1 uploads one file after another.
  explicit EnexImportService(ImportStore &store, int uploadsAtOnce = defaultUploadsAtOnce)
      : _store(store), _uploadsAtOnce(uploadsAtOnce < 1 ? 1 : uploadsAtOnce) {}

  // Never throws for one note, attachment or record: those become problems of the result.
  // `stopRequested` is asked before each note: a true answer ends the run as cancelled, and
  // what was imported before stays (its attachment records are still written).
  QCoro::Task<ImportResult> importPlanned(QList<PlannedNote> planned, AskDuplicate askDuplicate,
                                          ImportProgress onProgress, bool withTags,
                                          std::function<bool()> stopRequested = {});
  // The same over `total` notes that `next` hands out as they are read.
  QCoro::Task<ImportResult> importPlanned(PlannedSource next, int total, AskDuplicate askDuplicate,
                                          ImportProgress onProgress, bool withTags,
                                          std::function<bool()> stopRequested = {});

 private:
  enum class Remembered { none, skip, add, addNumbered, move };
  // An attachment record still to write: what it says, without the bytes (already uploaded).
  struct PendingRecord {
    QString fileName;
    QString hash;
    QString mime;
    qint64 size = 0;
  };
  struct Pending {
    QList<PendingRecord> attachments;
    QString noteId;
  };
  // A note waiting in the batch, already known to the duplicate checks.
  struct Queued {
    NewImportedNote note;
    QString key;
    QString sourceTitle;
    QList<PendingRecord> attachments;
  };
  // A note's file: the upload this note started for it, or none when the same bytes were uploaded
  // or on their way for an earlier note (the bytes are kept to try again if that upload failed).
  struct Incoming {
    PendingRecord record;
    QByteArray bytes;
    std::optional<QCoro::Task<QString>> upload;  // until it has answered
    std::optional<QString> path;
    std::exception_ptr failure;
  };
  // A note whose uploads may still be on their way; notes leave in the order they were read, so
  // batches, problems and progress come in the same order as one upload after another.
  struct Waiting {
    int index = 0;
    Queued queued;
    Json children;
    std::vector<Incoming> files;
  };
  QCoro::Task<> loadExisting();
  // The answer for a duplicate of `existing`: the remembered one, else the caller's.
  QCoro::Task<DupChoice> decide(const NoteSignature &existing, const PlannedNote &item, const AskDuplicate &ask);
  QString numberedTitle(const QString &title, const std::optional<QString> &folderId) const;
  Json transform(const Json &children, const QHash<QString, PendingRecord> &byHash) const;
  void registerNote(const QString &key, NoteSignature signature);
  void forgetNote(const Queued &queued);
  // Writes the batch in one transaction; when that fails, note by note, so that one note that
  // cannot be stored loses only itself.
  QCoro::Task<> writeBatch(ImportResult &result);
  void stored(const Queued &queued, ImportResult &result);
  // Starts the note's uploads, at most `_uploadsAtOnce` on their way; the note waits in line.
  QCoro::Task<> startUploads(Waiting waiting, QList<ImportedAttachment> attachments);
  QCoro::Task<> settle(Incoming &file);
  QCoro::Task<bool> settleOldestUpload();  // false: none on its way
  bool frontIsReady() const;
  // Takes the first waiting note once its uploads have answered and queues it for its batch.
  QCoro::Task<> finishFront(ImportResult &result, const ImportProgress &onProgress, int total);
  QCoro::Task<> finishAll(ImportResult &result, const ImportProgress &onProgress, int total);

  ImportStore &_store;
  const int _uploadsAtOnce;
  std::deque<Waiting> _waiting;
  QSet<QString> _uploading;  // hashes with an upload on its way
  int _inFlight = 0;
  QHash<QString, NoteSignature> _signatures;
  QHash<QString, QString> _folderNames;
  QHash<QString, QSet<QString>> _titlesByFolder;  // "" for the top level
  QHash<QString, QString> _uploaded;              // hash -> storage path
  QList<Pending> _pending;
  QList<Queued> _batch;
  Remembered _remembered = Remembered::none;
};
