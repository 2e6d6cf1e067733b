#pragma once
// The home window's "Import": the chooser, reading text, Markdown and HTML files, the target
// folder, the planned import with its progress and duplicate questions, the summary and the
// problem list. Works on the window's controller; asks through ImportDialogs.
#include <QList>
#include <QPointer>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/import/enex_picker_model.h"
#include "app/import/imported_note.h"
#include "app/platform/file_picker.h"

class AppSettings;
class FilePicker;
class ImportDialogs;
class ImportStore;
class ShellController;
class QWidget;

struct ImportOutcome {
  std::optional<QString> folderId;
  ImportResult result;
};

struct ImportCommandsDeps {
  ShellController *shell = nullptr;
  ImportDialogs *dialogs = nullptr;
  FilePicker *picker = nullptr;
  QWidget *window = nullptr;  // the picker's parent
  ImportStore *store = nullptr;
  AppSettings *settings = nullptr;
};

class ImportCommands {
 public:
  explicit ImportCommands(ImportCommandsDeps deps);

  QCoro::Task<> showImportChooser();
  QCoro::Task<> importDocFiles();
  // Reads the picked ENEX files and opens the picker over those that hold notes.
  QCoro::Task<> importEnex();
  // The picker's callback: the target folder, one folder per notebook, the planned import. True
  // when an import ran.
  QCoro::Task<bool> runEnexSelection(EnexSelection selection);
  // Asks the target folder and imports every note into it; none when cancelled or failed.
  QCoro::Task<std::optional<ImportOutcome>> runImport(QList<ImportedNote> notes, QList<ImportProblem> problems);
  QCoro::Task<std::optional<ImportOutcome>> runPlanned(QList<PlannedNote> planned, QList<ImportProblem> problems,
                                                       std::optional<QString> folderToShow, bool withTags = true);
  // None when cancelled; an empty inner value for the top level.
  QCoro::Task<std::optional<std::optional<QString>>> chooseImportFolder(int count);

  // The one message that sums up a run.
  QString summary(const ImportResult &result) const;
  std::optional<QString> lastImportFolderId() const { return _lastImportFolderId; }

 private:
  // The files a person picks; none when the pick was cancelled or failed (the failure is shown).
  QCoro::Task<std::optional<QList<PickedFile>>> pickImportFiles();
  bool alive() const;
  void showFailure(const QString &detail);

  ImportCommandsDeps _deps;
  QPointer<ShellController> _shell;
  std::optional<QString> _lastImportFolderId;
};
