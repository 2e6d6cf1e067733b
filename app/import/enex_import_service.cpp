/*
 * Takes notes from a source one at a time, keys each by title and text, and looks that key up
 * among the notes already known to settle whether it is added, moved or skipped. A note to add
 * goes to the back of _waiting with its uploads started, leaves from the front into _batch with
 * its document finished, and once stored leaves its attachment records in _pending for the end of
 * the run. loadExisting has to run before the first lookup. _signatures and _titlesByFolder learn
 * of a note before it is stored, so a note that fails afterwards must be taken out again through
 * forgetNote. Failures of single notes and files are gathered in the ImportResult while the run
 * goes on.
 */
#include "app/import/enex_import_service.h"

#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QUuid>
#include <utility>

#include "app/convert/block_shapes.h"
#include "app/data/humanize_error.h"
#include "engine/core/document/node.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

Q_LOGGING_CATEGORY(lcEnexImport, "EnexImportService")

namespace detail_enex_import_service {

// A missing folder id becomes a null QString, which compares and hashes like an empty one, so all
// top-level notes share one entry in _titlesByFolder.
QString folderKey(const std::optional<QString> &folderId) { return folderId.value_or(QString()); }

// For example, "Notitie ", Plan and " overslaan" give: Notitie "Plan" overslaan. Prefix and suffix
// are read as Latin-1, so text outside that range belongs in the name.
QString quoted(const char *prefix, const QString &name, const char *suffix) {
  return QLatin1String(prefix) + QLatin1Char('"') + name + QLatin1Char('"') + QLatin1String(suffix);
}

// Depth first, a node's own text before that of its children. A node with a delta array adds a
// line break even when it has no text; a node without one adds nothing itself, but its children
// are still visited. Inserts that are not strings are passed over. A block "a" with a child "b"
// gives "a\nb\n".
void walkText(const Json &nodes, QString &out) {
  if (!nodes.is_array()) return;
  for (const Json &node : nodes) {
    if (!node.is_object()) continue;
    auto data = node.find("data");
    if (data != node.end() && data->is_object()) {
      auto delta = data->find("delta");
      if (delta != data->end() && delta->is_array()) {
        for (const Json &op : *delta) {
          auto insert = op.is_object() ? op.find("insert") : op.end();
          if (op.is_object() && insert != op.end() && insert->is_string() && !insert->get_ref<const std::string &>().empty())
            out += fromStd(insert->get_ref<const std::string &>());
        }
        out += QLatin1Char('\n');
      }
    }
    auto children = node.find("children");
    if (children != node.end()) walkText(*children, out);
  }
}

}  // namespace detail_enex_import_service

QString importPlainText(const Json &children) {
  QString out;
  detail_enex_import_service::walkText(children, out);
  // Takes off the line break after the last block and blank blocks at either end, but keeps those
  // in between: blocks "", "a", "", "b" give "a\n\nb".
  return out.trimmed();
}

QString importSignatureKey(const QString &title, const QString &text) {
  // Only the title is folded to lower case: " Plan " and "plan" give the same key over the same
  // text, while a difference in case within the text gives another key. Folder, tags and
  // attachments play no part.
  QByteArray bytes = title.trimmed().toLower().toUtf8();
  // Marks where the title ends. Without it, title "ab" with text "c" would hash the same as title
  // "a" with text "bc".
  bytes.append('\0');
  bytes.append(text.trimmed().toUtf8());
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QCoro::Task<> EnexImportService::loadExisting() {
  // What could be read is used; duplicates may go unnoticed when the store cannot be read.
  try {
    auto signatures = _store.fetchNoteSignatures();
    for (const NoteSignature &s : co_await std::move(signatures)) {
      // Inserting replaces, so when several stored notes share a key, the last one fetched is the
      // one a duplicate is compared with.
      _signatures.insert(importSignatureKey(s.title, s.text), s);
      _titlesByFolder[detail_enex_import_service::folderKey(s.folderId)].insert(s.title);
    }
    // Read last: if only this fails, the signatures and titles above are already in place, and all
    // that is lost is the folder name in the question.
    auto folders = _store.fetchFolders();
    for (const Folder &f : co_await std::move(folders)) _folderNames.insert(f.id, f.name);
  } catch (const std::exception &error) {
    qCWarning(lcEnexImport).noquote() << "EnexImportService: bestaande notities niet gelezen:" << error.what();
  }
}

QCoro::Task<DupChoice> EnexImportService::decide(const NoteSignature &existing, const PlannedNote &item,
                                                 const AskDuplicate &ask) {
  // Two notes without a folder also count as being in the same folder, because two empty optionals
  // compare equal.
  const bool sameFolder = existing.folderId == item.folderId;
  switch (_remembered) {
    case Remembered::skip: co_return DupChoice::skipAllRemaining;
    case Remembered::add: co_return DupChoice::addAllRemaining;
    case Remembered::addNumbered: co_return DupChoice::addNumberedAllRemaining;
    // A remembered move has nothing to do for a note that is already in the target folder, so that
    // note is counted as skipped.
    case Remembered::move: co_return sameFolder ? DupChoice::skipAllRemaining : DupChoice::moveAllRemaining;
    case Remembered::none: break;
  }
  DuplicateNote question;
  question.title = item.note.title;
  // The folder name stays unset for a top-level note and for a folder whose name was not read.
  if (existing.folderId) {
    auto name = _folderNames.constFind(*existing.folderId);
    if (name != _folderNames.cend()) question.folderName = *name;
  }
  question.sameFolder = sameFolder;
  auto asked = ask(question);
  const DupChoice choice = co_await std::move(asked);
  switch (choice) {
    case DupChoice::moveAllRemaining: _remembered = Remembered::move; break;
    case DupChoice::addNumberedAllRemaining: _remembered = Remembered::addNumbered; break;
    case DupChoice::addAllRemaining: _remembered = Remembered::add; break;
    case DupChoice::skipAllRemaining: _remembered = Remembered::skip; break;
    // Answers for this note alone, and cancel, are not remembered, so the next duplicate asks
    // again.
    default: break;
  }
  co_return choice;
}

QString EnexImportService::numberedTitle(const QString &title, const std::optional<QString> &folderId) const {
  // Titles are compared exactly, unlike in the signature key: "plan" is free where only "Plan"
  // exists. A folder not seen before gives an empty set, and the title comes back unchanged.
  const QSet<QString> taken = _titlesByFolder.value(detail_enex_import_service::folderKey(folderId));
  if (!taken.contains(title)) return title;
  // With "Plan" and "Plan (2)" taken the result is "Plan (3)". The set is finite, so a free number
  // is found. The title is not reserved here; that happens when the caller registers the note.
  for (int n = 2;; ++n) {
    const QString candidate = title + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
    if (!taken.contains(candidate)) return candidate;
  }
}

Json EnexImportService::transform(const Json &children, const QHash<QString, PendingRecord> &byHash) const {
  Json out = Json::array();
  for (const Json &node : children) {
    if (!node.is_object()) continue;
    if (node.value("type", std::string()) == "enex_attachment") {
      const Json data = node.value("data", Json::object());
      const QString hash = fromStd(data.value("enex_hash", std::string()));
      auto path = _uploaded.constFind(hash);
      auto attachment = byHash.constFind(hash);
      // The path may be known from another note, but byHash holds only the files this note kept. A
      // placeholder that lacks either is left out, so the note is stored without that block
      // instead of with a dead reference.
      if (path == _uploaded.cend() || attachment == byHash.cend()) continue;
      std::optional<double> width;
      // A width that is absent or not a number leaves the optional empty.
      if (auto w = data.find("enex_width"); w != data.end() && w->is_number()) width = w->get<double>();
      out.push_back(attachmentNode(attachment->fileName, attachment->mime, attachment->size, *path, hash, width)
                        ->toJson());
      continue;
    }
    Json copy = node;
    auto nested = copy.find("children");
    // Placeholders can sit at any depth, so the children go through the same replacement; the new
    // array is complete before it takes the place of the old one.
    if (nested != copy.end() && nested->is_array() && !nested->empty()) *nested = transform(*nested, byHash);
    out.push_back(std::move(copy));
  }
  return out;
}

void EnexImportService::registerNote(const QString &key, NoteSignature signature) {
  // Must come before the next line, which moves the signature away. For a note that was moved, the
  // insert below replaces the entry under its key, so later duplicates see the new folder.
  _titlesByFolder[detail_enex_import_service::folderKey(signature.folderId)].insert(signature.title);
  _signatures.insert(key, std::move(signature));
}

void EnexImportService::forgetNote(const Queued &queued) {
  // When a second copy was added under the same key, the entry names that later copy. The id check
  // keeps a failure of the earlier one from erasing it.
  if (auto it = _signatures.find(queued.key); it != _signatures.end() && it->id == queued.note.id) _signatures.erase(it);
  _titlesByFolder[detail_enex_import_service::folderKey(queued.note.folderId)].remove(queued.note.title);
}

void EnexImportService::stored(const Queued &queued, ImportResult &result) {
  if (!result.firstNoteId) result.firstNoteId = queued.note.id;
  ++result.imported;
  // Reached only for notes the store accepted, so no attachment record is written for a note that
  // failed.
  if (!queued.attachments.isEmpty()) _pending.append({queued.attachments, queued.note.id});
}

QCoro::Task<> EnexImportService::writeBatch(ImportResult &result) {
  namespace d = detail_enex_import_service;
  if (_batch.isEmpty()) co_return;
  // Empties _batch before the first wait. The local list is kept whole, and the notes below are
  // copied from it, because a failed write needs them again one by one.
  const QList<Queued> batch = std::exchange(_batch, {});
  QList<NewImportedNote> notes;
  for (const Queued &queued : batch) notes.append(queued.note);
  try {
    auto writing = _store.createImportedNotes(std::move(notes));
    co_await std::move(writing);
    for (const Queued &queued : batch) stored(queued, result);
    co_return;
  } catch (const std::exception &error) {
    qCWarning(lcEnexImport).noquote() << "EnexImportService: reeks niet opgeslagen, per notitie verder:" << error.what();
  }
  // Stands outside the handler because a coroutine cannot co_await inside a catch block. The notes
  // keep the ids they were queued with.
  for (const Queued &queued : batch) {
    try {
      auto writing = _store.createImportedNotes({queued.note});
      co_await std::move(writing);
      stored(queued, result);
    } catch (const std::exception &error) {
      forgetNote(queued);
      // Names the title from the source, not a numbered one, so the user can find the note in the
      // export.
      result.problems.append({humanizeError(error), d::quoted("Notitie ", queued.sourceTitle, " overslaan")});
    }
  }
}

QCoro::Task<ImportResult> EnexImportService::importPlanned(QList<PlannedNote> planned, AskDuplicate askDuplicate,
                                                           ImportProgress onProgress, bool withTags,
                                                           std::function<bool()> stopRequested) {
  const int total = int(planned.size());
  auto notes = std::make_shared<QList<PlannedNote>>(std::move(planned));
  // List and position are shared because a std::function may be copied: every copy then goes on
  // from the same place instead of starting over.
  auto at = std::make_shared<int>(0);
  PlannedSource next = [notes, at]() -> std::optional<PlannedNote> {
    if (*at >= notes->size()) return std::nullopt;
    // Handed over, not copied: the list lets go of each note as the run takes it.
    return std::move((*notes)[(*at)++]);
  };
  auto importing = importPlanned(std::move(next), total, std::move(askDuplicate), std::move(onProgress), withTags,
                                 std::move(stopRequested));
  co_return co_await std::move(importing);
}

// Waits for the file's own upload and keeps a failure in the file instead of throwing it. A file
// without an upload returns at once with path and failure both empty, which finishFront relies on
// to see that it leaned on another upload.
QCoro::Task<> EnexImportService::settle(Incoming &file) {
  if (!file.upload) co_return;
  try {
    file.path = co_await std::move(*file.upload);
    _uploaded.insert(file.record.hash, *file.path);
  } catch (...) {
    file.failure = std::current_exception();
  }
  // An empty upload marks the file as settled, so the task is not awaited twice and _inFlight goes
  // down once for each upload started. The hash leaves _uploading after a failure too, which lets
  // a later note start a new upload for it.
  file.upload.reset();
  _uploading.remove(file.record.hash);
  --_inFlight;
}

// Settles one upload, in the order of notes and then files, even if a later one has already
// answered.
QCoro::Task<bool> EnexImportService::settleOldestUpload() {
  for (Waiting &waiting : _waiting)
    for (Incoming &file : waiting.files)
      if (file.upload) {
        auto settling = settle(file);
        co_await std::move(settling);
        co_return true;
      }
  co_return false;
}

QCoro::Task<> EnexImportService::startUploads(Waiting waiting, QList<ImportedAttachment> attachments) {
  // In line first, so that waiting for room below can settle this note's own earlier uploads.
  // A deque keeps references to its elements when it grows at the back.
  _waiting.push_back(std::move(waiting));
  // settleOldestUpload changes files in place and takes no note out of the line, so this reference
  // outlasts the waits below.
  Waiting &self = _waiting.back();
  for (ImportedAttachment &attachment : attachments) {
    Incoming file;
    // The size has to be read before the bytes are moved into the upload.
    file.record = {attachment.fileName, attachment.hash, attachment.mime, attachment.bytes.size()};
    // The path is already known, so the bytes are not kept.
    if (_uploaded.contains(attachment.hash)) {
      self.files.push_back(std::move(file));
      continue;
    }
    // Also catches the same file twice within one note, since its hash is entered below as soon as
    // the first upload starts.
    if (_uploading.contains(attachment.hash)) {
      file.bytes = std::move(attachment.bytes);
      self.files.push_back(std::move(file));
      continue;
    }
    // With room for 8 and 8 on their way, one is settled and the new one becomes the eighth. The
    // break ends the loop when there is nothing left to wait for.
    while (_inFlight >= _uploadsAtOnce) {
      auto room = settleOldestUpload();
      if (!co_await std::move(room)) break;
    }
    // The bytes go with the upload, so a file whose own upload fails is not tried again for this
    // note.
    file.upload = _store.uploadAttachmentBytes(std::move(attachment.bytes), attachment.fileName, attachment.hash,
                                               attachment.mime);
    _uploading.insert(attachment.hash);
    ++_inFlight;
    self.files.push_back(std::move(file));
  }
}

// A note without uploads of its own is ready at once, and so is one whose uploads were settled
// earlier to make room.
bool EnexImportService::frontIsReady() const {
  if (_waiting.empty()) return false;
  for (const Incoming &file : _waiting.front().files)
    if (file.upload && !file.upload->isReady()) return false;
  return true;
}

QCoro::Task<> EnexImportService::finishFront(ImportResult &result, const ImportProgress &onProgress, int total) {
  namespace d = detail_enex_import_service;
  Waiting waiting = std::move(_waiting.front());
  _waiting.pop_front();
  QHash<QString, PendingRecord> byHash;
  QList<PendingRecord> kept;  // in the note's order, for the records
  for (Incoming &file : waiting.files) {
    auto settling = settle(file);
    co_await std::move(settling);
    // Notes leave in order, so an upload this file leaned on has been settled by now: its hash is
    // in _uploaded or it failed.
    if (!file.path && !file.failure && !_uploaded.contains(file.record.hash)) {
      // The same bytes went up for an earlier note and failed there: this note tries again.
      try {
        auto uploading = _store.uploadAttachmentBytes(std::move(file.bytes), file.record.fileName, file.record.hash,
                                                      file.record.mime);
        _uploaded.insert(file.record.hash, co_await std::move(uploading));
      } catch (...) {
        file.failure = std::current_exception();
      }
    }
    if (file.failure) {
      result.problems.append(
          {humanizeError(file.failure), d::quoted("Bijlage ", file.record.fileName, " overslaan")});
      // Only the file is lost: it stays out of byHash and kept, and the note goes on without it.
      continue;
    }
    byHash.insert(file.record.hash, file.record);
    kept.append(file.record);
  }
  std::exception_ptr failure;
  try {
    waiting.queued.note.content =
        Json{{"document", {{"type", "page"}, {"children", transform(waiting.children, byHash)}}}};
    waiting.queued.attachments = std::move(kept);
    _batch.append(std::move(waiting.queued));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // The note was registered when it was read; left in place, it would make later copies
    // duplicates of a note that does not exist.
    forgetNote(waiting.queued);
    result.problems.append({humanizeError(failure), d::quoted("Notitie ", waiting.queued.sourceTitle, " overslaan")});
  } else if (_batch.size() >= batchSize) {
    auto writing = writeBatch(result);
    co_await std::move(writing);
  }
  // Reports the note as done once it is queued or given up, which can be before its batch is
  // written. Index 4 reports 5.
  onProgress(waiting.index + 1, total);
}

// Empties the line but can leave a part-filled _batch behind; a caller that needs the notes stored
// calls writeBatch afterwards.
QCoro::Task<> EnexImportService::finishAll(ImportResult &result, const ImportProgress &onProgress, int total) {
  while (!_waiting.empty()) {
    auto finishing = finishFront(result, onProgress, total);
    co_await std::move(finishing);
  }
}

QCoro::Task<ImportResult> EnexImportService::importPlanned(PlannedSource next, int total, AskDuplicate askDuplicate,
                                                           ImportProgress onProgress, bool withTags,
                                                           std::function<bool()> stopRequested) {
  namespace d = detail_enex_import_service;
  ImportResult result;
  auto loading = loadExisting();
  co_await std::move(loading);
  // Calling an empty std::function throws, so a missing callback is replaced once here instead of
  // being tested at each call.
  if (!onProgress) onProgress = [](int, int) {};
  std::exception_ptr readFailure;
  for (int i = 0;; ++i) {
    // Asked before next(), so that stopping does not take a note from the source and then drop it.
    if (stopRequested && stopRequested()) {
      result.cancelled = true;
      break;
    }
    std::optional<PlannedNote> taken;
    try {
      taken = next();
    } catch (...) {
      // A source that throws ends the reading, but the notes taken before it are still finished
      // and stored after the loop.
      readFailure = std::current_exception();
      break;
    }
    if (!taken) break;
    PlannedNote &item = *taken;
    ImportedNote &note = item.note;
    std::exception_ptr failure;
    try {
      Json children = Json::array();
      // A note without a usable document goes on with no children and an empty text, so its key
      // rests on the title alone.
      if (note.content.is_object()) {
        auto document = note.content.find("document");
        if (document != note.content.end() && document->is_object()) {
          auto list = document->find("children");
          if (list != document->end() && list->is_array())
            for (const Json &child : *list)
              if (child.is_object()) children.push_back(child);
        }
      }
      const QString text = importPlainText(children);
      QString title = note.title;
      const QString key = importSignatureKey(title, text);
      if (_signatures.contains(key)) {
        // Whatever the answer, what came before it is stored first: a move then finds the note
        // it moves, and a cancel keeps it.
        auto finishing = finishAll(result, onProgress, total);
        co_await std::move(finishing);
        auto writing = writeBatch(result);
        co_await std::move(writing);
      }
      // Looked up afresh because the writes above may have failed for the known note and forgotten
      // it; this one is then no duplicate and is imported.
      if (auto existing = _signatures.constFind(key); existing != _signatures.cend()) {
        // A copy, because the hash can change while the answer is awaited and when the note is
        // registered again below.
        const NoteSignature found = *existing;
        auto deciding = decide(found, item, askDuplicate);
        const DupChoice choice = co_await std::move(deciding);
        // Leaves the loop with this note neither stored nor counted as skipped; the steps after
        // the loop still run.
        if (choice == DupChoice::cancel) {
          result.cancelled = true;
          break;
        }
        if (choice == DupChoice::skip || choice == DupChoice::skipAllRemaining) {
          ++result.skipped;
          onProgress(i + 1, total);
          continue;
        }
        if (choice == DupChoice::move || choice == DupChoice::moveAllRemaining) {
          auto moving = _store.moveNote(found.id, item.folderId);
          co_await std::move(moving);
          NoteSignature moved = found;
          moved.folderId = item.folderId;
          // The moved note now holds its title in the target folder: a later numbered copy there
          // must not take the same title.
          registerNote(key, moved);
          ++result.moved;
          onProgress(i + 1, total);
          continue;
        }
        // Numbering looks at the target folder only: a duplicate found in another folder keeps its
        // title when that title is free here. A plain add keeps the title in any case.
        if (choice == DupChoice::addNumbered || choice == DupChoice::addNumberedAllRemaining)
          title = numberedTitle(title, item.folderId);
      }
      Waiting waiting;
      waiting.index = i;
      Queued &queued = waiting.queued;
      // The id is chosen here, before anything is stored, because the signature, forgetNote and
      // the attachment records all refer to the note by it.
      queued.note.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
      queued.note.folderId = item.folderId;
      queued.note.title = title;
      queued.note.searchText = text;
      if (withTags) queued.note.tags = note.tags;
      queued.note.created = note.created;
      queued.note.updated = note.updated;
      // Worked out again because the title may have been numbered: "Plan (2)" gets a key of its
      // own and the entry for "Plan" stays.
      queued.key = importSignatureKey(title, text);
      queued.sourceTitle = note.title;
      waiting.children = std::move(children);
      // Known at once, so that a copy later in the same batch is found as a duplicate.
      registerNote(queued.key, NoteSignature{queued.note.id, title, text, item.folderId});
      auto starting = startUploads(std::move(waiting), std::move(note.attachments));
      co_await std::move(starting);
      // Notes leave as their uploads answer; a note held up by a slow file holds up at most a
      // batch of notes behind it.
      while (frontIsReady() || _waiting.size() > size_t(batchSize)) {
        auto finishing = finishFront(result, onProgress, total);
        co_await std::move(finishing);
      }
      continue;
    } catch (...) {
      failure = std::current_exception();
    }
    // Earlier notes are finished first, so this note's problem and progress follow theirs. It
    // waits here because co_await is not allowed inside the handler.
    auto finishing = finishAll(result, onProgress, total);
    co_await std::move(finishing);
    result.problems.append({humanizeError(failure), d::quoted("Notitie ", note.title, " overslaan")});
    onProgress(i + 1, total);
  }
  // Runs after a cancel or a reading failure as well. The line is emptied before the last batch is
  // written, since that is what fills the batch.
  auto finishing = finishAll(result, onProgress, total);
  co_await std::move(finishing);
  // No note was handed out, so there is no title to name.
  if (readFailure) result.problems.append({humanizeError(readFailure), QString()});
  auto writing = writeBatch(result);
  co_await std::move(writing);
  if (!_pending.isEmpty()) {
    // The notes must exist on the server before the attachment rows that point at them.
    auto flushing = _store.flushSyncNow();
    co_await std::move(flushing);
  }
  std::vector<NewAttachmentRecord> records;
  for (const Pending &pending : _pending)
    for (const PendingRecord &attachment : pending.attachments)
      records.push_back({attachment.fileName, attachment.hash, attachment.mime, pending.noteId, attachment.size,
                         _uploaded.value(attachment.hash)});
  if (!records.empty()) {
    std::vector<std::exception_ptr> answers;
    try {
      auto writing = _store.addAttachmentRecords(records);
      answers = co_await std::move(writing);
    } catch (...) {
      // When the call fails as a whole, its error stands for every record, so the loop below needs
      // no separate case.
      answers.assign(records.size(), std::current_exception());
    }
    for (size_t i = 0; i < records.size(); ++i) {
      // Answers are matched to records by position, and an empty one means the record was written.
      if (!answers.at(i)) {
        ++result.attachments;
        continue;
      }
      result.problems.append({humanizeError(answers[i]), d::quoted("Bijlage-record ", records[i].fileName, "")});
    }
  }
  co_return result;
}
