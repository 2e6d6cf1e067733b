/*
 * Gives the folder tree and the export one shared folder chooser and lets a folder row start an
 * export. The chooser asks for the note mover at each question instead of keeping one, so a mover
 * that is gone counts as a cancelled question.
 */
#include "app/shell/shell_folder_commands.h"

#include <QLoggingCategory>
#include <QPointer>
#include <utility>

#include "app/note_actions/note_mover.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_export_host.h"
#include "app/shell/sidebar/shell_columns_logic.h"
#include "engine/infra/detached_task.h"

Q_DECLARE_LOGGING_CATEGORY(lcHomeShell)

namespace detail_shell_folder_commands {

// A function with by-value parameters rather than a coroutine lambda: its frame owns `mover` and
// the id, so they last even if the returned chooser is destroyed during the wait.
QCoro::Task<std::optional<std::optional<QString>>> chooseThroughMover(std::function<NoteMover *()> mover,
                                                                      std::optional<QString> excludeFolderId) {
  NoteMover *chooser = mover ? mover() : nullptr;
  if (!chooser) co_return std::nullopt;
  auto asking = chooser->chooseFolder(true, std::move(excludeFolderId));
  const std::optional<FolderChoice> choice = co_await std::move(asking);
  if (!choice) co_return std::nullopt;
  co_return std::optional<std::optional<QString>>(choice->folderId);
}

}  // namespace detail_shell_folder_commands

ShellFolderChooser moverFolderChooser(std::function<NoteMover *()> mover) {
  return [mover = std::move(mover)](std::optional<QString> excludeFolderId) {
    return detail_shell_folder_commands::chooseThroughMover(mover, std::move(excludeFolderId));
  };
}

void connectShellFolderCommands(ShellController &controller, ShellExport *exports, ShellFolderChooser chooser) {
  controller.columns().setFolderChooser(chooser);
  if (!exports) return;
  exports->setFolderChooser(chooser);
  QPointer<ShellController> ctl(&controller);
  // `exports` is captured as a plain pointer and must outlive this callback; only the controller
  // is checked.
  controller.columns().setFolderExport([ctl, exports](const QString &folderId, const QString &name) {
    if (!ctl || !ctl->alive()) return;
    runDetached(exports->exportFolder(folderId, name), lcHomeShell(), QStringLiteral("folder export"));
  });
}
