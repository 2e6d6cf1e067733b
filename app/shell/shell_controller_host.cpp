/*
 * Forwards each call on the command interface to one ShellController and keeps nothing but a
 * reference to it. Getters read the controller's current state, while actions go through the
 * controller's own methods and so follow its rules. Creating a folder is the exception: it runs
 * the repository call inside the controller's guard and hands the result back through a local. The
 * adapter is a QObject child of the controller, which frees it.
 */
#include "app/shell/shell_controller_host.h"

#include <QObject>

#include "app/shell/shell_controller.h"
#include "app/shell/shell_repo.h"
#include "app/widgets/shell_command_host.h"

namespace detail_shell_controller_host {

class ShellControllerHost final : public QObject, public ShellCommandHost {
 public:
  explicit ShellControllerHost(ShellController &controller) : QObject(&controller), _controller(controller) {}

  QObject *lifetime() const override { return &_controller; }
  bool alive() const override { return _controller.alive(); }
  const AppLocalizations &texts() const override { return _controller.texts(); }
  void snack(const QString &text) override { _controller.snack(text); }
  const QList<Folder> &folders() const override { return _controller.state().folders; }
  const QList<NoteMeta> &notes() const override { return _controller.state().notes; }
  std::optional<QString> selectedFolderId() const override { return _controller.state().selectedFolderId; }
  QSet<QString> selectedNoteIds() const override { return _controller.state().selectedNoteIds; }
  QCoro::Task<> loadNotes(std::optional<QString> folderId) override { return _controller.loadNotes(folderId); }
  QCoro::Task<> selectNote(NoteMeta note) override { return _controller.selectNote(std::move(note)); }
  QCoro::Task<> selectFolder(std::optional<QString> folderId) override { return _controller.selectFolder(folderId); }
  void setFolderExpanded(const QString &folderId, bool expanded) override {
    _controller.setFolderExpanded(folderId, expanded);
  }
  QCoro::Task<> refreshSidebar() override { return _controller.refreshSidebar(); }
  QCoro::Task<std::optional<Folder>> createFolder(QString name, std::optional<QString> parentId) override;
  QCoro::Task<> flushSave() override { return _controller.flushSave(); }
  void markModifiersStale() override { _controller.markModifiersStale(); }
  void openRestore() override { _controller.onAccountMenu(QStringLiteral("restore")); }

 private:
  ShellController &_controller;
};

QCoro::Task<std::optional<Folder>> ShellControllerHost::createFolder(QString name, std::optional<QString> parentId) {
  // Through the controller's guard: a failure is shown there and answers none.
  ShellController *ctl = &_controller;
  std::optional<Folder> made;
  // The lambda writes through a reference to a local of this coroutine. That holds because the
  // frame stays suspended at the co_await below until the guarded work has ended, so the task must
  // not be detached.
  auto creating = ctl->guarded([ctl, name, parentId, &made]() -> QCoro::Task<> {
    auto create = ctl->repo().createFolder(name, parentId);
    made = co_await std::move(create);
  });
  co_await std::move(creating);
  co_return made;
}

}  // namespace detail_shell_controller_host

ShellCommandHost &shellCommandHost(ShellController &controller) {
  // Callers must not delete the result. Each call makes a further adapter that stays until the
  // controller goes, so keep the reference instead of asking again.
  return *new detail_shell_controller_host::ShellControllerHost(controller);
}
