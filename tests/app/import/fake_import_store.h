#pragma once
// An in-memory ImportStore: notes, folders, uploads and records, with failures on demand.
#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <coroutine>
#include <functional>
#include <stdexcept>

#include "app/import/import_store.h"

namespace import_test {

// Resumes the awaiting coroutine at the event loop's next turn.
struct NextTurn {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) const {
    QMetaObject::invokeMethod(QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
  }
  void await_resume() const noexcept {}
};

struct StoredNote {
  NoteMeta meta;
  NewImportedNote created;
};

class FakeImportStore final : public ImportStore {
 public:
  QList<NoteSignature> existing;
  QList<Folder> folders;
  QList<StoredNote> created;
  QList<QPair<QString, std::optional<QString>>> moves;
  QStringList uploads;  // file names, in order
  QList<QPair<QString, QString>> records;  // (file name, note id)
  QStringList calls;    // "flush" and "record" in order, to see the sync come first
  QSet<QString> failUploadsOf;
  QSet<QString> failNotesTitled;
  QList<int> batches;  // the size of every batch asked to be stored, in order
  // How many turns of the event loop the upload of a file takes (none: it answers at once).
  std::function<int(const QString &fileName)> uploadTurns;
  int failUploadsFrom = -1;  // the connection is lost for this upload (counted from 0) and every later one
  int uploadsStarted = 0;
  int uploadsOnTheirWay = 0;
  int mostUploadsAtOnce = 0;

  void addExisting(const QString &id, const QString &title, const QString &text, std::optional<QString> folder = {}) {
    existing.append(NoteSignature{id, title, text, folder});
  }
  Folder addFolder(const QString &id, const QString &name) {
    Folder f;
    f.id = id;
    f.name = name;
    folders.append(f);
    return f;
  }
  QStringList titlesIn(const std::optional<QString> &folder) const {
    QStringList out;
    for (const StoredNote &n : created)
      if (n.created.folderId == folder) out.append(n.created.title);
    return out;
  }

  QCoro::Task<QList<NoteSignature>> fetchNoteSignatures() override { co_return QList<NoteSignature>(existing); }
  QCoro::Task<QList<Folder>> fetchFolders() override { co_return QList<Folder>(folders); }
  // Like a transaction: one failing note fails its whole batch, and none of it is stored.
  QCoro::Task<QList<NoteMeta>> createImportedNotes(QList<NewImportedNote> notes) override {
    batches.append(int(notes.size()));
    for (const NewImportedNote &note : notes)
      if (failNotesTitled.contains(note.title)) throw std::runtime_error("disk full");
    QList<NoteMeta> made;
    for (NewImportedNote &note : notes) {
      NoteMeta meta;
      meta.id = note.id;
      meta.title = note.title;
      meta.folderId = note.folderId;
      created.append({meta, std::move(note)});
      made.append(meta);
    }
    co_return made;
  }
  QCoro::Task<> moveNote(QString id, std::optional<QString> folderId) override {
    moves.append({id, folderId});
    co_return;
  }
  QCoro::Task<QString> uploadAttachmentBytes(QByteArray, QString fileName, QString hash, QString) override {
    const int number = uploadsStarted++;
    mostUploadsAtOnce = std::max(mostUploadsAtOnce, ++uploadsOnTheirWay);
    for (int turns = uploadTurns ? uploadTurns(fileName) : 0; turns > 0; --turns) co_await NextTurn();
    --uploadsOnTheirWay;
    if (failUploadsOf.contains(fileName)) throw std::runtime_error("upload refused");
    if (failUploadsFrom >= 0 && number >= failUploadsFrom) throw std::runtime_error("connection lost");
    uploads.append(fileName);
    co_return QStringLiteral("user/") + hash;
  }
  QCoro::Task<std::vector<std::exception_ptr>> addAttachmentRecords(std::vector<NewAttachmentRecord> batch) override {
    std::vector<std::exception_ptr> outcome;
    for (const NewAttachmentRecord &r : batch) {
      records.append({r.fileName, r.noteId});
      calls.append(QStringLiteral("record"));
      outcome.emplace_back();
    }
    co_return outcome;
  }
  QCoro::Task<> flushSyncNow() override {
    calls.append(QStringLiteral("flush"));
    co_return;
  }
};

}  // namespace import_test
