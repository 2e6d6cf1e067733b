#pragma once
// The note's earlier versions: the list, the paged preview and restoring one. Restoring never
// loses the text that was open: the note's session is saved first and its content kept as a
// version, the tab is closed without its session writing anything more, and only then is the
// chosen version written and the note opened again.
#include <QString>
#include <QList>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/data/note_meta.h"
#include "app/data/note_version.h"

struct NoteActionsEnv;

class VersionHistory {
 public:
  explicit VersionHistory(std::shared_ptr<const NoteActionsEnv> env) : _env(std::move(env)) {}

  QCoro::Task<> showVersionHistory(std::optional<NoteMeta> note = std::nullopt);
  QCoro::Task<> previewVersion(NoteMeta note, QList<NoteVersion> versions, int index);
  QCoro::Task<> restoreVersion(NoteMeta note, QString versionId);

 private:
  std::shared_ptr<const NoteActionsEnv> _env;
};
