/*
 * Drives note imports from the user's choice to the stored result, as coroutines that suspend on
 * dialogs, the file picker and the store. Document files are read into finished notes at once,
 * while ENEX files are first listed, shown in a picker, and read again as the import proceeds.
 * Both routes ask for a target folder and meet in runPlannedFrom, which pulls notes one at a time
 * and reports the outcome. The last target folder and the listed ENEX files are kept between
 * steps. Because the window can close during a suspension, liveness is asked again before the host
 * or the dialogs are used.
 */
#include "app/import/import_commands.h"

#include <QBuffer>
#include <QFile>
#include <QLoggingCategory>
#include <algorithm>

#include "app/data/humanize_error.h"
#include "app/data/folder.h"
#include "app/data/note_meta.h"
#include "app/import/doc_file_import.h"
#include "app/import/enex_reader.h"
#include "app/import/enex_import_service.h"
#include "app/import/enex_listing.h"
#include "app/import/enex_planned_source.h"
#include "app/import/import_dialogs.h"
#include "app/import/import_problem_texts.h"
#include "app/import/import_store.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/lookup_app_localizations.h"
#include "app/platform/file_picker.h"
#include "app/settings/app_settings.h"
#include "app/widgets/shell_command_host.h"
#include "engine/l10n/locale_id.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

Q_LOGGING_CATEGORY(lcImport, "import")

ImportCommands::ImportCommands(ImportCommandsDeps deps)
    : _deps(deps), _host(deps.host), _window(deps.host ? deps.host->lifetime() : nullptr) {}

// Without a host, _window is null, so testing it first keeps _host from being dereferenced.
bool ImportCommands::windowAlive() const { return _window && _host->alive(); }

void ImportCommands::showFailure(const QString &detail) { _host->snack(_host->texts().importFailed(detail)); }

QCoro::Task<> ImportCommands::showImportChooser() {
  // Taken before the first suspension, then called again after an await, since the answer can
  // change while a dialog is open.
  const Standing alive = standing();
  if (!alive()) co_return;
  const AppLocalizations &t = _host->texts();
  QList<ImportChoice> options{{QStringLiteral("mlw"), QStringLiteral("description"), t.exportMlw()},
                             {QStringLiteral("backup"), QStringLiteral("lock"), t.backupFormatOption()},
                             {QStringLiteral("enex"), QStringLiteral("upload_file"), t.importEnexFmt()},
                             {QStringLiteral("doc"), QStringLiteral("article"), t.importDocFmt()}};
  auto choosing = _deps.dialogs->chooseOption(t.importMenu(), std::move(options));
  const std::optional<QString> chosen = co_await std::move(choosing);
  if (!chosen || !alive()) co_return;
  if (*chosen == QLatin1String("doc")) {
    auto importing = importDocFiles();
    co_await std::move(importing);
  } else if (*chosen == QLatin1String("mlw") || *chosen == QLatin1String("backup")) {
    // Note archives and backups go through the restore command.
    _host->openRestore();
  } else if (*chosen == QLatin1String("enex")) {
    auto importing = importEnex();
    co_await std::move(importing);
  }
}

// Failures are shown here, so callers treat an empty result simply as a reason to stop. With
// `unread` the picker is asked for files whose content it has not loaded; pickedFileOpener copes
// with both kinds.
QCoro::Task<std::optional<QList<PickedFile>>> ImportCommands::pickImportFiles(QStringList extensions, bool unread) {
  const Standing alive = standing();
  std::optional<QList<PickedFile>> picked;
  try {
    auto picking = unread ? _deps.picker->pickFilesUnread(_deps.window, true, std::move(extensions))
                          : _deps.picker->pickFiles(_deps.window, true, std::move(extensions));
    picked = co_await std::move(picking);
  } catch (const std::exception &error) {
    if (alive()) showFailure(humanizeError(error));
    co_return std::nullopt;
  }
  if (!alive()) co_return std::nullopt;
  _host->markModifiersStale();
  co_return picked;
}

// Reads the picked files into notes, imports them into one chosen folder and, when exactly one
// note came out, opens it.
QCoro::Task<> ImportCommands::importDocFiles() {
  const Standing alive = standing();
  if (!alive()) co_return;
  auto picking = pickImportFiles({QStringLiteral("txt"), QStringLiteral("md"), QStringLiteral("markdown"),
                                   QStringLiteral("html"), QStringLiteral("htm")});
  const std::optional<QList<PickedFile>> picked = co_await std::move(picking);
  if (!picked || !alive()) co_return;
  const AppLocalizations &t = _host->texts();
  QList<ImportedNote> notes;
  QList<ImportProblem> problems;
  for (const PickedFile &file : *picked) {
    // The try block sits inside the loop so that one unreadable file becomes a named problem and
    // the others are still imported.
    try {
      notes.append(readDocFile(file.name, file.bytes, t.untitled()));
    } catch (const std::exception &error) {
      problems.append({importFailureReason(error, t), file.name});
    }
  }
  // Nothing was readable. The first reason goes into the snack, and the list follows only when it
  // adds something: one failed file gives the snack alone, three give the snack and a list of
  // three.
  if (notes.isEmpty()) {
    if (problems.isEmpty()) co_return;
    showFailure(problems.first().reason);
    if (problems.size() > 1) _deps.dialogs->showProblems(problems);
    co_return;
  }
  // Must be read before `notes` is moved away. It counts notes, not picked files: with two files
  // of which one failed, the remaining note still opens.
  const bool single = notes.size() == 1;
  auto running = runImport(std::move(notes), std::move(problems));
  const std::optional<ImportOutcome> outcome = co_await std::move(running);
  if (!outcome || !alive() || !single || !outcome->result.firstNoteId) co_return;
  // One file: the new note opens at once.
  if (_deps.settings) _deps.settings->setNotesColumnVisible(true);
  // The loop below searches the host's loaded notes, so the folder's notes have to be loaded
  // before it starts.
  auto loading = _host->loadNotes(outcome->folderId);
  co_await std::move(loading);
  if (!alive()) co_return;
  for (const NoteMeta &note : _host->notes()) {
    if (note.id != *outcome->result.firstNoteId) continue;
    auto selecting = _host->selectNote(note);
    co_await std::move(selecting);
    // Leaving right after the await also means the iterator is not used again once the coroutine
    // has been suspended.
    break;
  }
}

// Asks for one folder and plans all the notes into it. An empty result means that no folder was
// chosen, the window closed or the run failed.
QCoro::Task<std::optional<ImportOutcome>> ImportCommands::runImport(QList<ImportedNote> notes,
                                                                    QList<ImportProblem> problems) {
  const Standing alive = standing();
  auto choosing = chooseImportFolder(int(notes.size()));
  const std::optional<std::optional<QString>> target = co_await std::move(choosing);
  if (!target || !alive()) co_return std::nullopt;
  // Remembered before the run, so the next import offers this folder even if this one fails or is
  // cancelled.
  _lastImportFolderId = *target;
  QList<PlannedNote> planned;
  planned.reserve(notes.size());
  for (ImportedNote &note : notes) planned.append({*target, std::move(note)});
  auto running = runPlanned(std::move(planned), std::move(problems), *target);
  co_return co_await std::move(running);
}

QCoro::Task<std::optional<ImportOutcome>> ImportCommands::runPlanned(QList<PlannedNote> planned,
                                                                     QList<ImportProblem> problems,
                                                                     std::optional<QString> folderToShow,
                                                                     bool withTags) {
  const Standing alive = standing();
  // Counted before the list is moved into the shared holder on the next line.
  const int total = int(planned.size());
  // Held through a shared pointer so that copies of the source draw from one list; with a list in
  // each copy, a note could be handed out twice.
  auto notes = std::make_shared<QList<PlannedNote>>(std::move(planned));
  PlannedSource next = [notes]() -> std::optional<PlannedNote> {
    if (notes->isEmpty()) return std::nullopt;
    return notes->takeFirst();
  };
  auto running = runPlannedFrom(std::move(next), total, std::move(problems), {}, std::move(folderToShow), withTags);
  co_return co_await std::move(running);
}

namespace detail_import_commands {

// A duplicate question, asked only while the window's dialogs stand; a cancel once they are gone.
QCoro::Task<DupChoice> askWhileOpen(ImportDialogs *dialogs, std::function<bool()> open, DuplicateNote question) {
  // Checked on both sides of the question: before it, so that `dialogs` is not used after the
  // window is gone, and after it, so that an answer arriving too late counts as a cancel.
  if (!open()) co_return DupChoice::cancel;
  auto asking = dialogs->askDuplicate(std::move(question));
  const DupChoice choice = co_await std::move(asking);
  co_return open() ? choice : DupChoice::cancel;
}

}  // namespace detail_import_commands

// Runs the import and then reports it in a fixed order: progress closed, folder selected, sidebar
// refreshed, summary, problems. `alive.commands()` guards the use of the dialogs during the run,
// and the fuller `alive()` guards the host.
QCoro::Task<std::optional<ImportOutcome>> ImportCommands::runPlannedFrom(
    PlannedSource next, int total, QList<ImportProblem> problems, std::shared_ptr<QList<ImportProblem>> readProblems,
    std::optional<QString> folderToShow, bool withTags) {
  const Standing alive = standing();
  if (!alive()) co_return std::nullopt;
  ImportDialogs *dialogs = _deps.dialogs;
  dialogs->showProgress(0, total);
  // The run keeps its store: a batch on its way when the window closes still lands in it.
  const std::shared_ptr<ImportStore> store = _deps.store;
  // The service is built on a reference to the store. `store` is declared first and so destroyed
  // last, which keeps that reference valid for the service's whole life.
  EnexImportService service(*store);
  ImportResult result;
  // Once the window has closed, the run stops before its next note and asks nothing more.
  const auto askDuplicate = [dialogs, alive](DuplicateNote question) {
    // The coroutine is a free function taking its arguments by value, so they live in its own
    // frame. The captures of a coroutine lambda would stay in the closure and could be gone when
    // it resumes.
    return detail_import_commands::askWhileOpen(dialogs, [alive] { return alive.commands(); }, std::move(question));
  };
  try {
    auto importing = service.importPlanned(
        std::move(next), total, askDuplicate,
        [dialogs, alive](int done, int total) {
          if (alive.commands()) dialogs->showProgress(done, total);
        },
        withTags, [dialogs, alive] { return !alive.commands() || dialogs->progressCancelled(); });
    // Progress and stop callbacks test `alive.commands()` before they touch `dialogs`; the stop
    // test relies on `||` skipping progressCancelled() once the commands are gone.
    result = co_await std::move(importing);
  } catch (const std::exception &error) {
    if (alive.commands()) dialogs->closeProgress();
    if (alive()) showFailure(humanizeError(error));
    co_return std::nullopt;
  }
  // A result marked as cancelled takes this path too, so what was imported before the stop is
  // still shown and counted.
  if (alive.commands()) dialogs->closeProgress();
  if (!alive()) co_return std::nullopt;
  if (folderToShow) _host->setFolderExpanded(*folderToShow, true);
  auto selecting = _host->selectFolder(folderToShow);
  co_await std::move(selecting);
  if (!alive()) co_return std::nullopt;
  auto refreshing = _host->refreshSidebar();
  co_await std::move(refreshing);
  if (!alive()) co_return std::nullopt;
  _host->snack(summary(result));
  // Read only now because the source may add to this list while the run pulls notes from it. The
  // final order is the caller's problems, then reading problems, then import problems.
  if (readProblems) problems.append(*readProblems);
  problems.append(result.problems);
  if (!problems.isEmpty()) dialogs->showProblems(problems);
  // `result` is moved last, after the summary and the problem list have been taken from it.
  co_return ImportOutcome{folderToShow, std::move(result)};
}

// The outer optional is empty when no choice was made; an empty inner one is a valid answer that
// names no folder. Callers must test the two separately.
QCoro::Task<std::optional<std::optional<QString>>> ImportCommands::chooseImportFolder(int count) {
  const Standing alive = standing();
  if (!alive()) co_return std::nullopt;
  const QList<Folder> &folders = _host->folders();
  // The last import folder wins over the selected one. If it no longer exists, nothing is
  // preselected: with last folder A deleted and B selected, the result is none, not B.
  std::optional<QString> preselected = _lastImportFolderId ? _lastImportFolderId : _host->selectedFolderId();
  const bool known = preselected && std::any_of(folders.begin(), folders.end(),
                                                [&](const Folder &f) { return f.id == *preselected; });
  if (!known) preselected.reset();
  ImportTargetQuestion question;
  question.count = count;
  question.folders = orderedFolderTree(folders);
  question.preselected = preselected;
  QPointer<QObject> window = _window;
  ShellCommandHost *host = _host;
  ImportDialogs *dialogs = _deps.dialogs;
  // Captures a guarded window pointer instead of `this` and tests it after awaits that lead to
  // further use of the host. Being a coroutine lambda, it reads its captures from the function
  // object, which therefore has to outlive the call.
  question.newFolder = [window, host, dialogs](std::optional<QString> parentId) -> QCoro::Task<std::optional<Folder>> {
    if (!window) co_return std::nullopt;
    const AppLocalizations &t = host->texts();
    auto asking = dialogs->promptName(t.newFolder(), t.folderName());
    const std::optional<QString> name = co_await std::move(asking);
    // A blank name counts the same as a dismissed prompt, so no folder is created from spaces
    // alone.
    if (!window || !name || name->trimmed().isEmpty()) co_return std::nullopt;
    auto creating = host->createFolder(name->trimmed(), parentId);
    const std::optional<Folder> made = co_await std::move(creating);
    if (!window || !made) co_return std::nullopt;
    auto refreshing = host->refreshSidebar();
    co_await std::move(refreshing);
    co_return made;
  };
  auto choosing = dialogs->chooseTarget(std::move(question));
  co_return co_await std::move(choosing);
}

// Zero counts are left out: 3 imported and 2 skipped with none moved gives the main sentence
// followed by the skipped one.
QString ImportCommands::summary(const ImportResult &result) const {
  const AppLocalizations &t = _host->texts();
  QString text = t.importSummary(result.imported, result.attachments);
  if (result.skipped > 0) text += QLatin1Char(' ') + t.importSkipped(result.skipped);
  if (result.moved > 0) text += QLatin1Char(' ') + t.importMoved(result.moved);
  if (result.cancelled) text += QLatin1Char(' ') + t.importCancelled();
  return text;
}

namespace detail_import_commands {

// A picked file read afresh on every call: from its path piece by piece, or from the bytes a
// picker already read.
std::function<std::unique_ptr<QIODevice>()> pickedFileOpener(const PickedFile &file) {
  // Bytes already in memory take precedence over the path. The captured QByteArray shares its
  // data, so openers do not duplicate the content and do not depend on the PickedFile staying
  // around.
  if (file.bytes) {
    const QByteArray bytes = *file.bytes;
    return [bytes]() -> std::unique_ptr<QIODevice> {
      auto buffer = std::make_unique<QBuffer>();
      // QBuffer ignores setData() while it is open, so the data has to be set first.
      buffer->setData(bytes);
      buffer->open(QIODevice::ReadOnly);
      return buffer;
    };
  }
  const QString path = file.path;
  return [path]() -> std::unique_ptr<QIODevice> {
    auto source = std::make_unique<QFile>(path);
    // An empty path or a failed open yields a null device, which is how the opener reports
    // failure.
    if (path.isEmpty() || !source->open(QIODevice::ReadOnly)) return nullptr;
    return source;
  };
}

}  // namespace detail_import_commands

// Lists each picked file, collects what could not be read, then opens the picker, whose callback
// runs the selection. No note is stored until that callback runs.
QCoro::Task<> ImportCommands::importEnex() {
  const Standing alive = standing();
  namespace d = detail_import_commands;
  if (!alive()) co_return;
  // The files are listed on a worker: its read options take a message table of their own, never
  // the window's.
  const std::shared_ptr<const AppLocalizations> texts =
      lookupAppLocalizations(LocaleId(_host->texts().localeName()));
  EnexReadOptions options;
  // The option callbacks own what they need: the label callback shares `texts`, so the message
  // table lives as long as any copy of the options.
  options.formatDueDate = localeDueDateFormatter(texts->localeName());
  options.encryptedLabel = [texts](const std::optional<QString> &hint) -> std::optional<QString> {
    return hint ? texts->enexEncryptedHint(*hint) : texts->enexEncrypted();
  };
  auto picking = pickImportFiles({QStringLiteral("enex")}, true);
  const std::optional<QList<PickedFile>> picked = co_await std::move(picking);
  if (!picked || !alive()) co_return;
  // Lets the progress callback and the code after an await notice that this object is gone without
  // reading any of its members.
  const std::weak_ptr<bool> lifetime = _lifetime;
  ImportDialogs *dialogs = _deps.dialogs;
  QList<EnexFile> files;
  QList<ImportProblem> problems;
  // Shared between the listing dialog's cancel callback and the listing itself; it is atomic
  // because the two run on different threads.
  const EnexListingStop stop = std::make_shared<std::atomic<bool>>(false);
  dialogs->openListing([stop] { stop->store(true); });
  bool cancelled = false;
  for (const PickedFile &file : *picked) {
    try {
      // Read through once for the picker's list; only what it shows of each note is kept.
      const EnexFileSource source{d::pickedFileOpener(file), options};
      dialogs->updateListing(file.name, EnexListingProgress{});
      auto listing = listEnexFile(source, stop, [dialogs, lifetime, name = file.name](EnexListingProgress progress) {
        if (!lifetime.expired()) dialogs->updateListing(name, progress);
      });
      EnexScan scan = co_await std::move(listing);
      if (lifetime.expired() || !alive()) co_return;
      // A note that could not be converted is named, never dropped without a word.
      for (const EnexDroppedNote &dropped : scan.dropped) problems.append(droppedNoteProblem(dropped, *texts));
      // A file whose notes were all dropped is reported twice over: once for each dropped note and
      // once for having no notes.
      if (scan.notes.isEmpty())
        problems.append({_host->texts().importNoNotes(), file.name});
      else
        files.append(EnexFile{file.name, std::move(scan.notes), source});
    } catch (const EnexListingCancelled &) {
      // Only noted here, so that the liveness check below still comes before the listing dialog is
      // closed.
      cancelled = true;
    } catch (const std::exception &error) {
      problems.append({importFailureReason(error, *texts), file.name});
    }
    // Needed again because a listing that ended in an exception skips the check inside the try
    // block.
    if (lifetime.expired() || !alive()) co_return;
    if (cancelled) break;
  }
  dialogs->closeListing();
  // Stopped while listing: nothing opens and nothing is imported.
  if (cancelled) co_return;
  const AppLocalizations &t = _host->texts();
  if (files.isEmpty()) {
    showFailure(problems.isEmpty() ? t.importNoNotes() : problems.first().reason);
    if (problems.size() > 1) dialogs->showProblems(problems);
    co_return;
  }
  // The picker's selection refers to files and notes by index, so this list must keep the order
  // the picker was given until the picker closes.
  _enexFiles = files;
  // What could not be read is listed over the picker once it is open, where it is seen.
  auto showing = dialogs->showEnexPicker(std::move(files), std::move(problems), [this](EnexSelection selection) {
    return runEnexSelection(std::move(selection));
  });
  co_await std::move(showing);
  if (alive()) _enexFiles.clear();
}

// Turns the picker's index references into a reading plan and runs it. True means the run ended
// with an outcome; a cancelled folder choice, an empty plan, a failure or a closed window gives
// false.
QCoro::Task<bool> ImportCommands::runEnexSelection(EnexSelection selection) {
  const Standing alive = standing();
  const int total = selection.total();
  if (total == 0 || !alive()) co_return false;
  auto choosing = chooseImportFolder(total);
  const std::optional<std::optional<QString>> target = co_await std::move(choosing);
  if (!target || !alive()) co_return false;
  _lastImportFolderId = *target;
  // A copy of its own, so the indices stay valid across the awaits below even if the member is
  // cleared.
  const QList<EnexFile> files = _enexFiles;
  // The files are read again as the import goes: loose notes first, then each notebook's notes
  // in file order, each into its folder.
  QList<EnexPlannedFile> plan;
  int planned = 0;
  int lastFile = -1;
  // Appends to the current plan entry while file and folder stay the same and ordinals strictly
  // rise; otherwise it starts a new entry. Ordinals 2, 5, 3 from one file give the entries [2, 5]
  // and [3]. References out of range are skipped and not counted.
  const auto add = [&](const EnexNoteRef &ref, const std::optional<QString> &folderId) {
    if (ref.file < 0 || ref.file >= files.size() || ref.note < 0 || ref.note >= files[ref.file].notes.size()) return;
    const EnexFile &file = files[ref.file];
    const int ordinal = file.notes[ref.note].ordinal;
    if (plan.isEmpty() || lastFile != ref.file || plan.last().folderId != folderId ||
        plan.last().ordinals.last() >= ordinal) {
      plan.append(EnexPlannedFile{file.name, file.source, {}, folderId});
      lastFile = ref.file;
    }
    plan.last().ordinals.append(ordinal);
    ++planned;
  };
  QList<ImportProblem> problems;
  for (const EnexNoteRef &ref : selection.loose) add(ref, *target);
  QList<QString> made;
  for (EnexNotebookSelection &notebook : selection.notebooks) {
    try {
      auto creating = _host->createFolder(notebook.folderName, *target);
      const std::optional<Folder> folder = co_await std::move(creating);
      if (!alive()) co_return false;
      // Without its folder a notebook's notes are left out and the notebook is named as a problem;
      // the remaining notebooks continue.
      if (!folder) {
        problems.append({_host->texts().importFailed(QString()), notebook.folderName});
        continue;
      }
      made.append(folder->id);
      QList<EnexNoteRef> refs = notebook.notes;
      // Sorting keeps the entries few. References (1,0), (0,2), (0,1) would need three; sorted as
      // (0,1), (0,2), (1,0) they need two, given ordinals that rise with the index.
      std::sort(refs.begin(), refs.end(), [](const EnexNoteRef &a, const EnexNoteRef &b) {
        return std::pair(a.file, a.note) < std::pair(b.file, b.note);
      });
      for (const EnexNoteRef &ref : refs) add(ref, folder->id);
    } catch (const std::exception &error) {
      problems.append({humanizeError(error), notebook.folderName});
    }
  }
  if (planned == 0) {
    _deps.dialogs->showProblems(problems);
    co_return false;
  }
  // Shows the new folder when it alone received notes, otherwise the chosen target. `made` counts
  // folders actually created, so one success out of two notebooks also leads to that folder.
  const std::optional<QString> folderToShow =
      selection.loose.isEmpty() && made.size() == 1 ? std::optional<QString>(made.front()) : *target;
  // Expanded here because the run expands only the folder it shows, which may be a child of this
  // one.
  if (*target) _host->setFolderExpanded(**target, true);
  auto readProblems = std::make_shared<QList<ImportProblem>>();
  auto texts = lookupAppLocalizations(LocaleId(_host->texts().localeName()));
  // Passes `planned` rather than `total`, so progress counts the notes that are really in the
  // plan, without skipped references or notebooks whose folder failed.
  auto running = runPlannedFrom(enexPlannedSource(std::move(plan), readProblems, std::move(texts)), planned,
                                std::move(problems),
                                readProblems, folderToShow, selection.withTags);
  const std::optional<ImportOutcome> outcome = co_await std::move(running);
  co_return outcome.has_value();
}
