#pragma once
// The trash panel's rules: what lies in the trash, in which of four orders, and restoring or
// deleting for good. A restored note lands in a folder that still exists, under a title that
// does not clash with a note already there.
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/data/folder.h"
#include "app/data/note_meta.h"
#include "app/note_actions/trash_sort.h"
#include "engine/infra/utc_time.h"

struct NoteActionsEnv;

struct TrashEntry {
  std::optional<UtcTime> deletedAt;
  QString id;
  bool isFolder = false;
  QString name;
  std::optional<NoteMeta> note;
};

// The title itself when free, else "title (2)", "title (3)", ... (case matters).
QString uniqueTitle(const QString &title, const QSet<QString> &titlesInUse);
QList<TrashEntry> sortedTrashItems(const QList<Folder> &folders, const QList<NoteMeta> &notes, TrashSort sort);

class TrashController : public QObject {
  Q_OBJECT
 public:
  explicit TrashController(std::shared_ptr<const NoteActionsEnv> env, QObject *parent = nullptr);

  TrashSort sort() const { return _sort; }
  // Redraws at once; nothing is fetched.
  void setSort(TrashSort sort);
  QList<TrashEntry> items() const { return sortedTrashItems(_folders, _notes, _sort); }

  QCoro::Task<> loadTrash();
  QCoro::Task<> restoreNote(NoteMeta note);
  QCoro::Task<> restoreFolder(QString folderId);
  QCoro::Task<> purgeNote(QString noteId);
  QCoro::Task<> purgeFolder(QString folderId);
  // The sidebar's "Empty trash": reads the trash, asks, then deletes every entry for good and
  // reads the trash again. The first failing deletion ends the run (the rest stays).
  QCoro::Task<> emptyTrash();

 Q_SIGNALS:
  void changed();

 private:
  std::shared_ptr<const NoteActionsEnv> _env;
  QList<Folder> _folders;
  QList<NoteMeta> _notes;
  TrashSort _sort = TrashSort::deletedNewest;
};
