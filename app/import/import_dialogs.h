#pragma once
// Everything the import commands ask the user or show, behind one interface, so their rules run
// in tests with scripted answers. The window answers with small dialogs (WidgetImportDialogs).
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/data/folder.h"
#include "app/import/enex_listing.h"
#include "app/import/enex_picker_model.h"
#include "app/import/imported_note.h"

struct ImportChoice {
  QString value;
  QString icon;  // a Material icon name
  QString label;
};

// The target folder question. `newFolder` creates a folder below the given one (none: the top
// level) after asking its name; it answers the new folder, or none when cancelled or failed.
struct ImportTargetQuestion {
  int count = 0;
  QList<FolderTreeEntry> folders;  // own folders in tree order
  std::optional<QString> preselected;
  std::function<QCoro::Task<std::optional<Folder>>(std::optional<QString> parentId)> newFolder;
};

class ImportDialogs {
 public:
  virtual ~ImportDialogs() = default;
  // None when dismissed.
  virtual QCoro::Task<std::optional<QString>> chooseOption(QString title, QList<ImportChoice> options) = 0;
  // None when cancelled; an empty inner value for the top level.
  virtual QCoro::Task<std::optional<std::optional<QString>>> chooseTarget(ImportTargetQuestion question) = 0;
  // Closed without an answer: `skip`.
  virtual QCoro::Task<DupChoice> askDuplicate(DuplicateNote question) = 0;
  // A one-line name, none when cancelled.
  virtual QCoro::Task<std::optional<QString>> promptName(QString title, QString label) = 0;
  // Shows or updates the progress; stays until closeProgress. Its Cancel asks the run to stop
  // after the note at hand; a new progress starts uncancelled.
  virtual void showProgress(int done, int total) = 0;
  virtual bool progressCancelled() const = 0;
  virtual void closeProgress() = 0;
  // While picked ENEX files are listed for the picker: how far the listing got (the file, bytes
  // read of its size, notes found), shown until closeListing. Its Cancel calls `onCancel` once.
  virtual void openListing(std::function<void()> onCancel) = 0;
  virtual void updateListing(QString fileName, EnexListingProgress progress) = 0;
  virtual void closeListing() = 0;
  // The ENEX picker over the parsed files; completes when it closes. `problems` (met while the
  // files were read) are listed over the picker as soon as it shows. `onImport` runs the chosen
  // selection and answers whether an import ran.
  virtual QCoro::Task<> showEnexPicker(QList<EnexFile> files, QList<ImportProblem> problems,
                                       std::function<QCoro::Task<bool>(EnexSelection selection)> onImport) = 0;
  // Does not wait for the dialog.
  virtual void showProblems(QList<ImportProblem> problems) = 0;
};
