#pragma once
// The home window's side of the export commands (ExportCommands): its dialogs, its repository, the
// stored parts and the save dialog. The glue (ShellExportHost) asks its questions through
// ShellExportDialogs, so it runs in tests with scripted answers; the window answers with widgets
// (WidgetExportDialogs), each awaited on its `finished` signal without a nested event loop.
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/convert/diagram_picture.h"
#include "app/convert/export_commands.h"
#include "app/data/folder.h"
#include "app/shell/shell_folder_commands.h"

class AppLocalizations;
class AppSettings;
class FileDialogFolder;
class FileHandOff;
class PagePrinter;
struct PdfDocumentLayout;
class QDialog;
class QWidget;
class QTemporaryDir;
class SaveDialogFileHandOff;
class ShellController;
class ShellRepo;

class ShellExportDialogs {
 public:
  virtual ~ShellExportDialogs() = default;
  // None when dismissed.
  virtual QCoro::Task<std::optional<QString>> chooseOption(QString title, QList<ExportChoice> options) = 0;
  // None when cancelled; an empty inner value for the root.
  virtual QCoro::Task<std::optional<std::optional<QString>>> chooseFolder(QList<Folder> folders) = 0;
  virtual QCoro::Task<std::optional<QSet<QString>>> chooseParts(QSet<QString> initial) = 0;
  virtual void showProgress(ExportProgress *progress) = 0;
  virtual void closeProgress() = 0;
  // A busy dialog with `text` while a PDF is made; the answer closes it.
  virtual std::function<void()> showBusy(QString text) = 0;
};

struct ShellExportHostDeps {
  ShellExportDialogs *dialogs = nullptr;
  ShellRepo *repo = nullptr;
  AppSettings *settings = nullptr;
  FileHandOff *handOff = nullptr;
  PagePrinter *printer = nullptr;
  // Where finished files wait for the save dialog.
  QString tempDir;
  std::function<QCoro::Task<>()> flushSave;
  std::function<void(const QString &text)> snack;
  std::function<const AppLocalizations &()> texts;
  // The user's own folders as the window holds them.
  std::function<QList<Folder>()> folders;
  // The diagrams' pictures, as the editor gets them (none: diagrams print as their code).
  DiagramPngRenderer renderDiagram;
};

class ShellExportHost final : public ExportCommandHost {
 public:
  explicit ShellExportHost(ShellExportHostDeps deps);

  QCoro::Task<std::optional<QString>> chooseOption(QString title, QList<ExportChoice> options) override;
  QCoro::Task<std::optional<std::optional<QString>>> chooseFolder() override;
  QCoro::Task<std::optional<QSet<QString>>> chooseParts(QSet<QString> initial) override;
  void showProgress(ExportProgress *progress) override;
  void closeProgress() override;
  void showMessage(QString text) override;
  QCoro::Task<> flushSave() override;
  QCoro::Task<QList<NoteMeta>> notesInFolder(std::optional<QString> folderId) override;
  QCoro::Task<Json> noteContent(QString noteId) override;
  QStringList storedExportParts() const override;
  void storeExportParts(QStringList parts) override;
  QCoro::Task<bool> shareFile(QByteArray bytes, QString fileName, QString mime) override;
  QCoro::Task<bool> exportNoteArchive(QString baseName, std::optional<QList<std::optional<QString>>> folderScope,
                                      std::optional<QStringList> noteScope) override;
  QCoro::Task<bool> exportPdf(QString title, Json content, QString baseName) override;
  QCoro::Task<bool> printPdf(QString title, Json content, QString jobName) override;
  std::function<void()> showBusy(QString text) override;

  // The window's one folder chooser for "A folder…" (none: the dialogs' own chooser).
  void setFolderChooser(ShellFolderChooser chooser) { _chooser = std::move(chooser); }
  // Writes and shares a note archive of the scopes (none: the export says it is not there).
  using NoteArchiveWriter = std::function<QCoro::Task<bool>(QString baseName, std::optional<QSet<QString>> folderScope,
                                                            std::optional<QSet<QString>> noteScope)>;
  void setNoteArchiveWriter(NoteArchiveWriter writer) { _noteArchive = std::move(writer); }

 private:
  // The note laid out for paper, its pictures fetched first, under the busy dialog.
  QCoro::Task<std::shared_ptr<PdfDocumentLayout>> notePages(QString title, Json content);

  ShellExportHostDeps _deps;
  ShellFolderChooser _chooser;
  NoteArchiveWriter _noteArchive;
};

// A folder row's export: that folder with its subfolders as a readable ZIP or a note archive,
// named after the folder (no folder chooser: the row is the choice).
QCoro::Task<> exportShellFolder(ExportCommandHost &host, ExportService &exporter, ShellController &controller,
                                QString folderId, QString name);

// The export dialogs as small modal dialogs over `window`.
class WidgetExportDialogs final : public ShellExportDialogs {
 public:
  WidgetExportDialogs(QWidget *window, std::function<const AppLocalizations &()> texts);
  ~WidgetExportDialogs() override;

  QCoro::Task<std::optional<QString>> chooseOption(QString title, QList<ExportChoice> options) override;
  QCoro::Task<std::optional<std::optional<QString>>> chooseFolder(QList<Folder> folders) override;
  QCoro::Task<std::optional<QSet<QString>>> chooseParts(QSet<QString> initial) override;
  void showProgress(ExportProgress *progress) override;
  void closeProgress() override;
  std::function<void()> showBusy(QString text) override;

 private:
  QPointer<QWidget> _window;
  std::function<const AppLocalizations &()> _texts;
  QPointer<QDialog> _progress;
};

// The heading colours of the settings for an export: level (1..4) -> ARGB, only the levels whose
// style has a colour.
QMap<int, quint32> headingColorsForExport(const AppSettings &settings);

// The window's "Export", owned together: the dialogs, the save dialog over a private temporary
// folder and the host; each export gets a fresh exporter.
class ShellExport {
 public:
  // `renderDiagram`: the backend's diagram renderer (none: diagrams without a stored drawing stay code).
  // `folder`: where the save dialog opens (the home folder without one).
  ShellExport(QWidget *window, ShellController &controller, DiagramPngRenderer renderDiagram = {},
              FileDialogFolder *folder = nullptr);
  ~ShellExport();
  ExportCommandHost &host() const;
  // An exporter over the repository's attachments, the heading colours of the settings as they are
  // now and the diagram renderer.
  std::unique_ptr<ExportService> makeExporter() const;
  void setFolderChooser(ShellFolderChooser chooser);
  void setNoteArchiveWriter(ShellExportHost::NoteArchiveWriter writer);
  // A folder row's export: that folder with its subfolders, as a readable ZIP or a note archive.
  QCoro::Task<> exportFolder(QString folderId, QString name);

 private:
  QPointer<ShellController> _controller;
  std::unique_ptr<QTemporaryDir> _tempDir;
  std::unique_ptr<WidgetExportDialogs> _dialogs;
  std::unique_ptr<SaveDialogFileHandOff> _handOff;
  std::unique_ptr<PagePrinter> _printer;
  DiagramPngRenderer _renderDiagram;
  std::unique_ptr<ShellExportHost> _host;
};
