/*
 * Ties the note actions to the home window in both directions. Going in, the actions get a host of
 * callbacks that read the controller's state at the moment of the call and pass commands on to it.
 * Going out, the note list, the sidebar, the templates panel and the editor page get callbacks
 * that start the actions' commands. Callbacks can still be held after the window, the controller
 * or the actions have gone, so they carry QPointers or a weak token to test for that. The
 * destructor takes back the two hooks set in the controller.
 */
#include "app/shell/shell_note_actions.h"

#include <QPointer>
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "app/l10n/app_localizations.h"
#include "app/note_actions/note_menu_popup.h"
#include "app/note_actions/templates_panel.h"
#include "app/note_session/note_session.h"
#include "app/shell/notelist/note_list_view.h"
#include "app/l10n/app_localizations.h"
#include "app/page/editor_page.h"
#include "engine/core/location/selection.h"
#include "engine/editor_state/editor_state.h"
#include "app/shell/shell_repo.h"
#include "app/settings/app_settings.h"
#include "app/shell/shell_controller.h"
#include "app/shell/sidebar/shell_columns_logic.h"
#include "app/shell/sidebar/sidebar_controller.h"
#include "app/shell/sidebar/sidebar_view.h"
#include "app/widgets/shell_dialogs.h"

namespace detail_shell_note_actions {

// Returns a copy, so the result stays valid when the list searched was a temporary.
std::optional<Folder> folderById(const QList<Folder> &folders, const QString &id) {
  for (const Folder &f : folders)
    if (f.id == id) return f;
  return std::nullopt;
}

}  // namespace detail_shell_note_actions

// The four lists are copies of the state at this moment, while folder contents and search results
// are fetched from the repository when the picker asks for them.
NoteLinkPickerSources shellNoteLinkSources(ShellController &controller) {
  QPointer<ShellController> shell = &controller;
  const ShellState &s = controller.state();
  NoteLinkPickerSources sources;
  sources.folders = s.folders;
  sources.recent = s.recentNotes;
  sources.shared = s.sharedNotes.values();
  // localeAwareCompare() puts accented letters where the user's locale expects them, which a
  // comparison by code point does not.
  std::sort(sources.shared.begin(), sources.shared.end(),
            [](const NoteMeta &a, const NoteMeta &b) { return a.title.localeAwareCompare(b.title) < 0; });
  // A shortcut that points to no note, or to one that is not in shortcutNotes, is left out. The
  // others keep the order of the shortcuts.
  for (const Shortcut &shortcut : s.shortcuts)
    if (shortcut.noteId && s.shortcutNotes.contains(*shortcut.noteId))
      sources.shortcuts.append(s.shortcutNotes.value(*shortcut.noteId));
  // The captures of a lambda coroutine live in the lambda object, not in the coroutine's frame. So
  // `shell` is read before the first suspension and not after it, a rule the coroutine callbacks
  // of the host keep too. Parameters taken by value do live in the frame and may be used later.
  sources.loadFolder = [shell](std::optional<QString> folderId) -> QCoro::Task<QList<NoteMeta>> {
    if (!shell) co_return QList<NoteMeta>();
    auto fetching = shell->repo().fetchNotes(std::move(folderId), NoteSort::titleAsc);
    co_return co_await std::move(fetching);
  };
  sources.search = [shell](QString query) -> QCoro::Task<QList<NoteMeta>> {
    if (!shell) co_return QList<NoteMeta>();
    auto searching = shell->repo().searchNotes(std::move(query));
    co_return co_await std::move(searching);
  };
  return sources;
}

// The callbacks look the state up at each call, so a host can be built once and kept. Lists are
// returned as copies, which a caller can hold across an await while the state changes.
NoteActionsHost shellNoteActionsHost(ShellController &controller, QWidget *window) {
  QPointer<ShellController> shell = &controller;
  QPointer<QWidget> view = window;
  // Own folders come before shared ones; folderById() takes the first match.
  auto all = [shell] { return shell ? shell->state().folders + shell->state().sharedFolders : QList<Folder>(); };
  NoteActionsHost host;
  host.l10n = [shell]() -> const AppLocalizations & { return shell->texts(); };
  // The controller can report that it is no longer alive while its object still exists, so the
  // pointer alone is not enough.
  host.isMounted = [shell, view] { return shell && shell->alive() && view; };
  host.isPhoneLayout = [shell] { return shell && shell->isPhoneLayout(); };
  host.folders = [shell] { return shell ? shell->state().folders : QList<Folder>(); };
  host.allFolders = all;
  host.sharedFolders = [shell] { return shell ? shell->state().sharedFolders : QList<Folder>(); };
  host.shownNotes = [shell] { return shell ? shell->state().notes : QList<NoteMeta>(); };
  host.recentNotes = [shell] { return shell ? shell->state().recentNotes : QList<NoteMeta>(); };
  host.shortcuts = [shell] { return shell ? shell->state().shortcuts : QList<Shortcut>(); };
  host.selectedFolderId = [shell] { return shell ? shell->state().selectedFolderId : std::nullopt; };
  host.newNoteFolderId = [shell] { return shell ? shell->columns().sidebar().newNoteFolder() : std::nullopt; };
  // With no folder selected, or with an id found in neither list, the root folder's name is given,
  // so the result is empty only without a controller.
  host.currentFolderName = [shell, all] {
    if (!shell) return QString();
    const std::optional<QString> id = shell->state().selectedFolderId;
    if (!id) return shell->texts().rootFolder();
    const std::optional<Folder> f = detail_shell_note_actions::folderById(all(), *id);
    return f ? f->name : shell->texts().rootFolder();
  };
  host.isSharedFolder = [shell](const QString &id) {
    return shell && detail_shell_note_actions::folderById(shell->state().sharedFolders, id).has_value();
  };
  host.tellIfShareGone = [shell](QString folderId) -> QCoro::Task<bool> {
    if (!shell) co_return false;
    auto telling = shell->columns().sidebar().tellIfShareGone(std::move(folderId));
    co_return co_await std::move(telling);
  };
  host.incomingShareFor = [shell](const NoteMeta &note) -> std::optional<Share> {
    if (!shell) return std::nullopt;
    return shell->incomingShareFor(note);
  };
  // A note without a folder has no shared workspace. For a folder that is not among the shared
  // ones the search hands an empty value to workspaceRootFor().
  host.sharedWorkspaceOf = [shell](const NoteMeta &note) -> std::optional<Folder> {
    if (!shell || !note.folderId) return std::nullopt;
    const QList<Folder> shared = shell->state().sharedFolders;
    return workspaceRootFor(detail_shell_note_actions::folderById(shared, *note.folderId), shared);
  };
  // An empty display name counts as no name, so callers have one case to handle.
  host.profileName = [shell]() -> std::optional<QString> {
    if (!shell || !shell->state().profile || shell->state().profile->displayName.isEmpty()) return std::nullopt;
    return shell->state().profile->displayName;
  };
  host.copyBeforeClearChecked = [shell] { return shell && shell->settings().values().copyBeforeClearChecked; };
  host.copyCheckedOnly = [shell] { return shell && shell->settings().values().copyCheckedOnly; };
  host.sessionFor = [shell](const QString &id) { return shell ? shell->sessionFor(id) : nullptr; };
  host.activeSession = [shell] { return shell ? shell->session() : nullptr; };
  host.selectNote = [shell](NoteMeta note, bool newTab) -> QCoro::Task<> {
    if (!shell) co_return;
    co_await shell->selectNote(std::move(note), newTab);
  };
  host.closeTabIfOpen = [shell](const QString &id) {
    if (shell) shell->closeTabIfOpen(id);
  };
  host.reloadNotes = [shell]() -> QCoro::Task<> {
    if (!shell) co_return;
    // Uses the folder that is selected when the reload is asked for, not the one at the time the
    // host was built.
    co_await shell->loadNotes(shell->state().selectedFolderId);
  };
  host.leaveShare = [shell](Share share) -> QCoro::Task<> {
    if (!shell) co_return;
    co_await shell->columns().sidebar().leaveShare(std::move(share));
  };
  host.refreshSidebar = [shell]() -> QCoro::Task<> {
    if (!shell) co_return;
    co_await shell->refreshSidebar();
  };
  host.snack = [shell](const QString &text) {
    if (shell) shell->snack(text);
  };
  host.clearSelectedNotes = [shell] {
    if (shell) shell->clearNoteSelection();
  };
  host.ensureActiveNote = [shell](NoteMeta note) -> QCoro::Task<bool> {
    if (!shell) co_return false;
    co_return co_await shell->ensureActiveNote(std::move(note));
  };
  host.reloadSession = [shell](QString id) -> QCoro::Task<> {
    if (!shell) co_return;
    co_await shell->reloadSession(std::move(id));
  };
  host.updateSessionMeta = [shell](const NoteMeta &note) {
    if (!shell) return;
    // A note without a session has nothing to update. changed() comes after setMeta(), so
    // listeners already read the new data.
    if (NoteSession *session = shell->sessionFor(note.id)) {
      session->setMeta(note);
      Q_EMIT session->changed();
    }
  };
  host.showFolder = [shell](std::optional<QString> id) -> QCoro::Task<> {
    if (!shell) co_return;
    co_await shell->selectFolder(std::move(id), true);
  };
  host.openNoteFromSidebar = [shell](NoteMeta note) -> QCoro::Task<> {
    if (!shell) co_return;
    co_await shell->openNoteFromSidebar(std::move(note));
  };
  host.showNotesColumn = [shell] {
    // The setting is written only when the column is hidden, so showing a visible column changes
    // nothing.
    if (shell && !shell->settings().values().notesColumnVisible) shell->settings().setNotesColumnVisible(true);
  };
  host.ensureUnlocked = [shell](NoteMeta note) -> QCoro::Task<bool> {
    if (!shell) co_return false;
    co_return co_await shell->ensureUnlocked(note.id, note.locked, note.lockPinHash, shell->forgetLockOf(note.id));
  };
  host.markUnlocked = [shell](const QString &id) {
    if (shell) shell->markUnlocked(id);
  };
  // The note is the open one by now: its current content, unsaved edits included, goes on paper.
  host.printNote = [shell](NoteMeta) -> QCoro::Task<> {
    if (!shell) co_return;
    co_await shell->exportOpenNote(QStringLiteral("print"));
  };
  host.moveNoteToVault = [shell](NoteMeta note) -> QCoro::Task<> {
    if (!shell) co_return;
    co_await shell->moveNoteToVault(std::move(note));
  };
  host.setLocale = [shell](const QString &language) {
    if (shell) shell->settings().setLocale(LocaleId(language));
  };
  // The sources are collected anew for each opening, so the picker starts from the lists of that
  // moment. A picker closed without a choice and a window that has gone both give nullopt.
  host.noteLinkPicker = [shell, view](QString prefill) -> QCoro::Task<std::optional<std::pair<QString, QString>>> {
    if (!shell || !view) co_return std::nullopt;
    auto picking = showNoteLinkPicker(view, std::move(prefill), shellNoteLinkSources(*shell), shell->clock());
    const std::optional<NoteLinkChoice> choice = co_await std::move(picking);
    if (!choice) co_return std::nullopt;
    co_return std::make_pair(choice->noteId, choice->text);
  };
  return host;
}

// The order is fixed by what each step needs: the dialogs exist before the actions, which are
// given a reference to them, and the controller's hooks come last because they point to the
// actions.
ShellNoteActions::ShellNoteActions(ShellController &shell, std::shared_ptr<NoteActionsStore> store, QWidget *window,
                                   std::function<QCoro::Task<>(NoteMeta, std::optional<QString>)> shareDialog)
    : _shell(&shell) {
  QPointer<ShellController> controller = &shell;
  NoteActionDialogsOptions options;
  options.l10n = [controller]() -> const AppLocalizations & { return controller->texts(); };
  options.clock = &shell.clock();
  options.strikethroughDone = [controller] { return controller && controller->settings().values().strikethroughDone; };
  options.dimChecked = [controller] { return controller && controller->settings().values().dimChecked; };
  options.snack = [controller](const QString &text) {
    if (controller) controller->snack(text);
  };
  _dialogs = std::make_unique<WidgetNoteDialogs>(window, std::move(options));
  NoteActionsHost host = shellNoteActionsHost(shell, window);
  // shellNoteActionsHost() leaves this callback empty, so it is filled in before the host is moved
  // into the actions.
  host.shareDialog = std::move(shareDialog);
  _actions = std::make_unique<NoteActions>(std::move(store), std::move(host), *_dialogs, shell.clock());
  // The window is watched by a QPointer and may go first. The clock is held by a plain pointer and
  // must live as long as the flash callback.
  QPointer<QWidget> flashOver = window;
  Clock *clock = &shell.clock();
  _actions->templates.flash = [flashOver, clock](const QString &text) {
    if (flashOver) showCenteredFlash(flashOver, text, *clock);
  };
  NoteActions *actions = _actions.get();
  // These two hooks hold a plain pointer to the actions without a test of their own; they rely on
  // the destructor to empty them in time.
  shell.setNoteCreator([actions] { return actions->commands.createNote(); });
  shell.setTrashLoader([actions] { return actions->trash.loadTrash(); });
}

// A destructor's body runs before the members are destroyed, so the controller loses both hooks
// while the actions they point to still exist.
ShellNoteActions::~ShellNoteActions() {
  if (!_shell) return;
  _shell->setNoteCreator({});
  _shell->setTrashLoader({});
}

// The hooks may be kept longer than this object. Each holds a weak reference to _alive and touches
// the plain `actions` pointer only after finding it not expired; the connect functions below work
// the same way.
ShellEditorPageHooks ShellNoteActions::editorPageHooks() {
  std::weak_ptr<bool> alive = _alive;
  NoteActions *actions = _actions.get();
  ShellEditorPageHooks hooks;
  hooks.upload = [alive, actions](QByteArray bytes, QString fileName,
                                  QString mime) -> QCoro::Task<AttachmentUploadResult> {
    // There is no result to give, so the upload ends with an exception, which reaches the caller
    // when it awaits the task.
    if (alive.expired()) throw std::runtime_error("window closed");
    auto uploading = actions->commands.uploadAttachment(std::move(bytes), std::move(fileName), std::move(mime));
    co_return co_await std::move(uploading);
  };
  hooks.openNote = [alive, actions](const QString &noteId, bool newTab) {
    // The callback returns nothing and cannot await, so the command goes to run().
    if (!alive.expired()) actions->run(actions->commands.openNoteLink(noteId, newTab));
  };
  hooks.insertNoteLink = [alive, actions](EditorState &state, const Selection &selection) {
    if (!alive.expired()) actions->run(actions->commands.insertNoteLinkInto(&state, selection));
  };
  return hooks;
}

void ShellNoteActions::connectNoteList(NoteListView &view) {
  std::weak_ptr<bool> alive = _alive;
  NoteActions *actions = _actions.get();
  QPointer<NoteListView> list = &view;
  view.onNoteMenu = [alive, actions, list](const NoteMeta &note, const QRect &at) {
    // The list is tested as well, because the menu is opened with it and with a rectangle.
    if (!alive.expired() && list) popUpNoteMenu(*actions, note, list, at);
  };
  view.onDeleteNotes = [alive, actions](const QStringList &ids) {
    if (!alive.expired()) actions->run(actions->commands.deleteNotes(ids));
  };
  view.onMoveNotes = [alive, actions](const QStringList &ids) {
    if (alive.expired()) return;
    // A lambda without captures, given its data as parameters: the lambda object is gone after
    // this statement while the coroutine may still wait for the folder choice. The ids are copied
    // into its frame. The mover is a reference and belongs to the actions.
    actions->run([](NoteMover &mover, QStringList noteIds) -> QCoro::Task<> {
      auto choosing = mover.chooseFolder();
      const std::optional<FolderChoice> choice = co_await std::move(choosing);
      // Ending without a choice leaves the notes where they are.
      if (!choice) co_return;
      co_await mover.moveNotes(std::move(noteIds), choice->folderId);
    }(actions->mover, ids));
  };
  view.onGallery = [alive, actions] {
    if (!alive.expired()) actions->run(actions->gallery.openGallery());
  };
}

void ShellNoteActions::connectSidebar(SidebarView &view) {
  std::weak_ptr<bool> alive = _alive;
  NoteActions *actions = _actions.get();
  view.onEmptyTrash = [alive, actions] {
    if (!alive.expired()) actions->run(actions->trash.emptyTrash());
  };
}

void ShellNoteActions::connectTemplatesPanel(TemplatesPanel &panel) {
  std::weak_ptr<bool> alive = _alive;
  NoteActions *actions = _actions.get();
  panel.onOpen = [alive, actions](const NoteMeta &note) {
    if (!alive.expired()) actions->run(actions->templates.openTemplateForEdit(note));
  };
  panel.onMenuAction = [alive, actions](const NoteMeta &note, const QString &value) {
    if (!alive.expired()) actions->run(actions->templates.onRowMenuAction(note, value));
  };
  QPointer<TemplatesPanel> view = &panel;
  QPointer<ShellController> shell = _shell;
  // Gives the panel the templates and the id of the open note together, with nullopt when no note
  // is open, so the two come from the same moment.
  auto follow = [view, shell] {
    if (!view || !shell) return;
    const std::optional<NoteMeta> open = shell->selectedNote();
    view->setTemplates(shell->state().templates, open ? std::optional<QString>(open->id) : std::nullopt);
  };
  // The two callbacks above are set even without a controller; only the following of its state is
  // left out.
  if (!shell) return;
  // The outcome depends on both the templates and the open note, so three signals lead to one
  // function. With the panel as context object, Qt drops these connections when the panel is
  // destroyed.
  QObject::connect(shell, &ShellController::sidebarChanged, &panel, follow);
  QObject::connect(shell, &ShellController::tabsChanged, &panel, follow);
  QObject::connect(shell, &ShellController::changed, &panel, follow);
  // The signals announce later changes only, so this call fills the panel with what is there now.
  follow();
}
