/*
 * Writes the user's folders, notes, templates and attachments as one ZIP archive into a sink.
 * createBackupTo() fixes the folder list first, then passes each list of notes to writeNotes(),
 * which stores attachment files in the archive directly and adds the note's text to a
 * ManifestStream. The manifest grows in memory in deflated form and becomes the last entry, once
 * the last note is known. All lists share the sets of written and missing entries, so a file used
 * by several notes is stored once. createBackup() runs the same path into memory.
 */
#include "app/backup/backup_service.h"
#include "app/backup/backup_yield.h"

#include <QSet>

#include "app/backup/backup_sink.h"
#include "app/backup/backup_store.h"
#include "app/backup/zip_stream_writer.h"
#include "engine/infra/clock.h"

namespace detail_backup_service {


// An empty function means the backup cannot be cancelled. Otherwise the exception leaves through
// the awaiting coroutines and ends the whole backup.
void check(const std::function<bool()> &isCancelled) {
  if (isCancelled && isCancelled()) throw BackupCancelledException();
}

void report(const BackupPhaseProgress &onProgress, BackupPhase phase, qint64 count) {
  if (onProgress) onProgress(phase, count);
}

// The folders of the written notes and their ancestors, in fetched order.
QList<BackupFolder> neededFolders(const QList<Folder> &fetched, const QSet<QString> &noteFolders) {
  QHash<QString, const Folder *> byId;
  for (const Folder &folder : fetched) byId.insert(folder.id, &folder);
  QSet<QString> collected;
  for (const QString &folderId : noteFolders) {
    std::optional<QString> at = folderId;
    // Stopping at a collected folder is enough, since its ancestors were collected with it; the
    // same test ends a cycle in the parent links. An id that was not fetched adds nothing.
    while (at && byId.contains(*at) && !collected.contains(*at)) {
      collected.insert(*at);
      at = byId.value(*at)->parentId;
    }
  }
  QList<BackupFolder> out;
  for (const Folder &folder : fetched)
    if (collected.contains(folder.id)) out.append({folder.id, folder.parentId, folder.name, folder.agentWorkspace});
  return out;
}

// No scope keeps every note, while an empty set keeps none.
QList<NoteMeta> inScope(const QList<NoteMeta> &listed, const std::optional<QSet<QString>> &noteScope) {
  QList<NoteMeta> kept;
  for (const NoteMeta &note : listed)
    if (!noteScope || noteScope->contains(note.id)) kept.append(note);
  return kept;
}

// The manifest.json entry, gathered note by note: each note's text is deflated as soon as it is
// written, so neither the notes nor their text are held until the end.
class ManifestStream {
 public:
  // The text must arrive in order: the head here, then the notes through addNote(), then one
  // finish(). The folders therefore have to be settled before the stream is made.
  explicit ManifestStream(const BackupManifest &head) { append(manifestHead(head)); }
  void addNote(const BackupNote &note) {
    // The count tells the first note, which opens the list, from the later ones.
    append(manifestNoteText(note, _notes == 0));
    ++_notes;
  }
  int notes() const { return _notes; }
  // To be called once, after the last note, as it writes the tail and closes the deflater. The
  // result refers to a member, so the stream must outlive its use.
  const ZipDeflater &finish() {
    append(manifestTail(_notes > 0));
    _deflater.finish();
    return _deflater;
  }

 private:
  void append(const std::string &text) { _deflater.append(QByteArrayView(text.data(), qsizetype(text.size()))); }
  ZipDeflater _deflater;
  int _notes = 0;
};

// What writing several lists of notes shares: the store, the archive and its manifest, the
// attachment entries written and found missing, and the counts.
struct NotesWriting {
  // These are references to locals of createBackupTo(), which awaits each writeNotes() before it
  // goes on, so they outlive every use.
  BackupStore &store;
  ZipStreamWriter &zip;
  ManifestStream &manifest;
  const BackupWriteOptions &options;
  QSet<QString> &written;
  QSet<QString> &missing;
  BackupCounts &counts;
};

// Writes the notes of one list (a folder's, or the templates) with their attachments.
QCoro::Task<> writeNotes(NotesWriting &w, QList<NoteMeta> kept, bool templates) {
  if (kept.isEmpty()) co_return;
  QStringList ids;
  for (const NoteMeta &note : kept) ids.append(note.id);
  // One request covers the attachments of the whole list, instead of one for each note.
  auto noteAttachments = w.store.fetchAttachmentsForNotes(ids);
  const QHash<QString, QList<Attachment>> attachments = co_await std::move(noteAttachments);
  for (const NoteMeta &meta : kept) {
    check(w.options.isCancelled);
    BackupNote note;
    note.id = meta.id;
    note.folderId = templates ? std::nullopt : meta.folderId;
    note.title = meta.title;
    note.createdAt = meta.createdAt;
    note.updatedAt = meta.updatedAt;
    auto noteContent = w.store.fetchNoteContent(meta.id);
    note.content = co_await std::move(noteContent);
    note.tags = meta.tags;
    note.isTemplate = templates;
    const QList<Attachment> noteAttachments = attachments.value(meta.id);
    for (const Attachment &attachment : noteAttachments) {
      // Without a hash the attachment's id names the entry. With hash "ab12" and file name
      // "Photo.JPG" the entry is "attachments/ab12.jpg"; another note with the same hash and
      // extension gets the same entry and shares the file.
      const QString hash = attachment.hash && !attachment.hash->isEmpty() ? *attachment.hash : attachment.id;
      const QString entry =
          QStringLiteral("attachments/") + hash + attachmentEntryExtension(attachment.fileName, attachment.mime, true);
      // A file that failed once is not requested again, and the note is written without a
      // reference to it.
      if (w.missing.contains(entry)) continue;
      if (!w.written.contains(entry)) {
        check(w.options.isCancelled);
        QByteArray bytes;
        try {
          auto downloaded = w.store.downloadAttachment(attachment.storagePath);
          bytes = co_await std::move(downloaded);
        } catch (const BackupCancelledException &) {
          // A cancel is a std::exception too: without this handler the next one would record it as
          // a missing file and the backup would go on.
          throw;
        } catch (const std::exception &) {
          w.missing.insert(entry);
          continue;
        }
        auto entryWritten = w.zip.addEntry(entry, std::move(bytes), false);
        co_await std::move(entryWritten);
        // Marked only after the entry is in the archive, so that no later note refers to a file
        // that was not written.
        w.written.insert(entry);
        ++w.counts.attachments;
        report(w.options.onProgress, BackupPhase::attachments, w.counts.attachments);
        if (w.counts.attachments % 10 == 0) co_await backupYield();
      }
      // Reached for files written earlier as well, so each note that uses a shared file lists it.
      note.attachments.append({hash, attachment.mime, attachment.fileName, attachment.sizeBytes, entry});
    }
    // Comes after the attachment loop because the note's text contains the references and is
    // deflated at once; nothing can be added to it afterwards.
    w.manifest.addNote(note);
    report(w.options.onProgress, BackupPhase::notes, w.manifest.notes());
    if (w.manifest.notes() % 10 == 0) co_await backupYield();
  }
}

}  // namespace detail_backup_service

using namespace detail_backup_service;

BackupService::BackupService(std::shared_ptr<BackupStore> store, Clock &clock)
    : _store(std::move(store)), _clock(clock) {}

// createBackup() passes this text on, and createBackupTo() stores it as FORMAT.md.
QString BackupService::exportReadme() {
  return QStringLiteral(
      "# Marlowen export (.mlw)\n"
      "\n"
      "This is an **Marlowen note export**: a single, self-contained, **unencrypted** file\n"
      "with one or more notes — their full content, folder structure and attachments.\n"
      "Your notes are yours: this file is open and readable without Marlowen.\n"
      "\n"
      "## Inside (it is a ZIP archive)\n"
      "- `manifest.json` — the notes and folders. Each note has `id`, `title`, `folderId`,\n"
      "  `createdAt`, `updatedAt`, and `content`: the note body as a document tree\n"
      "  (a list of blocks — paragraphs, headings, to-do items, lists, tables, images…).\n"
      "  Text lives in `delta` runs with inline attributes (bold, italic, colour, font, links).\n"
      "  `attachments` references files under `attachments/` by content hash.\n"
      "- `attachments/` — the raw attachment files (images, PDFs…).\n"
      "- `FORMAT.md` — this description.\n"
      "\n"
      "## Importing\n"
      "Marlowen → Import → pick this `.mlw` file. You can import everything, whole folders,\n"
      "or individual notes.\n"
      "\n"
      "Exported by Marlowen — https://marlowen.app\n");
}

QCoro::Task<BackupCounts> BackupService::createBackupTo(BackupSink &sink, BackupWriteOptions options) {
  // Refers into the coroutine's own copy of the options, which lives as long as the coroutine
  // does.
  const std::function<bool()> &isCancelled = options.isCancelled;
  report(options.onProgress, BackupPhase::preparing, 0);
  const QList<Folder> folders = co_await _store->fetchFolders();
  // Read once, so the archive's time and the manifest's exportedAt agree.
  const UtcTime now = _clock.now();
  ZipStreamWriter zip(sink, now.toDateTime());
  if (options.readmeMarkdown) {
    auto readmeWritten = zip.addEntry(QStringLiteral("FORMAT.md"), options.readmeMarkdown->toUtf8(), true);
    co_await std::move(readmeWritten);
  }

  // The empty value stands for the notes at the top level. A folder scope leaves them out, as it
  // names folders only; without one they come first.
  QList<std::optional<QString>> folderIds;
  if (!options.folderScope) folderIds.append(std::nullopt);
  for (const Folder &folder : folders)
    if (!options.folderScope || options.folderScope->contains(folder.id)) folderIds.append(folder.id);

  // The manifest lists its folders before its notes: with a scope, the folders that will hold a
  // written note are found first from the lists of notes alone.
  BackupManifest head;
  head.exportedAt = now.toIso();
  head.vaultIncluded = options.vaultIncluded;
  if (options.folderScope || options.noteScope) {
    QSet<QString> noteFolders;
    for (const std::optional<QString> &folderId : folderIds) {
      // Top-level notes need no folder in the manifest.
      if (!folderId) continue;
      auto folderNotes = _store->fetchNotes(folderId);
      const QList<NoteMeta> listed = co_await std::move(folderNotes);
      if (!inScope(listed, options.noteScope).isEmpty()) noteFolders.insert(*folderId);
    }
    for (const BackupNote &vaultNote : options.vaultNotes)
      if (vaultNote.folderId) noteFolders.insert(*vaultNote.folderId);
    // Ancestors are included, so a restore can rebuild the path down to a note's folder. Without a
    // scope, all folders are listed, even empty ones.
    head.folders = neededFolders(folders, noteFolders);
  } else {
    for (const Folder &folder : folders)
      head.folders.append({folder.id, folder.parentId, folder.name, folder.agentWorkspace});
  }
  ManifestStream manifest(head);

  QSet<QString> written;
  QSet<QString> missing;
  BackupCounts counts;
  NotesWriting writing{*_store, zip, manifest, options, written, missing, counts};
  for (const std::optional<QString> &folderId : folderIds) {
    auto folderNotes = _store->fetchNotes(folderId);
    const QList<NoteMeta> kept = inScope(co_await std::move(folderNotes), options.noteScope);
    auto notesWritten = writeNotes(writing, kept, false);
    co_await std::move(notesWritten);
  }
  // The templates live outside folders: a backup of folders holds none, one of everything or of
  // chosen notes holds those it takes in.
  if (!options.folderScope) {
    auto templates = _store->fetchTemplates();
    const QList<NoteMeta> kept = inScope(co_await std::move(templates), options.noteScope);
    auto templatesWritten = writeNotes(writing, kept, true);
    co_await std::move(templatesWritten);
  }

  for (const BackupNote &vaultNote : options.vaultNotes) {
    check(isCancelled);
    // Vault notes arrive complete, with their references already set, so the text can be written
    // before the files. In writeNotes() the references are known only after the downloads.
    manifest.addNote(vaultNote);
    for (const BackupAttachmentRef &ref : vaultNote.attachments) {
      if (written.contains(ref.file)) continue;
      auto bytes = options.vaultFiles.constFind(ref.file);
      // The reference stays (a restore skips it), but the summary must say the file is not there.
      if (bytes == options.vaultFiles.constEnd()) {
        missing.insert(ref.file);
        continue;
      }
      auto entryWritten = zip.addEntry(ref.file, *bytes, false);
      co_await std::move(entryWritten);
      written.insert(ref.file);
      ++counts.attachments;
      report(options.onProgress, BackupPhase::attachments, counts.attachments);
      co_await backupYield();
    }
    report(options.onProgress, BackupPhase::notes, manifest.notes());
  }

  check(isCancelled);
  report(options.onProgress, BackupPhase::packing, 0);
  // The manifest is already deflated, so it is added as it is. finish() must wait until here
  // because it closes the list of notes.
  auto manifestWritten = zip.addDeflated(QStringLiteral("manifest.json"), manifest.finish());
  co_await std::move(manifestWritten);
  // The archive is closed before the sink, since closing it may still write to the sink.
  zip.finish();
  co_await sink.finish();
  // A cancel that comes during the last writes still ends in the exception, and the caller gets no
  // counts.
  check(isCancelled);
  // Counts distinct entries: one lost file used by three notes counts as one.
  counts.missingAttachments = int(missing.size());
  counts.notes = manifest.notes();
  co_return counts;
}

// Holds the whole archive in memory. No progress or cancel function is set, so this runs silently
// to its end or to an error.
QCoro::Task<BackupZip> BackupService::createBackup(std::optional<QSet<QString>> folderScope,
                                                   std::optional<QSet<QString>> noteScope) {
  MemoryBackupSink sink;
  BackupWriteOptions options;
  options.folderScope = std::move(folderScope);
  options.noteScope = std::move(noteScope);
  options.readmeMarkdown = exportReadme();
  BackupZip result;
  auto countsWritten = createBackupTo(sink, std::move(options));
  result.counts = co_await std::move(countsWritten);
  // The bytes are complete only after the await above, when the sink has been finished.
  result.zip = std::move(sink.bytes());
  co_return result;
}
