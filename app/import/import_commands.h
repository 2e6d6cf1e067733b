#pragma once
// The home window's "Import": the chooser, reading text, Markdown and HTML files, the target
// folder, the planned import with its progress and duplicate questions, the summary and the
// problem list. Works on the window through ShellCommandHost; asks through ImportDialogs.
#include <QList>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/import/enex_import_service.h"
#include "app/import/enex_picker_model.h"
#include "app/import/imported_note.h"
#include "app/platform/file_picker.h"

class AppSettings;
class FilePicker;
class ImportDialogs;
class ImportStore;
class QObject;
class QWidget;
class ShellCommandHost;

struct ImportOutcome {
  std::optional<QString> folderId;
  ImportResult result;
};

struct ImportCommandsDeps {
  // The window; its lifetime ends what the commands do to it.
  ShellCommandHost *host = nullptr;
  ImportDialogs *dialogs = nullptr;
  FilePicker *picker = nullptr;
  QWidget *window = nullptr;  // the picker's parent
  // Shared: a run still writing when the window closes keeps its store until it has stopped.
  std::shared_ptr<ImportStore> store;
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
  // The same over `total` notes that `next` reads as the run goes; the problems it meets while
  // reading (in `readProblems`) are listed after the run with the others.
  QCoro::Task<std::optional<ImportOutcome>> runPlannedFrom(PlannedSource next, int total,
                                                           QList<ImportProblem> problems,
                                                           std::shared_ptr<QList<ImportProblem>> readProblems,
                                                           std::optional<QString> folderToShow, bool withTags);
  // None when cancelled; an empty inner value for the top level.
  QCoro::Task<std::optional<std::optional<QString>>> chooseImportFolder(int count);

  // The one message that sums up a run.
  QString summary(const ImportResult &result) const;
  std::optional<QString> lastImportFolderId() const { return _lastImportFolderId; }

 private:
  // The files a person picks; none when the pick was cancelled or failed (the failure is shown).
  // The picker offers files with the `extensions`; `unread`: the contents are left to be read from
  // the files' paths piece by piece.
  QCoro::Task<std::optional<QList<PickedFile>>> pickImportFiles(QStringList extensions, bool unread = false);
  // Whether these commands and their window still stand. Each command takes one when it starts
  // and asks it after every wait: the window may have closed meanwhile and taken the commands
  // (and their dialogs) with it, so nothing of them may be touched then.
  class Standing {
   public:
    bool operator()() const { return !_lifetime.expired() && _self->windowAlive(); }
    // The commands and their dialogs are still there, whatever became of the window's controller.
    bool commands() const { return !_lifetime.expired(); }

   private:
    friend class ImportCommands;
    Standing(std::weak_ptr<bool> lifetime, const ImportCommands *self) : _lifetime(std::move(lifetime)), _self(self) {}
    std::weak_ptr<bool> _lifetime;
    const ImportCommands *_self;
  };
  Standing standing() const { return Standing(_lifetime, this); }
  bool windowAlive() const;
  void showFailure(const QString &detail);

  ImportCommandsDeps _deps;
  ShellCommandHost *_host = nullptr;
  // Checked before `_host` is used after any wait.
  QPointer<QObject> _window;
  std::optional<QString> _lastImportFolderId;
  // The files the open ENEX picker lists, for the selection it hands back.
  QList<EnexFile> _enexFiles;
  // Gone with these commands: work that outlives them (a listing on its worker) checks it before
  // it reaches back.
  std::shared_ptr<bool> _lifetime = std::make_shared<bool>(true);
};
