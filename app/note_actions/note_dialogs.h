#pragma once
// The questions the note actions ask. `WidgetNoteDialogs` shows them as modal dialogs; tests
// answer them from a script. Every dialog answers none (or false) when it is dismissed.
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/convert/md_note_codec.h"
#include "app/data/folder.h"
#include "app/data/note_version.h"
#include "app/note_actions/folder_chooser_model.h"
#include "app/note_actions/gallery_source.h"
#include "app/note_actions/note_info.h"
#include "app/note_actions/version_preview_model.h"
#include "engine/l10n/locale_id.h"



// What the version list answers: restore or preview the version at `index`.
struct VersionListChoice {
  enum class Kind { restore, preview } kind = Kind::preview;
  int index = 0;
};

class NoteDialogs {
 public:
  virtual ~NoteDialogs() = default;
  // The text prompt: the trimmed text, or none.
  virtual QCoro::Task<std::optional<QString>> prompt(QString title, QString label, QString initial) = 0;
  // A question in a 420-unit box with Cancel and a filled confirm button (in the error colours
  // when `destructive`).
  virtual QCoro::Task<bool> confirm(QString title, QString text, QString confirmLabel, bool destructive) = 0;
  virtual QCoro::Task<std::optional<FolderChoice>> chooseFolder(FolderChooserModel model) = 0;
  virtual QCoro::Task<bool> confirmWorkspaceConversion(SubsetAnalysis analysis) = 0;
  virtual QCoro::Task<std::optional<VersionListChoice>> versionList(QList<NoteVersion> versions) = 0;
  // The paged preview; true when the user restores the version shown last.
  virtual QCoro::Task<bool> versionPreview(VersionPreviewModel &model) = 0;
  // The target folder of a new note from a template: none when cancelled, else the folder (an
  // inner none for the root).
  virtual QCoro::Task<std::optional<FolderChoice>> templateTarget(QList<FolderTreeEntry> folders,
                                                                 std::optional<QString> preselected) = 0;
  // Shows the note info; `openLink` is called with the note id of a tapped link after closing.
  virtual QCoro::Task<> noteInfo(NoteInfoData info, std::function<void(QString noteId)> openLink) = 0;
  // A new PIN asked twice; none when cancelled.
  virtual QCoro::Task<std::optional<QString>> newPin() = 0;
  virtual QCoro::Task<std::optional<LocaleId>> welcomeLanguage(bool explicitChoice) = 0;
  virtual QCoro::Task<> gallery(QString title, GallerySource source) = 0;
};
