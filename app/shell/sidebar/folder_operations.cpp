/*
 * Turns a folder row's menu choice into a finished change: ask the user through the host, write
 * through the repository, then read the sidebar's lists again so the trees show the result.
 * Folders and selection are read from the sidebar controller's state; nothing is cached here. The
 * operations are coroutines, and this object may be destroyed while one is suspended, so a
 * QPointer taken at the start is tested after a co_await before members are used again. Own
 * folders and folders received through a share take separate paths, with different writes and
 * different reloads.
 */
#include "app/shell/sidebar/folder_operations.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <exception>
#include <utility>

#include "app/data/definitive_refusal.h"
#include "app/data/humanize_error.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/sidebar/folder_queries.h"
#include "app/shell/sidebar/sidebar_controller.h"
#include "app/shell/sidebar/sidebar_host.h"
#include "app/shell/sidebar/sidebar_repo.h"

FolderOperations::FolderOperations(SidebarController &sidebar, QObject *parent)
    : QObject(parent), _sidebar(sidebar) {}

const AppLocalizations &FolderOperations::texts() const { return _sidebar.texts(); }

// Rethrows the stored exception to get its real type back, since an exception_ptr can't be
// inspected directly. The pointer must not be null, as rethrowing a null one is undefined.
// Something thrown that isn't a std::exception has no text to humanise and gets a fixed,
// untranslated one.
void FolderOperations::showFailure(std::exception_ptr error) {
  QString text;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception &e) {
    text = humanizeError(e);
  } catch (...) {
    text = QStringLiteral("unknown error");
  }
  _sidebar.host().showMessage(text);
}

// No folder means the root. A workspace needs a writable grant and a parent that is not locked, is
// not in a workspace and has no workspace directly below it. A workspace deeper down does not
// count: with A > B > W, W rules out B but not A.
bool FolderOperations::canHostWorkspace(const std::optional<Folder> &folder) const {
  bool writable = false;
  try {
    // Calling an empty std::function throws, so the hook is tested first; left unset, it counts as
    // not writable.
    writable = hasWritableMcp && hasWritableMcp();
  } catch (...) {
    writable = false;
  }
  if (!writable) return false;
  const QList<Folder> &own = _sidebar.state().folders;
  if (folder) {
    if (folder->locked) return false;
    if (folder->agentWorkspace || isInAgentWorkspace(*folder, own)) return false;
  }
  const std::optional<QString> parent = folder ? std::optional<QString>(folder->id) : std::nullopt;
  // Both sides are optionals, and two empty ones are equal, so for the root this looks at the
  // top-level folders.
  for (const Folder &f : own)
    if (f.parentId == parent && f.agentWorkspace) return false;
  return true;
}

// With no covering share the place is the user's own, and creating is allowed. Under a share only
// the read permission forbids it.
bool FolderOperations::canCreateFolderHere() const {
  const ShellState &s = _sidebar.state();
  if (s.middleMode == MiddleMode::templates) return false;
  const std::optional<Share> share = _sidebar.folderShareFor(s.selectedFolderId);
  return !(share && share->permission == SharePerm::read);
}

// The value strings are the contract with runMenuAction: a value without a branch there does
// nothing when chosen. "delete" occurs in both sets, and the share passed along decides which
// delete runs.
QList<RowMenuEntry> FolderOperations::menuEntries(const AppLocalizations &l10n, const Folder &folder,
                                                  const std::optional<Share> &sharedVia) const {
  QList<RowMenuEntry> entries;
  if (!sharedVia) {
    entries.append({l10n.rename(), QStringLiteral("rename")});
    entries.append({l10n.moveTo(), QStringLiteral("move")});
    entries.append({l10n.share(), QStringLiteral("share")});
    entries.append({folder.locked ? l10n.unlock() : l10n.lock(), QStringLiteral("lock")});
    if (canHostWorkspace(folder)) entries.append({l10n.workspaceCreateSub(), QStringLiteral("workspace")});
    entries.append({l10n.exportFolder(), QStringLiteral("export")});
    entries.append({l10n.delete_(), QStringLiteral("delete")});
    return entries;
  }
  // Example for shares: with edit permission the shared folder itself offers "newfolder" and
  // "leave", a plain folder below it "newfolder" and "delete". With read permission the shared
  // folder offers only "leave" and a folder below it nothing, so the list can be empty.
  const bool edit = sharedVia->permission == SharePerm::edit;
  const bool root = sharedVia->folderId == folder.id;
  if (edit) entries.append({l10n.newFolder(), QStringLiteral("newfolder")});
  if (root) entries.append({l10n.stopReceiving(), QStringLiteral("leave")});
  if (edit && !root && !folder.agentWorkspace) entries.append({l10n.delete_(), QStringLiteral("delete")});
  return entries;
}

// The arguments are taken by value because the coroutine outlives the call that started it;
// references could dangle after the first suspension.
QCoro::Task<> FolderOperations::runMenuAction(QString value, Folder folder, std::optional<Share> sharedVia) {
  if (sharedVia) {
    if (value == QLatin1String("newfolder")) {
      auto t = createFolder(folder);
      co_await std::move(t);
    } else if (value == QLatin1String("leave")) {
      auto t = _sidebar.leaveShare(*sharedVia);
      co_await std::move(t);
    } else if (value == QLatin1String("delete")) {
      auto t = deleteSharedFolder(folder, *sharedVia);
      co_await std::move(t);
    }
    co_return;
  }
  if (value == QLatin1String("rename")) {
    auto t = renameFolder(folder);
    co_await std::move(t);
  } else if (value == QLatin1String("move")) {
    auto t = chooseAndMoveFolder(folder);
    co_await std::move(t);
  } else if (value == QLatin1String("share")) {
    _sidebar.host().shareFolder(folder.id, folder.name);
  } else if (value == QLatin1String("lock")) {
    auto t = toggleFolderLock(folder);
    co_await std::move(t);
  } else if (value == QLatin1String("workspace")) {
    auto t = createWorkspace(folder);
    co_await std::move(t);
  } else if (value == QLatin1String("export")) {
    _sidebar.host().exportFolder(folder.id, folder.name);
  } else if (value == QLatin1String("delete")) {
    auto t = deleteFolder(folder);
    co_await std::move(t);
  }
}

// False covers two cases, a failed write and a destroyed object, and in both the caller must stop
// without touching a member. The failure has already been shown by then.
QCoro::Task<bool> FolderOperations::written(QCoro::Task<> write) {
  QPointer<FolderOperations> self(this);
  try {
    co_await std::move(write);
  } catch (...) {
    if (self) showFailure(std::current_exception());
    co_return false;
  }
  // A write that succeeded after this object was destroyed still gives false, so a caller that
  // gets true can go on without a check of its own.
  co_return !self.isNull();
}

// Swallows a failed refresh after showing it, so callers continue either way. The return says
// nothing about whether this object still exists; a caller that goes on must test its own pointer.
QCoro::Task<> FolderOperations::reloadAfterWrite() {
  QPointer<FolderOperations> self(this);
  try {
    auto refresh = _sidebar.refreshSidebar();
    co_await std::move(refresh);
  } catch (...) {
    if (self) showFailure(std::current_exception());
  }
}

QCoro::Task<> FolderOperations::createFolder(std::optional<Folder> under) {
  QPointer<FolderOperations> self(this);
  // The parent is settled before the prompt opens, so a selection that changes while the user
  // types does not redirect the new folder. With neither an argument nor a selection it goes to
  // the root.
  const std::optional<QString> parent = under ? std::optional<QString>(under->id) : _sidebar.state().selectedFolderId;
  auto ask = _sidebar.host().promptText(texts().newFolder(), texts().folderName(), QString());
  const std::optional<QString> answer = co_await std::move(ask);
  if (!self || !answer || answer->trimmed().isEmpty()) co_return;
  const QString name = answer->trimmed();
  // The code below dereferences the parent wherever this is true, so it may hold only when there
  // is a parent.
  const bool shared = _sidebar.isSharedFolder(parent);
  // C++ forbids co_await inside a catch handler, and the refusal path has to await. The exception
  // is therefore kept here and dealt with after the try block.
  std::exception_ptr failure;
  try {
    if (shared) {
      auto create = _sidebar.repo().createFolderInSharedFolder(name, *parent);
      co_await std::move(create);
    } else {
      auto create = _sidebar.repo().createFolder(name, parent, false);
      co_await std::move(create);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    // Refused in a folder another account shared: most often the share has ended.
    if (shared && definitiveRefusal(failure)) {
      auto gone = _sidebar.tellIfShareGone(*parent);
      // When the share turns out to be gone, the general failure message is left out. The pointer
      // is tested after the await, because this object may have vanished during it.
      if (co_await std::move(gone) || !self) co_return;
    }
    showFailure(failure);
    co_return;
  }
  // Rows below a collapsed folder are not listed, so the parent's path is opened for the new
  // folder to show up.
  if (parent) _sidebar.expandFolderPath(*parent);
  if (shared) {
    auto reload = _sidebar.loadShares();
    co_await std::move(reload);
  } else {
    auto reload = reloadAfterWrite();
    co_await std::move(reload);
  }
}

QCoro::Task<> FolderOperations::renameFolder(Folder folder) {
  QPointer<FolderOperations> self(this);
  auto ask = _sidebar.host().promptText(texts().rename(), texts().folderName(), folder.name);
  const std::optional<QString> answer = co_await std::move(ask);
  if (!self || !answer || answer->trimmed().isEmpty()) co_return;
  // The trimmed text is what gets written, so "  Work " becomes "Work"; a blank answer has already
  // ended the operation.
  auto rename = written(_sidebar.repo().renameFolder(folder.id, answer->trimmed()));
  if (!co_await std::move(rename)) co_return;
  auto reload = reloadAfterWrite();
  co_await std::move(reload);
}

QCoro::Task<> FolderOperations::chooseAndMoveFolder(Folder folder) {
  QPointer<FolderOperations> self(this);
  auto choose = _sidebar.host().chooseFolder(folder.id);
  // Two levels of optional: an empty outer one means the choice was cancelled, an empty inner one
  // means the root was chosen.
  const std::optional<std::optional<QString>> target = co_await std::move(choose);
  if (!self || !target) co_return;
  auto move = moveFolder(folder, *target);
  co_await std::move(move);
}

// A folder moved into itself or its own subtree would form a parent cycle, so such a target ends
// the operation silently. With A > B, moving A into B walks from B up to A and stops here. The
// root has no chain to walk and passes.
QCoro::Task<> FolderOperations::moveFolder(Folder folder, std::optional<QString> targetId) {
  if (isFolderOrBelow(_sidebar.state().folders, targetId, folder.id)) co_return;
  auto move = written(_sidebar.repo().moveFolder(folder.id, targetId));
  if (!co_await std::move(move)) co_return;
  auto reload = reloadAfterWrite();
  co_await std::move(reload);
}

QCoro::Task<> FolderOperations::deleteFolder(Folder folder) {
  QPointer<FolderOperations> self(this);
  // Read before the delete: the lists may be read again while it runs.
  const QList<Folder> before = _sidebar.state().folders;
  auto remove = written(_sidebar.repo().softDeleteFolder(folder.id));
  if (!co_await std::move(remove)) co_return;
  // The notes open from the folder went to the trash with it, here: their tabs close now, each
  // saved into its note as a closed tab is, before their deletion comes back from the server and
  // would read as one made elsewhere.
  const QHash<QString, std::optional<QString>> open = _sidebar.host().openNoteFolders();
  // The map is a local copy, so closing tabs can't disturb the iteration. A note without a folder
  // has an empty value, which is never at or below the deleted folder, so its tab stays.
  for (auto it = open.cbegin(); it != open.cend(); ++it)
    if (isFolderOrBelow(before, it.value(), folder.id)) _sidebar.host().closeTab(it.key());
  // The current folder may lie below the deleted one: it went to the trash too.
  const std::optional<QString> current = _sidebar.state().selectedFolderId;
  // This comes before the reloads so that the note list loaded at the end is that of the root and
  // not of the deleted folder.
  if (current && isFolderOrBelow(before, current, folder.id)) _sidebar.setSelectedFolderId(std::nullopt);
  auto reload = reloadAfterWrite();
  co_await std::move(reload);
  // The hook may be unset. The selection is read again after the refresh, so the notes loaded
  // belong to whatever is selected by then.
  if (!self || !_sidebar.loadNotes) co_return;
  try {
    auto load = _sidebar.loadNotes(_sidebar.state().selectedFolderId);
    co_await std::move(load);
  } catch (...) {
    // The note list shows its own failure state.
  }
}

// Locking first asks for a new PIN and keeps only its hash; unlocking first has the host check
// against the stored one. Either being cancelled or refused ends the operation before anything is
// written.
QCoro::Task<> FolderOperations::toggleFolderLock(Folder folder) {
  QPointer<FolderOperations> self(this);
  SidebarHost &host = _sidebar.host();
  const bool locking = !folder.locked;
  std::optional<QString> hash;
  if (locking) {
    auto ask = host.promptNewPinHash();
    hash = co_await std::move(ask);
    if (!self || !hash) co_return;
  } else {
    auto unlock = host.unlock(folder.id, folder.locked, folder.lockPinHash);
    const bool ok = co_await std::move(unlock);
    if (!self || !ok) co_return;
  }
  // The prompt may have been open for long; if the shell is no longer shown, the lock state is
  // left as it was.
  if (!host.shellShown()) co_return;
  try {
    // Unlocking passes no hash.
    auto write = _sidebar.repo().setFolderLocked(folder.id, locking, locking ? hash : std::nullopt);
    co_await std::move(write);
  } catch (...) {
    if (self) showFailure(std::current_exception());
  }
  if (!self || !host.shellShown()) co_return;
  if (locking) host.markUnlocked(folder.id);
  auto reload = reloadAfterWrite();
  co_await std::move(reload);
}

// No name is asked: the folder gets the default one, and the last argument is true where
// createFolder passes false. Whether the place may hold a workspace is decided earlier, when
// menuEntries consults canHostWorkspace.
QCoro::Task<> FolderOperations::createWorkspace(std::optional<Folder> folder) {
  QPointer<FolderOperations> self(this);
  const std::optional<QString> parent = folder ? std::optional<QString>(folder->id) : std::nullopt;
  try {
    auto create = _sidebar.repo().createFolder(texts().workspaceDefaultName(), parent, true);
    co_await std::move(create);
  } catch (...) {
    if (self) showFailure(std::current_exception());
    co_return;
  }
  if (!self) co_return;
  if (parent) _sidebar.expandFolderPath(*parent);
  auto reload = reloadAfterWrite();
  co_await std::move(reload);
}

QCoro::Task<> FolderOperations::deleteSharedFolder(Folder folder, Share share) {
  QPointer<FolderOperations> self(this);
  // The confirmation names the owner by name, then by e-mail address; a name that is present but
  // empty counts as missing. With neither the text gets an empty string.
  const QString owner = share.ownerName && !share.ownerName->isEmpty() ? *share.ownerName
                        : share.ownerEmail                            ? *share.ownerEmail
                                                                      : QString();
  auto ask = _sidebar.host().confirm(texts().deleteSharedFolderTitle(),
                                     texts().deleteSharedFolderBody(folder.name, owner), texts().delete_());
  const bool yes = co_await std::move(ask);
  if (!self || !yes || !_sidebar.host().shellShown()) co_return;
  auto remove = written(_sidebar.repo().softDeleteSharedFolder(folder.id));
  if (!co_await std::move(remove)) co_return;
  const QList<Folder> &shared = _sidebar.state().sharedFolders;
  QSet<QString> seen;
  // Walks up from the selected folder to see whether it lay in the deleted one. With S > D > N, N
  // selected and D deleted, the walk goes N, D, matches, and selects S. The set of seen
  // identifiers ends the walk if parents form a loop.
  std::optional<QString> walk = _sidebar.state().selectedFolderId;
  while (walk && !seen.contains(*walk)) {
    seen.insert(*walk);
    // Compared before the lookup, so the match does not depend on the deleted folder still being
    // in the list. The loop ends after the await, and the reference into the state is not used
    // again.
    if (*walk == folder.id) {
      auto select = _sidebar.selectFolder(folder.parentId);
      co_await std::move(select);
      if (!self) co_return;
      break;
    }
    const Folder *f = findFolder(shared, *walk);
    if (!f) break;
    walk = f->parentId;
  }
  auto reload = _sidebar.loadShares();
  co_await std::move(reload);
}
