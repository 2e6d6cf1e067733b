/*
 * Runs the export dialogs and turns a note, a folder subtree or all notes into a file handed to
 * the host. The chooser picks a scope, then either a single note goes out in one format, or a
 * subtree goes out as a readable zip or an archive made by the host. Dialogs, storage reads and
 * saving go through the host, while the exporter renders the text. For a readable subtree zip the
 * order matters: pending saves are flushed, notes are listed, contents are loaded, the zip is
 * built, and only then is it shared. The folder helpers walk parent ids and remember visited
 * folders, so a parent cycle cannot hang them.
 */
#include "app/convert/export_commands.h"

#include "app/convert/export_service.h"
#include "app/convert/md_note_codec.h"
#include "app/convert/md_note_content.h"
#include "app/data/humanize_error.h"
#include "app/data/local/note_content.h"
#include "app/data/safe_file_name.h"
#include "app/l10n/app_localizations.h"

namespace detail_export_commands {

// Whether `folder` is `ancestor` or lies below it; a parent cycle ends the walk.
bool isSameOrBelow(const QHash<QString, Folder> &index, const QString &folder, const QString &ancestor) {
  QString current = folder;
  QSet<QString> seen;
  while (!seen.contains(current)) {
    // Compared before the index lookup, so a folder matches itself even when it is absent from the
    // index.
    if (current == ancestor) return true;
    seen.insert(current);
    auto it = index.constFind(current);
    if (it == index.constEnd() || !it->parentId) return false;
    current = *it->parentId;
  }
  return false;
}

// If two folders share an id, the later one in the list replaces the earlier.
QHash<QString, Folder> indexFolders(const QList<Folder> &folders) {
  QHash<QString, Folder> index;
  for (const Folder &folder : folders) index.insert(folder.id, folder);
  return index;
}

}  // namespace detail_export_commands

void ExportProgress::set(bool building, int done, int total) {
  // Unchanged values emit nothing, so repeated reports of the same step do not wake listeners.
  if (building == _building && done == _done && total == _total) return;
  _building = building;
  _done = done;
  _total = total;
  Q_EMIT changed();
}

QSet<QString> initialExportParts(const QStringList &stored) {
  QSet<QString> parts(stored.begin(), stored.end());
  // "mlw" is a separate export kind here, not a part of the readable zip. A stored list holding
  // only "mlw" therefore ends up empty and falls back to Markdown with attachments.
  parts.remove(QStringLiteral("mlw"));
  if (parts.isEmpty()) parts = {QStringLiteral("md"), QStringLiteral("attachments")};
  return parts;
}

// Keeps the order of the given list. Without a chosen folder the result starts with an empty
// entry, standing for notes in no folder; with one, that entry is left out and the chosen folder
// itself is included.
QList<std::optional<QString>> exportFolderOrder(const QList<Folder> &folders, const std::optional<QString> &chosen) {
  QList<std::optional<QString>> out;
  if (!chosen) {
    out.append(std::nullopt);
    for (const Folder &folder : folders) out.append(folder.id);
    return out;
  }
  const QHash<QString, Folder> index = detail_export_commands::indexFolders(folders);
  for (const Folder &folder : folders)
    if (detail_export_commands::isSameOrBelow(index, folder.id, *chosen)) out.append(folder.id);
  return out;
}

// Folder names from the top down to the note's folder, relative to the chosen one, whose own name
// is left out. For Work > Trips > Rome with Work chosen, a note in Rome gives [Trips, Rome] and a
// note directly in Work gives an empty path. With nothing chosen the walk goes up to the topmost
// folder.
QStringList exportFolderPath(const QHash<QString, Folder> &index, const std::optional<QString> &noteFolder,
                             const std::optional<QString> &chosen) {
  QStringList path;
  std::optional<QString> current = noteFolder;
  QSet<QString> seen;
  while (current && current != chosen && !seen.contains(*current)) {
    auto it = index.constFind(*current);
    // An unknown parent ends the walk and keeps the names gathered so far.
    if (it == index.constEnd()) break;
    seen.insert(*current);
    path.prepend(it->name);
    current = it->parentId;
  }
  return path;
}

ExportCommands::ExportCommands(ExportCommandHost &host, ExportService &exporter, const AppLocalizations &texts)
    : _host(host), _exporter(exporter), _texts(texts) {}

QCoro::Task<> ExportCommands::showExportChooser(std::optional<OpenNoteForExport> open, QList<Folder> folders) {
  QList<ExportChoice> scopes;
  scopes << ExportChoice{QStringLiteral("note"), QStringLiteral("description"), _texts.exportScopeNote()}
         << ExportChoice{QStringLiteral("folder"), QStringLiteral("folder"), _texts.exportScopeFolder()}
         << ExportChoice{QStringLiteral("all"), QStringLiteral("inventory_2"), _texts.exportScopeAll()};
  const std::optional<QString> scope = co_await _host.chooseOption(_texts.exportMenu(), scopes);
  if (!scope) co_return;
  if (*scope == QLatin1String("note")) {
    if (!open) {
      _host.showMessage(_texts.noNoteOpen());
      co_return;
    }
    QList<ExportChoice> formats;
    formats << ExportChoice{QStringLiteral("md"), QStringLiteral("article"), _texts.exportMarkdown()}
            << ExportChoice{QStringLiteral("html"), QStringLiteral("code"), _texts.exportHtml()}
            << ExportChoice{QStringLiteral("pdf"), QStringLiteral("picture_as_pdf"), _texts.exportPdf()}
            << ExportChoice{QStringLiteral("mlw"), QStringLiteral("archive"), _texts.exportMlw()};
    const std::optional<QString> format = co_await _host.chooseOption(_texts.exportMenu(), formats);
    if (format) co_await exportNote(*format, open);
    co_return;
  }
  if (*scope == QLatin1String("folder")) {
    // Two levels of optional: the outer one is empty when the choice was cancelled, the inner one
    // when no particular folder was picked, which exports everything under the "all" name.
    const std::optional<std::optional<QString>> chosen = co_await _host.chooseFolder();
    if (!chosen) co_return;
    QString name = _texts.exportScopeAll();
    if (*chosen) {
      for (const Folder &folder : folders)
        if (folder.id == **chosen) name = folder.name;
    }
    co_await exportSubtreeZip(*chosen, name, folders);
    co_return;
  }
  co_await exportSubtreeZip(std::nullopt, _texts.exportScopeAll(), folders);
}

// Returns the host's result, or false when no note is given or an exception was reported as a
// message. A format other than "mlw", "pdf", "print" or "md" is written as HTML.
QCoro::Task<bool> ExportCommands::exportNote(QString format, std::optional<OpenNoteForExport> open) {
  if (!open) co_return false;
  try {
    const Json content = documentJsonOf(open->content);
    const QString baseName = safeFileName(open->note.title);
    const bool withAttachments = noteAttachmentStats(content).count > 0;
    if (format == QLatin1String("mlw")) {
      // The archive is scoped by folder and note id; the converted content is not passed on.
      QList<std::optional<QString>> folderScope;
      folderScope.append(open->note.folderId);
      QStringList noteScope;
      noteScope.append(open->note.id);
      co_return co_await _host.exportNoteArchive(open->note.title, folderScope, noteScope);
    }
    if (format == QLatin1String("pdf")) co_return co_await _host.exportPdf(open->note.title, content, baseName);
    if (format == QLatin1String("print")) co_return co_await _host.printPdf(open->note.title, content, baseName);
    const bool markdown = format == QLatin1String("md");
    // A single text file cannot carry attachments, so a note that has some becomes a zip with the
    // text and an "attachments" part.
    if (withAttachments) {
      QSet<QString> parts;
      parts << (markdown ? QStringLiteral("md") : QStringLiteral("html")) << QStringLiteral("attachments");
      co_return co_await exportSingleReadableZip(open->note.title, content, baseName, parts);
    }
    QString text;
    {
      // Gone before the save dialog.
      const ExportBusyGuard busy(_host.showBusy(_texts.exportPreparing()));
      if (markdown) text = co_await _exporter.toMarkdown(content);
      else text = co_await _exporter.toHtml(content, open->note.title);
    }
    const QString fileName = baseName + (markdown ? QStringLiteral(".md") : QStringLiteral(".html"));
    const QString mime = (markdown ? QStringLiteral("text/markdown") : QStringLiteral("text/html")) +
                         QStringLiteral(";charset=utf-8");
    co_return co_await _host.shareFile(text.toUtf8(), fileName, mime);
  } catch (const std::exception &error) {
    _host.showMessage(_texts.exportFailed(humanizeError(error)));
  }
  co_return false;
}

// The note gets an empty folder path. Exceptions are not caught here but reach the handler in
// exportNote.
QCoro::Task<bool> ExportCommands::exportSingleReadableZip(QString title, Json content, QString baseName,
                                                          QSet<QString> parts) {
  QList<ExportNote> notes;
  notes << ExportNote{{}, title, std::move(content)};
  QByteArray zip;
  {
    // The inner scope ends the busy display before the save step starts.
    const ExportBusyGuard busy(_host.showBusy(_texts.exportPreparing()));
    zip = co_await buildFolderZip(notes, &_exporter, parts);
  }
  co_return co_await _host.shareFile(zip, baseName + QStringLiteral(".zip"), QStringLiteral("application/zip"));
}

QCoro::Task<std::optional<QSet<QString>>> ExportCommands::chooseExportParts() {
  const std::optional<QSet<QString>> chosen = co_await _host.chooseParts(initialExportParts(_host.storedExportParts()));
  // Confirming with nothing ticked counts as a cancel, and the stored choice stays as it was.
  if (!chosen || chosen->isEmpty()) co_return std::nullopt;
  QStringList list;
  // A set has no dependable order, so the stored list is built in this fixed one.
  for (const char *part : {"md", "html", "attachments"})
    if (chosen->contains(QLatin1String(part))) list << QLatin1String(part);
  _host.storeExportParts(list);
  co_return chosen;
}

QCoro::Task<bool> ExportCommands::exportSubtreeZip(std::optional<QString> folderId, QString displayName,
                                                   QList<Folder> folders) {
  QList<ExportChoice> kinds;
  kinds << ExportChoice{QStringLiteral("readable"), QStringLiteral("folder_zip"), _texts.exportReadableZip()}
        << ExportChoice{QStringLiteral("mlw"), QStringLiteral("archive"), _texts.exportMlw()};
  const std::optional<QString> kind = co_await _host.chooseOption(_texts.exportMenu(), kinds);
  if (!kind) co_return false;
  const QHash<QString, Folder> index = detail_export_commands::indexFolders(folders);
  if (*kind == QLatin1String("mlw")) {
    // Left empty, the scope means no folder restriction; otherwise it lists the chosen folder and
    // its descendants.
    std::optional<QList<std::optional<QString>>> scope;
    if (folderId) {
      QList<std::optional<QString>> ids;
      for (const Folder &folder : folders)
        if (detail_export_commands::isSameOrBelow(index, folder.id, *folderId)) ids.append(folder.id);
      scope = ids;
    }
    co_return co_await _host.exportNoteArchive(displayName, scope, std::nullopt);
  }
  const std::optional<QSet<QString>> parts = co_await chooseExportParts();
  if (!parts) co_return false;
  // Declared outside the try block so that it outlives the dialog that points to it, also when the
  // handler has to close that dialog.
  ExportProgress progress;
  bool dialogOpen = false;
  bool saved = false;
  try {
    // Comes before any note is listed or read, so the export sees what the flush wrote.
    co_await _host.flushSave();
    QList<std::pair<NoteMeta, QStringList>> notes;
    for (const std::optional<QString> &folder : exportFolderOrder(folders, folderId)) {
      for (const NoteMeta &note : co_await _host.notesInFolder(folder))
        notes.append({note, exportFolderPath(index, note.folderId, folderId)});
    }
    // Checked before the progress dialog opens, so there is nothing to close on this return.
    if (notes.isEmpty()) {
      _host.showMessage(_texts.noNotes());
      co_return false;
    }
    const int total = int(notes.size());
    progress.set(false, 0, total);
    _host.showProgress(&progress);
    dialogOpen = true;
    QList<ExportNote> exportNotes;
    for (const std::pair<NoteMeta, QStringList> &entry : std::as_const(notes)) {
      const Json content = co_await _host.noteContent(entry.first.id);
      // Notes stored as Markdown are decoded first, so the zip builder receives one content form
      // for all notes.
      exportNotes.append(ExportNote{entry.second, entry.first.title,
                                    isMarkdownContent(content) ? MdNoteCodec::decode(markdownOf(content)) : content});
      progress.set(false, int(exportNotes.size()), total);
    }
    // The second phase counts from zero again: with 5 notes, loading ends at 5 of 5 and building
    // starts at 0 of 5.
    progress.set(true, 0, total);
    ExportProgress *shown = &progress;
    const std::function<void(int, int)> onProgress = [shown](int done, int all) { shown->set(true, done, all); };
    const QByteArray zip = co_await buildFolderZip(exportNotes, &_exporter, *parts, onProgress);
    _host.closeProgress();
    // Cleared at once, so a failure while sharing does not close the dialog a second time.
    dialogOpen = false;
    const QString fileName = safeFileName(displayName) + QStringLiteral(".zip");
    saved = co_await _host.shareFile(zip, fileName, QStringLiteral("application/zip"));
    // The archive took a while and a progress dialog; a cancelled save says nothing.
    if (saved) _host.showMessage(_texts.exportSaved(fileName));
  } catch (const std::exception &error) {
    if (dialogOpen) _host.closeProgress();
    _host.showMessage(_texts.exportFailed(humanizeError(error)));
  }
  co_return saved;
}
