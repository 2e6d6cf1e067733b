#pragma once
// The import's questions as small window-modal dialogs over the home window, each awaited on its
// `finished` signal (no nested event loop).
#include <QPointer>
#include <functional>

#include "app/import/import_dialogs.h"

class AppLocalizations;
class QDialog;
class QLabel;
class QProgressBar;
class QWidget;

class WidgetImportDialogs final : public ImportDialogs {
 public:
  WidgetImportDialogs(QWidget *window, std::function<const AppLocalizations &()> texts);
  ~WidgetImportDialogs() override;

  QCoro::Task<std::optional<QString>> chooseOption(QString title, QList<ImportChoice> options) override;
  QCoro::Task<std::optional<std::optional<QString>>> chooseTarget(ImportTargetQuestion question) override;
  QCoro::Task<DupChoice> askDuplicate(DuplicateNote question) override;
  QCoro::Task<std::optional<QString>> promptName(QString title, QString label) override;
  void showProgress(int done, int total) override;
  bool progressCancelled() const override { return _progressCancelled; }
  void closeProgress() override;
  void openListing(std::function<void()> onCancel) override;
  void updateListing(QString fileName, EnexListingProgress progress) override;
  void closeListing() override;
  QCoro::Task<> showEnexPicker(QList<EnexFile> files, QList<ImportProblem> problems,
                               std::function<QCoro::Task<bool>(EnexSelection selection)> onImport) override;
  void showProblems(QList<ImportProblem> problems) override;

 private:
  // The problem list as a window-modal dialog over `over`'s window.
  void showProblemsOver(QWidget *over, QList<ImportProblem> problems);

  QPointer<QWidget> _window;
  std::function<const AppLocalizations &()> _texts;
  QPointer<QDialog> _progress;
  QPointer<QLabel> _progressLabel;
  bool _progressCancelled = false;
  QPointer<QDialog> _listing;
  QPointer<QLabel> _listingFile;
  QPointer<QLabel> _listingCount;
  QPointer<QProgressBar> _listingBar;
  // Called once, by the listing's Cancel or when these dialogs go while it runs.
  std::function<void()> _listingCancel;
};
