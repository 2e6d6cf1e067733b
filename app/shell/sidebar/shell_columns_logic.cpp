/*
 * Connects the sidebar, the note list and the folder operations to the shell. ShellSidebarRepo
 * gives them data through the shell's repository, and ShellSidebarHost turns their requests into
 * dialogs, tabs, searches and changes of the shared ShellState. The constructor builds repository
 * and host first, then the sidebar controller over them, then the list and the operations over the
 * sidebar, and links them with callbacks. Change signals travel outward from these controllers to
 * the ShellController's own signals. Folder hooks may be set later, since the host and the logic
 * share one hooks object.
 */
#include "app/shell/sidebar/shell_columns_logic.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <stdexcept>
#include <utility>

#include "app/account/mcp_connection_provider.h"
#include "app/shell/app_context.h"
#include "app/data/local_notes_repository.h"
#include "app/data/notes_repository.h"
#include "app/l10n/app_localizations.h"
#include "app/note_session/note_session.h"
#include "app/settings/app_settings.h"
#include "app/settings/pin_hash.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_repo.h"
#include "app/shell/sidebar/folder_queries.h"

namespace detail_shell_columns_logic {

// Some calls go to the ShellRepo, others to the notes repository it hands out. The latter fetch
// that repository anew at each call, so nothing here is tied to one instance.
class ShellSidebarRepo final : public SidebarRepo {
 public:
  explicit ShellSidebarRepo(ShellRepo &repo) : _repo(repo) {}

  QCoro::Task<QList<Folder>> fetchFolders() override {
    // The handle is a local so that it stays in the coroutine frame until the await below is over.
    auto notes = _repo.notes();
    auto step = notes->fetchFolders();
    co_return co_await std::move(step);
  }
  // Not a coroutine: it returns the ShellRepo's task as it is, so there is nothing here to keep
  // across a wait.
  QCoro::Task<QList<NoteMeta>> recentNotes() override { return _repo.recentNotes(); }
  QCoro::Task<std::vector<std::pair<QString, int>>> fetchAllTags() override { return _repo.fetchAllTags(); }
  QCoro::Task<QList<NoteMeta>> fetchTemplates() override { return _repo.fetchTemplates(); }
  QCoro::Task<QList<NoteMeta>> fetchNotesByIds(QStringList ids) override {
    auto notes = _repo.notes();
    auto step = notes->fetchNotesByIds(ids);
    co_return co_await std::move(step);
  }
  QCoro::Task<QList<NoteMeta>> fetchNotes(std::optional<QString> folderId, NoteSort sort) override {
    return _repo.fetchNotes(folderId, sort);
  }
  QCoro::Task<QList<Shortcut>> fetchShortcuts() override {
    auto notes = _repo.notes();
    auto step = server(*notes).fetchShortcuts();
    co_return co_await std::move(step);
  }
  QCoro::Task<QList<Share>> fetchIncomingShares() override {
    auto notes = _repo.notes();
    auto step = server(*notes).fetchIncomingShares();
    co_return co_await std::move(step);
  }
  QCoro::Task<QList<NoteMeta>> fetchSharedNotesByIds(QStringList ids) override {
    auto notes = _repo.notes();
    // With a local-first repository the backend side is asked by id; with another kind the
    // ShellRepo has its own call for shared notes.
    if (dynamic_cast<LocalNotesRepository *>(notes.get())) {
      auto step = server(*notes).fetchNotesByIds(ids);
      co_return co_await std::move(step);
    }
    auto step = _repo.fetchSharedNotesByIds(ids);
    co_return co_await std::move(step);
  }
  QCoro::Task<QList<Folder>> fetchSharedFolders() override {
    auto notes = _repo.notes();
    auto step = server(*notes).fetchSharedFolders();
    co_return co_await std::move(step);
  }
  QCoro::Task<QList<NoteMeta>> fetchSharedFolderNotes(QString folderId, NoteSort sort) override {
    return _repo.fetchSharedFolderNotes(folderId, sort);
  }
  QCoro::Task<Folder> createFolder(QString name, std::optional<QString> parentId, bool agentWorkspace) override {
    auto notes = _repo.notes();
    if (agentWorkspace) {
      auto *local = dynamic_cast<LocalNotesRepository *>(notes.get());
      // Only the local store's createFolder takes the workspace flag. As this is a coroutine, the
      // exception comes out where the task is awaited, not at the call.
      if (!local) throw std::runtime_error("AI workspaces need the local store");
      auto step = local->createFolder(name, parentId, true);
      co_return co_await std::move(step);
    }
    // An ordinary folder goes through the ShellRepo, which gets no flag.
    auto step = _repo.createFolder(name, parentId);
    co_return co_await std::move(step);
  }
  QCoro::Task<Folder> createFolderInSharedFolder(QString name, QString parentId) override {
    auto notes = _repo.notes();
    auto step = notes->createFolderInSharedFolder(name, parentId);
    co_return co_await std::move(step);
  }
  QCoro::Task<> renameFolder(QString id, QString name) override { return _repo.renameFolder(id, name); }
  QCoro::Task<> moveFolder(QString id, std::optional<QString> parentId) override { return _repo.moveFolder(id, parentId); }
  QCoro::Task<> softDeleteFolder(QString id) override { return _repo.softDeleteFolder(id); }
  QCoro::Task<> setFolderLocked(QString id, bool locked, std::optional<QString> hash) override {
    return _repo.setFolderLocked(id, locked, hash);
  }
  QCoro::Task<> softDeleteSharedFolder(QString id) override {
    auto notes = _repo.notes();
    auto step = notes->softDeleteSharedFolder(id);
    co_await std::move(step);
  }
  QCoro::Task<> updateFolderSort(QString id, NoteSort sort) override { return _repo.updateFolderSort(id, sort); }
  QCoro::Task<> acceptShare(QString id) override {
    auto notes = _repo.notes();
    auto step = notes->acceptShare(id);
    co_await std::move(step);
  }
  QCoro::Task<> revokeShare(QString id) override {
    auto notes = _repo.notes();
    auto step = notes->revokeShare(id);
    co_await std::move(step);
  }
  QCoro::Task<> removeShortcut(QString id) override {
    auto notes = _repo.notes();
    auto step = notes->removeShortcut(id);
    co_await std::move(step);
  }
  QCoro::Task<> reorderShortcuts(QStringList ids) override {
    auto notes = _repo.notes();
    auto step = notes->reorderShortcuts(ids);
    co_await std::move(step);
  }
  QCoro::Task<> clearRecent(QString id) override {
    auto notes = _repo.notes();
    auto step = notes->clearRecent(id);
    co_await std::move(step);
  }

 private:
  // The local-first repository answers an empty list offline; its backend side fails instead.
  static NotesRepo &server(NotesRepo &notes) {
    // The pointer form of dynamic_cast gives null for another kind of repository, which is then
    // used as its own backend. The returned reference is valid only while the notes repository
    // lives, so callers keep their handle in a local.
    if (auto *local = dynamic_cast<LocalNotesRepository *>(&notes)) return local->server();
    return notes;
  }
  ShellRepo &_repo;
};

// Holds plain references to the controller and the state, so both must outlive it. The hooks are
// shared with ShellColumnsLogic, whose setters can fill or replace them after the host is built.
class ShellSidebarHost final : public SidebarHost {
 public:
  ShellSidebarHost(ShellController &controller, ShellState &state, std::shared_ptr<ShellColumnsLogic::FolderHooks> hooks)
      : _c(controller), _s(state), _hooks(std::move(hooks)) {}

  bool shellShown() const override { return _c.alive(); }
  void showMessage(const QString &text) override { _c.snack(text); }
  // The shell's text prompt, as a note's rename asks: the field's label, and "OK".
  QCoro::Task<std::optional<QString>> promptText(QString title, QString label, QString initial) override {
    auto ask = _c.dialogs().prompt(title, label, initial, _c.texts().ok());
    std::optional<QString> answer = co_await std::move(ask);
    // No answer stays nullopt, while an answer of blanks becomes an empty string: "  Work " gives
    // "Work", "   " gives "". Callers have to tell the two apart.
    if (answer) answer = answer->trimmed();
    co_return answer;
  }
  // The sidebar's one question (deleting a shared subfolder, which its owner can restore) confirms
  // with a filled button in the primary colours.
  QCoro::Task<bool> confirm(QString title, QString body, QString confirmLabel) override {
    return _c.dialogs().confirm(title, body, confirmLabel, false);
  }
  QCoro::Task<std::optional<QString>> promptNewPinHash() override {
    auto asking = _c.dialogs().promptNewPin();
    const std::optional<QString> pin = co_await std::move(asking);
    if (!pin) co_return std::nullopt;
    const QString chosen = pin->trimmed();
    // Hashing runs on the thread pool so that the window stays responsive meanwhile. The lambda
    // has its own copy of the PIN, already trimmed, so " 1234 " and "1234" hash the same input.
    auto hashing = QtConcurrent::run([chosen] { return hashPinEncoded(chosen); });
    co_return co_await hashing;
  }
  QCoro::Task<bool> unlock(QString id, bool locked, std::optional<QString> pinHash) override {
    return _c.ensureUnlocked(id, locked, pinHash);
  }
  void markUnlocked(const QString &id) override { _s.unlockedIds.insert(id); }
  // The outer optional is empty when there is no answer, also when no chooser is set; the inner
  // one belongs to the answer itself and may be empty in a real one. The two must not be merged.
  QCoro::Task<std::optional<std::optional<QString>>> chooseFolder(QString excludedId) override {
    // Held here: the chooser's own state lives as long as this wait.
    const ShellFolderChooser choose = _hooks->choose;
    if (!choose) co_return std::nullopt;
    auto asking = choose(std::optional<QString>(excludedId));
    co_return co_await std::move(asking);
  }
  QHash<QString, std::optional<QString>> openNoteFolders() const override {
    QHash<QString, std::optional<QString>> open;
    // A session whose note has no folder still gets an entry, with nullopt as value. Should two
    // sessions share a note id, the later one's folder replaces the earlier.
    for (NoteSession *s : _c.sessions()) open.insert(s->meta().id, s->meta().folderId);
    return open;
  }
  void closeTab(const QString &noteId) override { _c.closeTabIfOpen(noteId); }
  void openNote(const NoteMeta &note, bool newTab) override {
    // A new tab goes straight to selectNote; otherwise the controller's own sidebar path decides
    // how the note opens.
    runQuietly(newTab ? _c.selectNote(note, true) : _c.openNoteFromSidebar(note));
  }
  void selectNote(const NoteMeta &note) override { runQuietly(_c.selectNote(note, false)); }
  bool desktopLayout() const override { return !_c.isPhoneLayout(); }
  // Choosing a folder ends both a multi-selection and a search. All state is changed before the
  // signals go out, so that directly connected slots don't read a mix of old search and new
  // folder.
  void folderSelected(bool reveal) override {
    _s.selectedNoteIds.clear();
    _s.selectionAnchor.reset();
    _s.searchText.clear();
    _s.searchNotes.clear();
    _s.searchFolders.clear();
    if (reveal) {
      // Both layouts are served: the state flag is for the phone, the saved setting for the notes
      // column.
      _s.phoneShowNotes = true;
      _c.settings().setNotesColumnVisible(true);
    }
    Q_EMIT _c.searchChanged();
    Q_EMIT _c.changed();
  }
  void searchFor(const QString &text) override {
    // A lone "#" starts the tag search and leaves the search text to the controller; "#work" is
    // searched like other text.
    if (text == QLatin1String("#")) {
      _c.startTagSearch();
      return;
    }
    // The field shows what is searched for: "#tag" from a chip, nothing after "Clear search".
    _s.searchText = text;
    // Sent before the search starts, so the field and the search button follow at once rather than
    // after the results.
    Q_EMIT _c.searchChanged();
    runQuietly(_c.search(text));
  }
  bool searchActive() const override { return !_s.searchText.isEmpty(); }
  void shareFolder(const QString &folderId, const QString &name) override {
    // Without a hook the general shares screen opens, and the folder's id and name are not passed
    // on.
    if (_hooks->shareFolder) _hooks->shareFolder(folderId, name);
    else _c.dialogs().openScreen(ShellScreen::shares);
  }
  void exportFolder(const QString &folderId, const QString &name) override {
    if (_hooks->exportFolder) _hooks->exportFolder(folderId, name);
    else _c.dialogs().openScreen(ShellScreen::exportChooser);
  }

 private:
  // Starts a task nobody waits for. The task moves into the wrapper's parameter, and thus into a
  // coroutine frame that lives until it finishes. The lambda must stay without captures: it is
  // gone when this function returns, while its coroutine may still be running.
  static void runQuietly(QCoro::Task<> task) {
    auto run = [](QCoro::Task<> t) -> QCoro::Task<> {
      try {
        co_await std::move(t);
      } catch (...) {
        // The window shows its own failures.
      }
    };
    auto detached = run(std::move(task));
  }
  ShellController &_c;
  ShellState &_s;
  std::shared_ptr<ShellColumnsLogic::FolderHooks> _hooks;
};

}  // namespace detail_shell_columns_logic

// The result refers to repo without owning it, so repo must outlive it.
std::unique_ptr<SidebarRepo> makeShellSidebarRepo(ShellRepo &repo) {
  return std::make_unique<detail_shell_columns_logic::ShellSidebarRepo>(repo);
}

// The host copies _hooks here, so _hooks must be declared before _host and hold an object by then.
// The controller's repository, settings and clock are used during construction and must be ready.
// Controller, state and context are kept by reference or pointer and must outlive this object.
ShellColumnsLogic::ShellColumnsLogic(ShellController &controller, ShellState &state, AppContext *context)
    : _repo(makeShellSidebarRepo(controller.repo())),
      _host(std::make_unique<detail_shell_columns_logic::ShellSidebarHost>(controller, state, _hooks)) {
  _sidebar = std::make_unique<SidebarController>(state, *_repo, *_host);
  // The written return type matters: without it the lambda would return a copy of the texts, not
  // the controller's own object.
  _sidebar->texts = [&controller]() -> const AppLocalizations & { return controller.texts(); };
  AppSettings &settings = controller.settings();
  _list = std::make_unique<NoteListController>(
      *_sidebar,
      NoteListSettings{[&settings] { return settings.values().showDotNotes; },
                       [&settings](bool show) { settings.setShowDotNotes(show); },
                       [&settings] { return settings.values().rootSort; },
                       [&settings](NoteSort sort) { settings.setRootSort(sort); }},
      controller.clock());
  // The caller's note is only a reference, so the coroutine takes a copy; the QPointer is tested
  // before use in case the controller is gone. As in runQuietly, the inner lambda captures nothing
  // because its coroutine can outlive it.
  _list->openNote = [&controller](const NoteMeta &note, bool newTab) {
    auto run = [](QPointer<ShellController> c, NoteMeta n, bool tab) -> QCoro::Task<> {
      try {
        if (!c) co_return;
        auto open = c->selectNote(n, tab);
        co_await std::move(open);
      } catch (...) {
        // selectNote shows its own failure.
      }
    };
    auto detached = run(QPointer<ShellController>(&controller), note, newTab);
  };
  // Reads and resets the flag in one step, so a stale state is reported once: the first call gives
  // true, the next false until it is set again.
  _list->modifiersStale = [&state] { return std::exchange(state.modifiersStale, false); };
  NoteListController *list = _list.get();
  // The list needs the sidebar at construction, so the way back from sidebar to list is added
  // afterwards by callbacks. They hold a raw pointer and must not run after _list is gone.
  _sidebar->loadNotes = [list](std::optional<QString> id) { return list->loadNotes(id); };
  _sidebar->folderSortDiffers = [list, &state](std::optional<QString> id) {
    // Compares the order wanted for the folder with the one recorded in the state for the notes.
    return list->sortForFolder(id) != state.notesSort;
  };
  _ops = std::make_unique<FolderOperations>(*_sidebar);
  // Asked at each call, not stored. A missing context or connection provider counts as not
  // writable.
  _ops->hasWritableMcp = [context] { return context && context->mcpConnection && context->mcpConnection->writable(); };
  // The folder section's workspace button and the rows' workspace entry come and go with the
  // flag, also when it changes while the home is shown (writing allowed on the connections page).
  if (context && context->mcpConnection)
    QObject::connect(context->mcpConnection, &McpConnectionProvider::changed, _sidebar.get(), &SidebarController::changed);
  // One sidebar change sends two signals, the specific one first; a change of the list below sends
  // only notesChanged.
  QObject::connect(_sidebar.get(), &SidebarController::changed, &controller, [&controller] {
    Q_EMIT controller.sidebarChanged();
    Q_EMIT controller.changed();
  });
  QObject::connect(_list.get(), &NoteListController::changed, &controller, [&controller] { Q_EMIT controller.notesChanged(); });
}

ShellColumnsLogic::~ShellColumnsLogic() = default;

// The host reads the hook when it is used, so setting it takes effect at once. An empty function
// turns choosing off: chooseFolder then answers nullopt. A wait already under way keeps its own
// copy of the old chooser.
void ShellColumnsLogic::setFolderChooser(ShellFolderChooser chooser) { _hooks->choose = std::move(chooser); }

void ShellColumnsLogic::setFolderShare(std::function<void(const QString &, const QString &)> run) {
  _hooks->shareFolder = std::move(run);
}

// An empty function brings back the fallback, the export chooser screen.
void ShellColumnsLogic::setFolderExport(std::function<void(const QString &, const QString &)> run) {
  _hooks->exportFolder = std::move(run);
}
