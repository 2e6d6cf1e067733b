#pragma once
// The note actions' questions as modal dialogs over the shell's window.
#include <QPointer>
#include <QWidget>
#include <functional>

#include "app/note_actions/note_dialogs.h"

class AppLocalizations;
class Clock;

struct NoteActionDialogsOptions {
  std::function<const AppLocalizations &()> l10n;
  Clock *clock = nullptr;
  // The checked-item look of the version preview (the editor settings).
  std::function<bool()> strikethroughDone;
  std::function<bool()> dimChecked;
  // Shows a transient message (the PIN mismatch).
  std::function<void(const QString &text)> snack;
  // The date and time of a version as the lists show it.
  std::function<QString(const UtcTime &time)> formatDateTime;
};

// "d MMM yyyy HH:mm" in the local time of the current language.

class WidgetNoteDialogs final : public NoteDialogs {
 public:
  WidgetNoteDialogs(QWidget *context, NoteActionDialogsOptions options);

  QCoro::Task<std::optional<QString>> prompt(QString title, QString label, QString initial) override;
  QCoro::Task<bool> confirm(QString title, QString text, QString confirmLabel, bool destructive) override;
  QCoro::Task<std::optional<FolderChoice>> chooseFolder(FolderChooserModel model) override;
  QCoro::Task<bool> confirmWorkspaceConversion(SubsetAnalysis analysis) override;
  QCoro::Task<std::optional<VersionListChoice>> versionList(QList<NoteVersion> versions) override;
  QCoro::Task<bool> versionPreview(VersionPreviewModel &model) override;
  QCoro::Task<std::optional<FolderChoice>> templateTarget(QList<FolderTreeEntry> folders,
                                                         std::optional<QString> preselected) override;
  QCoro::Task<> noteInfo(NoteInfoData info, std::function<void(QString noteId)> openLink) override;
  QCoro::Task<std::optional<QString>> newPin() override;
  QCoro::Task<std::optional<LocaleId>> welcomeLanguage(bool explicitChoice) override;
  QCoro::Task<> gallery(QString title, GallerySource source) override;

 private:
  QCoro::Task<std::optional<QString>> askText(QString title, QString label, QString initial, bool secret);
  QString dateTimeText(const UtcTime &time) const;
  QPointer<QWidget> _context;
  NoteActionDialogsOptions _options;
};
