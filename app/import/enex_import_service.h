#pragma once
// Stores planned imported notes through an ImportStore: finds notes that already exist and asks
// what to do with each, uploads every picture or file once per run, swaps the documents'
// attachment placeholders for attachment blocks, creates the notes with their times and tags and
// writes the attachment records after one sync. One instance per run.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/import/imported_note.h"
#include "app/import/import_store.h"

using AskDuplicate = std::function<QCoro::Task<DupChoice>(DuplicateNote question)>;
using ImportProgress = std::function<void(int done, int total)>;

// The plain text of a document's children: every text insert, one line per block, trimmed.
QString importPlainText(const Json &children);

// The key under which a note counts as the same note: its title (trimmed, any case) and its text.
QString importSignatureKey(const QString &title, const QString &text);

class EnexImportService {
 public:
  explicit EnexImportService(ImportStore &store) : _store(store) {}

  // Never throws for one note, attachment or record: those become problems of the result.
  // `stopRequested` is asked before each note: a true answer ends the run as cancelled, and
  // what was imported before stays (its attachment records are still written).
  QCoro::Task<ImportResult> importPlanned(QList<PlannedNote> planned, AskDuplicate askDuplicate,
                                          ImportProgress onProgress, bool withTags,
                                          std::function<bool()> stopRequested = {});

 private:
  enum class Remembered { none, skip, add, addNumbered, move };
  struct Pending {
    QList<ImportedAttachment> attachments;
    QString noteId;
  };
  QCoro::Task<> loadExisting();
  // The answer for a duplicate of `existing`: the remembered one, else the caller's.
  QCoro::Task<DupChoice> decide(const NoteSignature &existing, const PlannedNote &item, const AskDuplicate &ask);
  QString numberedTitle(const QString &title, const std::optional<QString> &folderId) const;
  Json transform(const Json &children, const QHash<QString, ImportedAttachment> &byHash) const;
  void registerNote(const QString &key, NoteSignature signature);

  ImportStore &_store;
  QHash<QString, NoteSignature> _signatures;
  QHash<QString, QString> _folderNames;
  QHash<QString, QSet<QString>> _titlesByFolder;  // "" for the top level
  QHash<QString, QString> _uploaded;              // hash -> storage path
  QList<Pending> _pending;
  Remembered _remembered = Remembered::none;
};
