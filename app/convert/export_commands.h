#pragma once
// The export commands of the home shell: the open note as Markdown or HTML (a readable ZIP when it
// has attachments), a folder with its subfolders or all notes as a readable ZIP, with the choice of
// parts and the progress of the archive. The shell supplies its dialogs, repository and settings
// through `ExportCommandHost`; the rules live here and run without a window.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/convert/zip_export.h"
#include "app/data/folder.h"
#include "app/data/note_meta.h"
#include "engine/infra/json.h"

class AppLocalizations;
class ExportService;

// The progress of a readable ZIP export; observers hear only real changes.
class ExportProgress : public QObject {
  Q_OBJECT
 public:
  bool building() const { return _building; }
  int done() const { return _done; }
  int total() const { return _total; }
  void set(bool building, int done, int total);

 Q_SIGNALS:
  void changed();

 private:
  bool _building = false;
  int _done = 0;
  int _total = 1;
};

// One row of a choice dialog.
struct ExportChoice {
  QString value;
  QString icon;
  QString label;
  bool operator==(const ExportChoice &) const = default;
};

// Takes a busy sign away (the answer of `ExportCommandHost::showBusy`) however the work it
// covers ends.
struct ExportBusyGuard {
  std::function<void()> close;
  explicit ExportBusyGuard(std::function<void()> closing) : close(std::move(closing)) {}
  ExportBusyGuard(const ExportBusyGuard &) = delete;
  ExportBusyGuard &operator=(const ExportBusyGuard &) = delete;
  ~ExportBusyGuard() {
    if (close) close();
  }
};

class ExportCommandHost {
 public:
  virtual ~ExportCommandHost() = default;
  // A simple choice dialog; none when dismissed.
  virtual QCoro::Task<std::optional<QString>> chooseOption(QString title, QList<ExportChoice> options) = 0;
  // The folder chooser (root allowed): none when cancelled, an empty inner value for the root.
  virtual QCoro::Task<std::optional<std::optional<QString>>> chooseFolder() = 0;
  // The parts dialog over the given ticked parts; none when cancelled.
  virtual QCoro::Task<std::optional<QSet<QString>>> chooseParts(QSet<QString> initial) = 0;
  // The progress dialog (not dismissible) over the value, and closing it when still open.
  virtual void showProgress(ExportProgress *progress) = 0;
  virtual void closeProgress() = 0;
  // A transient message.
  virtual void showMessage(QString text) = 0;
  // Saves the open note's pending edits.
  virtual QCoro::Task<> flushSave() = 0;
  // The notes of a folder (none: the root) by title, without templates and deleted notes.
  virtual QCoro::Task<QList<NoteMeta>> notesInFolder(std::optional<QString> folderId) = 0;
  virtual QCoro::Task<Json> noteContent(QString noteId) = 0;
  virtual QStringList storedExportParts() const = 0;
  virtual void storeExportParts(QStringList parts) = 0;
  // Hands a finished file to the user; true only when it was saved.
  virtual QCoro::Task<bool> shareFile(QByteArray bytes, QString fileName, QString mime) = 0;
  // The formats this command set leaves to others: the note archive and the PDF.
  virtual QCoro::Task<bool> exportNoteArchive(QString baseName, std::optional<QList<std::optional<QString>>> folderScope,
                                              std::optional<QStringList> noteScope) = 0;
  virtual QCoro::Task<bool> exportPdf(QString title, Json content, QString baseName) = 0;
  // The note on paper through the print dialog, under the job name; true when printed.
  virtual QCoro::Task<bool> printPdf(QString title, Json content, QString jobName) = 0;
  // A busy sign with `text` while a file is made (diagrams wait for the renderer); the answer
  // takes it away.
  virtual std::function<void()> showBusy(QString text) {
    (void)text;
    return {};
  }
};

// The open note as the shell holds it: its record and its current content, unsaved edits included.
struct OpenNoteForExport {
  NoteMeta note;
  Json content;
};

class ExportCommands {
 public:
  ExportCommands(ExportCommandHost &host, ExportService &exporter, const AppLocalizations &texts);

  // The account menu's "Export": scope, then format.
  QCoro::Task<> showExportChooser(std::optional<OpenNoteForExport> open, QList<Folder> folders);
  // "md", "html", "pdf" or "mlw"; true when a file was saved. "print" prints it.
  QCoro::Task<bool> exportNote(QString format, std::optional<OpenNoteForExport> open);
  QCoro::Task<bool> exportSingleReadableZip(QString title, Json content, QString baseName, QSet<QString> parts);
  // A folder with its subfolders (none: all notes), as a readable ZIP or a note archive.
  QCoro::Task<bool> exportSubtreeZip(std::optional<QString> folderId, QString displayName, QList<Folder> folders);
  QCoro::Task<std::optional<QSet<QString>>> chooseExportParts();

 private:
  ExportCommandHost &_host;
  ExportService &_exporter;
  const AppLocalizations &_texts;
};

// The parts the parts dialog starts with: the stored ones without "mlw", else Markdown and
// attachments.
QSet<QString> initialExportParts(const QStringList &stored);
// The folders whose notes an export takes, in order: for all notes the root (none) and every
// folder; for a folder, it and every folder below it.
QList<std::optional<QString>> exportFolderOrder(const QList<Folder> &folders, const std::optional<QString> &chosen);
// A note's folder names from below the chosen folder (or from the top) down to its own folder.
QStringList exportFolderPath(const QHash<QString, Folder> &index, const std::optional<QString> &noteFolder,
                             const std::optional<QString> &chosen);
