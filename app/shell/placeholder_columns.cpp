// Stand-in columns: the own folders as a plain list and the current folder's notes (or the search
// results) as a plain list, enough to work with until the real columns replace them.
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include "app/l10n/app_localizations.h"
#include "app/shell/shell_columns.h"
#include "app/shell/shell_controller.h"
#include "engine/infra/detached_task.h"

Q_DECLARE_LOGGING_CATEGORY(lcHomeShell)

namespace detail_placeholder_columns {

// Builds the folder list and refills it whenever the controller reports a sidebar change. The box
// belongs to the parent and the list to the box, so nothing here needs deleting by hand.
QWidget *makeSidebar(ShellController &controller, QWidget *parent) {
  auto *box = new QWidget(parent);
  box->setObjectName(QStringLiteral("shellSidebar"));
  auto *layout = new QVBoxLayout(box);
  layout->setContentsMargins(8, 8, 8, 8);
  auto *list = new QListWidget(box);
  list->setObjectName(QStringLiteral("shellFolderList"));
  list->setFrameShape(QFrame::NoFrame);
  layout->addWidget(list);
  // Becomes null when the controller is destroyed, so the callbacks below test it before each use
  // instead of holding a reference that could dangle.
  QPointer<ShellController> ctl(&controller);
  auto fill = [list, ctl] {
    if (!ctl) return;
    list->clear();
    auto *root = new QListWidgetItem(ctl->texts().rootFolder(), list);
    // The root has no folder id. Its empty string is turned back into nullopt on a click, while a
    // folder row passes its own id.
    root->setData(Qt::UserRole, QString());
    for (const Folder &f : ctl->state().folders) {
      auto *item = new QListWidgetItem(f.name, list);
      item->setData(Qt::UserRole, f.id);
    }
  };
  fill();
  // With the list as context object the connection ends when the list is destroyed, so fill never
  // runs on a dead pointer.
  QObject::connect(&controller, &ShellController::sidebarChanged, list, fill);
  QObject::connect(list, &QListWidget::itemClicked, list, [ctl](QListWidgetItem *item) {
    if (!ctl) return;
    const QString id = item->data(Qt::UserRole).toString();
    runDetached(ctl->selectFolder(id.isEmpty() ? std::nullopt : std::optional<QString>(id), true), lcHomeShell(),
                QStringLiteral("folder"));
  });
  return box;
}

// Shows either the search results or the current folder's notes, depending on the middle mode, and
// so refills on both signals. Each refill clears the list first, which also drops the selected
// row.
QWidget *makeNoteList(ShellController &controller, QWidget *parent) {
  auto *box = new QWidget(parent);
  box->setObjectName(QStringLiteral("shellNoteList"));
  auto *layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *list = new QListWidget(box);
  list->setObjectName(QStringLiteral("shellNotes"));
  list->setFrameShape(QFrame::NoFrame);
  list->setUniformItemSizes(true);
  layout->addWidget(list);
  QPointer<ShellController> ctl(&controller);
  auto fill = [list, ctl] {
    if (!ctl) return;
    list->clear();
    const bool searching = ctl->state().middleMode == MiddleMode::search;
    const QList<NoteMeta> &notes = searching ? ctl->state().searchNotes : ctl->state().notes;
    for (const NoteMeta &n : notes) {
      auto *item = new QListWidgetItem(n.title.isEmpty() ? ctl->texts().untitled() : n.title, list);
      item->setData(Qt::UserRole, n.id);
    }
    // This row carries no id and stands alone in the list, so clicking it finds no note to open.
    if (searching && notes.isEmpty()) new QListWidgetItem(ctl->texts().noResults(), list);
  };
  fill();
  QObject::connect(&controller, &ShellController::notesChanged, list, fill);
  QObject::connect(&controller, &ShellController::searchChanged, list, fill);
  QObject::connect(list, &QListWidget::itemClicked, list, [ctl](QListWidgetItem *item) {
    if (!ctl) return;
    const QString id = item->data(Qt::UserRole).toString();
    const bool searching = ctl->state().middleMode == MiddleMode::search;
    const QList<NoteMeta> &notes = searching ? ctl->state().searchNotes : ctl->state().notes;
    // A row keeps only the id, but selectNote wants the whole NoteMeta, so it is looked up in the
    // list current at the click. A note that has left that list meanwhile is not opened.
    for (const NoteMeta &n : notes)
      if (n.id == id) {
        runDetached(ctl->selectNote(n), lcHomeShell(), QStringLiteral("open note"));
        return;
      }
  });
  return box;
}

}  // namespace detail_placeholder_columns

// The builders stay in the detail namespace; callers reach them through these two pointers.
ShellColumns placeholderShellColumns() {
  ShellColumns columns;
  columns.makeSidebar = &detail_placeholder_columns::makeSidebar;
  columns.makeNoteList = &detail_placeholder_columns::makeNoteList;
  return columns;
}
