// What the sync engine reports becomes visible here: the offline-start notice, the conflicts it
// decided for the server, refused attachments, and the reload of the lists after a sync.
#include <QLoggingCategory>
#include <QStringList>

#include "app/app_context.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/shell_controller.h"
#include "engine/infra/detached_task.h"

Q_DECLARE_LOGGING_CATEGORY(lcHomeShell)

namespace detail_shell_notices {

QStringList namedOrUntitled(const QStringList &titles, const QString &untitled) {
  QStringList out;
  for (const QString &t : titles) out.append(t.trimmed().isEmpty() ? untitled : t);
  return out;
}

}  // namespace detail_shell_notices

QCoro::Task<> ShellController::legOfflineStartUit() {
  AppContext *context = _deps.context;
  if (_disposed || !context || context->offlineStartNoticeShown || context->syncOoitGeslaagd) co_return;
  if (context->verbinding.value() != Verbinding::offline) co_return;
  if (context->syncVoortgang.value().eersteVulling()) co_return;
  context->offlineStartNoticeShown = true;
  auto awaited1 = _deps.dialogs.showOfflineStart();
  co_await std::move(awaited1);
}

void ShellController::meldSyncConflicten() {
  AppContext *context = _deps.context;
  if (!context || _disposed) return;
  const QStringList titles = context->syncConflicten.value();
  if (titles.isEmpty()) return;
  context->syncConflicten.setValue({});
  const QStringList named = detail_shell_notices::namedOrUntitled(titles, texts().untitled());
  snack(named.size() == 1 ? texts().syncConflictServerWon(named.first())
                          : texts().syncConflictServerWonN(named.size(), named.join(QStringLiteral(", "))),
        conflictMessageMs);
}

void ShellController::meldSyncMapConflicten() {
  AppContext *context = _deps.context;
  if (!context || _disposed) return;
  const QStringList names = context->syncMapConflicten.value();
  if (names.isEmpty()) return;
  context->syncMapConflicten.setValue({});
  const QStringList named = detail_shell_notices::namedOrUntitled(names, texts().untitled());
  snack(named.size() == 1 ? texts().syncFolderConflictServerWon(named.first())
                          : texts().syncFolderConflictServerWonN(named.size(), named.join(QStringLiteral(", "))),
        conflictMessageMs);
}

void ShellController::meldGeweigerdeBijlagen() {
  AppContext *context = _deps.context;
  if (!context || _disposed) return;
  const QStringList names = context->geweigerdeBijlagen.value();
  if (names.isEmpty()) return;
  context->geweigerdeBijlagen.setValue({});
  snack(names.size() == 1 ? texts().attRejectedAfterOffline(names.first())
                          : texts().attRejectedAfterOfflineN(names.size(), names.join(QStringLiteral(", "))),
        refusedAttachmentMessageMs);
}

void ShellController::reloadAfterSync() {
  if (_disposed) return;
  runDetached(refreshSidebar(), lcHomeShell(), QStringLiteral("sidebar after sync"));
  if (_state.middleMode == MiddleMode::folder)
    runDetached(loadNotes(_state.selectedFolderId), lcHomeShell(), QStringLiteral("note list after sync"));
  runDetached(reconcileOpenTabs(), lcHomeShell(), QStringLiteral("tabs after sync"));
}
