// What the sync engine reports becomes visible here: the offline-start notice, the conflicts it
// decided for the server, refused attachments, and the reload of the lists after a sync. Also the
// window's transient messages and `guarded`, which shows a failed action's humanised text.
#include <QLoggingCategory>
#include <QPointer>
#include <QStringList>
#include <functional>

#include "app/shell/app_context.h"
#include "app/data/humanize_error.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/shell_controller.h"
#include "engine/infra/detached_task.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

Q_DECLARE_LOGGING_CATEGORY(lcHomeShell)

namespace detail_shell_notices {

// The result keeps the length and order of the input, so a count taken from it still matches the
// entries. Only blank titles are replaced, and the others keep their own spaces: "A" and "  "
// become "A" and the untitled text.
QStringList namedOrUntitled(const QStringList &titles, const QString &untitled) {
  QStringList out;
  for (const QString &t : titles) out.append(t.trimmed().isEmpty() ? untitled : t);
  return out;
}

}  // namespace detail_shell_notices

// The shown flag lives in the context, so another controller on the same context does not repeat
// the notice. The early returns leave the flag unset, and a later call can still show it.
QCoro::Task<> ShellController::legOfflineStartUit() {
  AppContext *context = _deps.context;
  if (_disposed || !context || context->offlineStartNoticeShown || context->syncOoitGeslaagd) co_return;
  if (context->verbinding.value() != Verbinding::offline) co_return;
  if (context->syncVoortgang.value().eersteVulling()) co_return;
  // Set before the wait: a second call made while the notice is open stops at the first check.
  context->offlineStartNoticeShown = true;
  auto offlineNotice = _deps.dialogs.showOfflineStart();
  co_await std::move(offlineNotice);
}

namespace detail_shell_notices {

// Empties the list and reports what it held in one message: `one` for a single entry, `many` with
// the count and the entries joined by ", ".
void reportOnce(TextListNotifier &list, const std::function<QStringList(QStringList)> &name,
                const std::function<QString(const QString &)> &one,
                const std::function<QString(int, const QString &)> &many, const std::function<void(QString)> &show) {
  const QStringList entries = list.value();
  if (entries.isEmpty()) return;
  // Emptied before `show` runs, so a call made from there finds nothing and the entries are not
  // reported twice. `entries` is the copy that the text is built from.
  list.setValue({});
  const QStringList named = name(entries);
  // "A" alone gives `one("A")`; "A" and "B" give `many(2, "A, B")`.
  show(named.size() == 1 ? one(named.first())
                         : many(static_cast<int>(named.size()), named.join(QStringLiteral(", "))));
}

}  // namespace detail_shell_notices

void ShellController::meldSyncConflicten() {
  // Checked before the list is touched: `snack` drops its text once disposed, and the entries
  // would by then be gone from the list.
  if (!_deps.context || _disposed) return;
  const AppLocalizations &t = texts();
  // The lambdas may hold `t` by reference because `reportOnce` calls them before it returns and
  // keeps none.
  detail_shell_notices::reportOnce(
      _deps.context->syncConflicten,
      [&t](QStringList titles) { return detail_shell_notices::namedOrUntitled(titles, t.untitled()); },
      [&t](const QString &title) { return t.syncConflictServerWon(title); },
      [&t](int count, const QString &list) { return t.syncConflictServerWonN(count, list); },
      [this](QString text) { snack(text, conflictMessageMs); });
}

void ShellController::meldSyncMapConflicten() {
  if (!_deps.context || _disposed) return;
  const AppLocalizations &t = texts();
  detail_shell_notices::reportOnce(
      _deps.context->syncMapConflicten,
      [&t](QStringList names) { return detail_shell_notices::namedOrUntitled(names, t.untitled()); },
      [&t](const QString &name) { return t.syncFolderConflictServerWon(name); },
      [&t](int count, const QString &list) { return t.syncFolderConflictServerWonN(count, list); },
      [this](QString text) { snack(text, conflictMessageMs); });
}

void ShellController::meldGeweigerdeBijlagen() {
  if (!_deps.context || _disposed) return;
  const AppLocalizations &t = texts();
  // Names pass through unchanged here, so a blank one stays blank in the message.
  detail_shell_notices::reportOnce(
      _deps.context->geweigerdeBijlagen, [](QStringList names) { return names; },
      [&t](const QString &name) { return t.attRejectedAfterOffline(name); },
      [&t](int count, const QString &list) { return t.attRejectedAfterOfflineN(count, list); },
      [this](QString text) { snack(text, refusedAttachmentMessageMs); });
}

void ShellController::meldNaarHomeVerplaatst() {
  if (!_deps.context || _disposed) return;
  const AppLocalizations &t = texts();
  detail_shell_notices::reportOnce(
      _deps.context->syncNaarHomeVerplaatst,
      [&t](QStringList names) { return detail_shell_notices::namedOrUntitled(names, t.untitled()); },
      [&t](const QString &name) { return t.syncMovedHome(name); },
      [&t](int count, const QString &list) { return t.syncMovedHomeN(count, list); },
      [this](QString text) { snack(text, conflictMessageMs); });
}

void ShellController::meldAlleenLokaal() {
  if (!_deps.context || _disposed) return;
  const AppLocalizations &t = texts();
  detail_shell_notices::reportOnce(
      _deps.context->syncAlleenLokaal,
      [&t](QStringList names) { return detail_shell_notices::namedOrUntitled(names, t.untitled()); },
      [&t](const QString &name) { return t.syncKeptLocal(name); },
      [&t](int count, const QString &list) { return t.syncKeptLocalN(count, list); },
      [this](QString text) { snack(text, conflictMessageMs); });
}

// Each reload is started detached and not awaited: the method returns before they finish, and none
// may count on another's result. In search mode neither middle list is reloaded, so the results
// stay as they are.
void ShellController::reloadAfterSync() {
  if (_disposed) return;
  runDetached(refreshSidebar(), lcHomeShell(), QStringLiteral("sidebar after sync"));
  if (_state.middleMode == MiddleMode::folder)
    runDetached(loadNotes(_state.selectedFolderId), lcHomeShell(), QStringLiteral("note list after sync"));
  if (_state.middleMode == MiddleMode::trash && _trashLoader)
    runDetached(_trashLoader(), lcHomeShell(), QStringLiteral("trash after sync"));
  runDetached(reconcileOpenTabs(), lcHomeShell(), QStringLiteral("tabs after sync"));
}

void ShellController::snack(const QString &text, int durationMs) {
  if (_disposed) return;
  _deps.dialogs.showMessage(text, durationMs);
}

// Once disposed, `run` is dropped without being called.
void ShellController::snackWithAction(const QString &text, const QString &action, std::function<void()> run) {
  if (_disposed) return;
  _deps.dialogs.showActionMessage(text, action, std::move(run));
}

// Gives true only when the action ran to its end; what it throws ends here as false. `action` is
// taken by value so that it lives in this coroutine's frame: a lambda's captures stay valid while
// its task is suspended.
QCoro::Task<bool> ShellController::guarded(std::function<QCoro::Task<>()> action) {
  QPointer<ShellController> self(this);
  try {
    // Called inside the try, so a throw while the task is being made is handled like one during
    // the wait.
    auto actionRun = action();
    co_await std::move(actionRun);
    co_return true;
  } catch (...) {
    const QString text = humanizeError(std::current_exception());
    qCWarning(lcHomeShell) << "Actie mislukt:" << text;
    // The controller can be gone after the wait. The log line above does not need it, but `snack`
    // does.
    if (mounted(self)) snack(text);
    co_return false;
  }
}
