#pragma once
// The home window's rules, without widgets: the state the window shows (ShellState), the open
// tabs with one note session each, and every action a view can ask for. Views observe the change
// signals and read `state()`; they never decide themselves.
//
// Everything asynchronous is a coroutine that checks after each wait that the controller still
// lives and has not been disposed (`alive`), so a window that closes mid-way is never touched.
#include <QHash>
#include <QSet>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "app/widgets/app_chrome.h"
#include "app/note_session/note_session.h"
#include "app/widgets/shell_dialog_service.h"
#include "app/shell/shell_state.h"
#include "engine/infra/json.h"

class AppContext;
class AppLocalizations;
class AppSettings;
struct ChangeKeptForVault;
class Clock;
class ClockTimer;
class ExportCommandHost;
class ExportService;
class ShellAccount;
class NoteTearDown;
struct RecoveredNote;
class RealtimeClient;
struct NoteSessionCallbacks;
struct OpenedNoteContent;
class ShellColumnsLogic;
class ShellRepo;
class TabsController;
struct OpenTab;

struct ShellControllerDeps {
  std::shared_ptr<ShellRepo> repo;
  AppSettings &settings;
  Clock &clock;
  ShellDialogService &dialogs;
  // The texts of the language in effect, read afresh at every use.
  std::function<const AppLocalizations &()> texts{};
  ShellAccount *account = nullptr;
  // Sync notifiers and the before-exit hooks; none in tests that need neither.
  AppContext *context = nullptr;
  RealtimeClient *realtime = nullptr;
  NoteTearDown *tearDown = nullptr;
  AppChrome chrome{};
  // The platform asks for no animations (the start-up overlay then goes as soon as it may).
  std::function<bool()> reduceMotion{};
};

// A key press as the window-wide handlers see it. `digit` is the digit of the physical key of the
// main row (0..9) whatever character the layout and Shift make of it; none for other keys.
struct ShellKeyEvent {
  int key = 0;
  Qt::KeyboardModifiers modifiers;
  bool down = true;
  std::optional<int> digit;
  bool operator==(const ShellKeyEvent &) const = default;
};

// One tab of the tab strip.
struct TabStripItem {
  QString noteId;
  QString title;
  bool pinned = false;
  bool dirty = false;
  bool operator==(const TabStripItem &) const = default;
};

// One entry of the folder path above a note; no id for the root.
struct BreadcrumbEntry {
  std::optional<QString> id;
  QString name;
  // The first entry of a shared note's path: the place "Shared with me", not this account's root.
  bool sharedWithMe = false;
  bool operator==(const BreadcrumbEntry &) const = default;
};

enum class AppLifecycle { resumed, inactive, hidden, paused, detached };

class ShellController : public QObject {
  Q_OBJECT
 public:
  static constexpr int startupMinMs = 4100;
  static constexpr int startupMaxMs = 10000;
  static constexpr int activityPingMs = 600000;
  static constexpr int snapshotGapMs = 120000;
  static constexpr int titleDebounceMs = 700;
  static constexpr int persistTabsMs = 500;
  static constexpr int notesLoadingMs = 400;
  static constexpr int notesSlowMs = 4000;
  static constexpr int searchDebounceMs = 500;
  static constexpr int tagSearchDebounceMs = 120;
  // The notes of a tag search listed before the rest are read: more than a tall window shows.
  static constexpr int tagSearchFirstRows = 100;
  static constexpr int findAfterOpenMs = 250;
  static constexpr int conflictMessageMs = 12000;
  static constexpr int refusedAttachmentMessageMs = 10000;

  explicit ShellController(ShellControllerDeps deps, QObject *parent = nullptr);
  ~ShellController() override;

  // Registers the listeners, starts the activity ping and the start-up loads.
  void start();
  // The reverse of start, with a last write of what is pending; the controller stays readable.
  void dispose();
  bool alive() const { return !_disposed; }
  // Reads the signed-in user's profile again (name and role), so that a changed role shows in the
  // menu without signing out. A failed read keeps what was known.
  void reloadProfile();

  const ShellState &state() const { return _state; }
  AppSettings &settings() const { return _deps.settings; }
  Clock &clock() const { return _deps.clock; }
  ShellRepo &repo() const { return *_deps.repo; }
  ShellDialogService &dialogs() const { return _deps.dialogs; }
  const AppLocalizations &texts() const { return _deps.texts(); }
  const AppChrome &chrome() const { return _deps.chrome; }
  void setChrome(AppChrome chrome);

  // --- Start-up and lifecycle ------------------------------------------------------------
  QCoro::Task<> bootstrap();
  QCoro::Task<> bootstrapCore();
  void onAppLifecycle(AppLifecycle state);
  QCoro::Task<> flushAndSnapshotOnClose();
  // Before the app quits at a person's request: the pending title and every open note are saved
  // now; when a note's save still fails, the person is asked whether to quit anyway (its last
  // changes may be lost) or stay. True when the app may quit.
  QCoro::Task<bool> mayQuit();

  // --- Note selection and sessions --------------------------------------------------------
  NoteSession *session() const;
  std::optional<NoteMeta> selectedNote() const;
  // The open note's newest content (a change the page reported is read first); none without an
  // open note. Valid until the note's content changes.
  const Json *currentContent() const;
  NoteSession *sessionFor(const QString &noteId) const;
  // The sessions in the order they were opened.
  QList<NoteSession *> sessions() const;
  TabsController &tabs() const { return *_tabs; }

  QCoro::Task<> selectNote(NoteMeta note, bool newTab = false);
  QCoro::Task<bool> ensureActiveNote(NoteMeta note);
  QCoro::Task<> openNoteFromSidebar(NoteMeta note);
  void reconcileSessions();
  QCoro::Task<> flushSave();
  QCoro::Task<> flushTitle();
  QCoro::Task<> reloadSession(QString noteId);
  QCoro::Task<bool> ensureUnlocked(QString id, bool locked, std::optional<QString> lockPinHash,
                                   std::function<QCoro::Task<bool>()> onForgot = {});
  QCoro::Task<bool> forgotNoteLock(QString noteId);
  // The note or folder counts as unlocked for the rest of this window (one just locked here).
  void markUnlocked(const QString &id);
  // A locked note not unlocked yet shows the lock screen instead of its editor.
  bool showsLockScreen(const NoteMeta &note) const;
  QCoro::Task<> promptTabUnlock(NoteMeta note);
  void maybePromptUnlockActive();
  // The "forgot" choice of a note's PIN prompt.
  std::function<QCoro::Task<bool>()> forgetLockOf(const QString &noteId);

  // --- Editor pane and header -------------------------------------------------------------
  void onTitleEdited(const QString &text);
  QList<BreadcrumbEntry> breadcrumb(const NoteMeta &note) const;
  bool isReadOnlyShared(const NoteMeta &note) const;
  std::optional<QString> readOnlyShareOwner(const NoteMeta &note) const;
  bool isMarkdownNote(const NoteMeta &note, const Json *content) const;
  // Whether the note is one of the templates.
  bool isTemplate(const NoteMeta &note);
  bool isWorkspaceNote(const NoteMeta &note) const;
  SaveStatus saveStatus() const;
  // Why the active note's last save failed (what the save state `error` says).
  StoreFailure saveFailure() const;
  // The position of the active tab's note among the sessions (0 when none).
  int visibleEditorIndex() const;

  // --- Tabs -------------------------------------------------------------------------------
  QList<TabStripItem> tabStripItems() const;
  void activateTab(const QString &noteId);
  void closeTab(const QString &noteId);
  void closeTabIfOpen(const QString &noteId);
  void togglePinTab(const QString &noteId);
  void moveTab(int from, int to);
  QCoro::Task<> showTabContextMenu(QString noteId, QPoint globalPos);
  // Runs one entry of the tab context menu ("close", "others", "right", "all", "pin").
  void runTabMenuChoice(const QString &noteId, const QString &choice);
  bool handleTabHotkeys(const ShellKeyEvent &event);
  void activateTabIndex(int index);
  void nextTab();
  void prevTab();
  void closeActiveTab();
  void persistTabs();
  Json tabsToPersist() const;
  QCoro::Task<> restoreSession();
  QCoro::Task<> restoreTabs(QList<OpenTab> entries, std::optional<QString> activeNoteId);
  QCoro::Task<> restoreLastNote();
  QCoro::Task<> restorePendingPinned();
  QCoro::Task<> reconcileOpenTabs();
  const QList<QString> &pendingPinnedIds() const { return _pendingPinnedOrder; }

  // --- Sync notices and services ----------------------------------------------------------
  QCoro::Task<> legOfflineStartUit();
  void meldSyncConflicten();
  void meldSyncMapConflicten();
  // Vault edits kept while offline that went to new vault notes because their rows had changed,
  // and changes of notes moved into the vault elsewhere that the sync kept here for the vault.
  void watchVaultCopies();
  void meldKluisKopieen(const QStringList &titles);
  // The sync kept changes for the vault: put into it when it is unlocked here, else told so.
  void meldVoorKluisBewaard();
  QCoro::Task<> tellChangesKeptForVault(QStringList titles);
  // Closes the editors still open on notes whose change is kept for the vault (their channel
  // missed the move), their last words saved to the kept change; answers the changes kept.
  QCoro::Task<std::vector<ChangeKeptForVault>> closeNotesKeptForVault();
  // Every change kept for the vault becomes a vault note of its own (or is dropped when its note
  // holds that text already), and the window says where it went. Only while unlocked; one run at
  // a time (a call during a run asks for one more round).
  QCoro::Task<> placeChangesKeptForVault();
  // "<title> (copy)" in the interface language: the name of a note that keeps another's text.
  QString copyTitle(const QString &title) const;
  // A recovered text whose note refused it for good, kept as a note of the account's own (at the
  // root) and told with the same message as an open note's; throws when it could not be written.
  QCoro::Task<> keepRecoveryAsCopy(RecoveredNote recovered);
  void meldGeweigerdeBijlagen();
  // Notes and folders the server would not take where they were (moved to Home by the sync), and
  // those it refused at Home too (kept on this device).
  void meldNaarHomeVerplaatst();
  void meldAlleenLokaal();
  void reloadAfterSync();
  // Runs an action; a failure shows its humanised text and gives false.
  QCoro::Task<bool> guarded(std::function<QCoro::Task<>()> action);
  void snack(const QString &text, int durationMs = 0);
  // A message with one action that stays until dismissed or replaced.
  void snackWithAction(const QString &text, const QString &action, std::function<void()> run);

  // --- Layout and window keys -------------------------------------------------------------
  void setWindowWidth(double width);
  double windowWidth() const { return _windowWidth; }
  bool isPhoneLayout() const;
  // 0 sidebar, 1 note list, 2 editor.
  int phoneLevel() const;
  QCoro::Task<> phoneBack();
  void toggleNotesColumn();
  void setFocusMode(bool on);
  bool focusModeApplies() const;
  // Runs the window-wide key handlers in order; true when one claimed the event.
  bool handleKey(const ShellKeyEvent &event);
  bool handleEscExitFocus(const ShellKeyEvent &event);
  bool handleQuickJump(const ShellKeyEvent &event);
  void openQuickJump();
  void startTagSearch();
  // The sidebar footer's Templates and Trash: the column's mode, shown on the phone too.
  void showTemplates();
  void showTrash();
  // Splitters of the two side columns (`notes` false: the sidebar).
  void columnDragStart(bool notes, double shownWidth);
  void columnDragUpdate(bool notes, double offset, double rowWidth);
  void columnDragEnd(bool notes);
  void columnDoubleClick(bool notes);
  // Whether the view's own page is on top (no dialog or pushed page above it).
  void setShellOnTop(std::function<bool()> onTop) { _shellOnTop = std::move(onTop); }
  // Whether the active editor shows its find bar.
  void setFindBarOpen(std::function<bool()> open) { _findBarOpen = std::move(open); }
  // Native file dialogs make the next note click ignore its modifier keys.
  void markModifiersStale();

  // --- Search -----------------------------------------------------------------------------
  // The search field changed (typing): debounced.
  void searchDebounced(const QString &text);
  // Searches now; the empty text ends the search.
  QCoro::Task<> search(QString text);
  QCoro::Task<> selectFolderFromSearch(Folder folder);
  QCoro::Task<> phoneSearchDialog();

  // --- Main menu --------------------------------------------------------------------------
  QList<ShellMenuEntry> mainMenuEntries() const;
  QList<ShellMenuEntry> helpGroupItems() const;
  QList<ShellMenuEntry> dataGroupItems() const;
  QList<ShellMenuEntry> sysGroupItems() const;
  QCoro::Task<> openAccountMenu();
  QCoro::Task<> openMenuGroup(QString title, QList<ShellMenuEntry> items);
  void onAccountMenu(const QString &value);
  bool appLockActive() const;
  QCoro::Task<> logout();
  QCoro::Task<> showLanguagePicker();
  // The main menu's "Export" runs the export commands over this host, each run with a fresh
  // exporter from `makeExporter` (none: the page that says it is not built yet).
  using ExporterFactory = std::function<std::unique_ptr<ExportService>()>;
  void setExport(ExportCommandHost *host, ExporterFactory makeExporter) {
    _exportHost = host;
    _makeExporter = std::move(makeExporter);
  }
  // The export chooser over the open note, its unsaved edits included, and the folders.
  QCoro::Task<> showExportChooser();
  bool canExport() const { return _exportHost && _makeExporter; }
  // The main menu's "Import": the window's import commands (none: a page that says it is not there).
  void setImport(std::function<QCoro::Task<>()> run) { _import = std::move(run); }
  // The main menu's "Create backup" and "Restore backup" (none: pages that say they are not there).
  void setBackup(std::function<QCoro::Task<>()> backup, std::function<QCoro::Task<>()> restore) {
    _backup = std::move(backup);
    _restore = std::move(restore);
  }
  // The open note, its unsaved edits included, exported as "pdf", "md" or "html", or printed ("print").
  QCoro::Task<> exportOpenNote(QString format);

  // --- Sidebar data, folders and the note list (the columns' side of the seam) -------------
  QCoro::Task<> refreshSidebar();
  // Seals the note into the vault (opening the vault screen first while it is locked). Its
  // unsaved edits are saved and synced first; a note with changes the server has not got stays
  // where it is. Its local plain copy goes right after the move.
  QCoro::Task<> moveNoteToVault(NoteMeta note);
  // The sidebar footer's Vault: the vault page, then the current folder read again, since notes
  // may have moved out of the vault into it meanwhile.
  QCoro::Task<> openVault();
  QCoro::Task<> loadShares(bool tellClosed = true);
  QCoro::Task<> selectFolder(std::optional<QString> folderId, bool revealMiddle = false);
  // The middle column shows "Shared with me" (what the breadcrumb of a shared note opens).
  void showSharedWithMe();
  void expandFolderPath(const std::optional<QString> &folderId);
  void setFolderExpanded(const QString &folderId, bool expanded);
  QCoro::Task<> loadNotes(std::optional<QString> folderId);
  std::optional<Share> incomingShareFor(const NoteMeta &note) const;
  // A plain click (selects one), a Ctrl click (toggles) or a Shift click (range from the anchor).
  void clickNoteInList(int index, Qt::KeyboardModifiers modifiers);
  void clearNoteSelection();
  void syncMiddleToActiveNote();
  // The new-note buttons and key: the note actions' create (nothing until they are installed).
  QCoro::Task<> createNote();
  void setNoteCreator(std::function<QCoro::Task<>()> create) { _noteCreator = std::move(create); }
  // Reads the trash panel's list afresh; run after a sync while the trash is shown.
  void setTrashLoader(std::function<QCoro::Task<>()> load) { _trashLoader = std::move(load); }
  // The rules of the two left columns (sidebar/, notelist/), over this window's state.
  ShellColumnsLogic &columns();

 Q_SIGNALS:
  // Anything shown changed (header, save state, layout, menus): views rebuild cheaply.
  void changed();
  // The note list (notes, dot divider, loading flags, selection) changed.
  void notesChanged();
  // The sidebar data (folders, tags, recent, shortcuts, shares, expansion) changed.
  void sidebarChanged();
  // Tabs or sessions changed: the editor stack and the tab strip follow.
  void tabsChanged();
  // The editors must be built anew from their sessions (a raised editor generation).
  void editorsRebuilt();
  // The search text, mode or results changed.
  void searchChanged();
  // The view should put the keyboard focus into the search field.
  void searchFocusRequested();
  // The view should move the keyboard focus out of any text field.
  void keyboardDismissRequested();
  // The note list should scroll the note into view.
  void scrollToNoteRequested(const QString &noteId);
  void bootstrappedChanged();

 private:
  struct Impl;
  // Coroutine steps that must not run after dispose.
  // Static: asked after a wait, when this controller may be gone.
  static bool mounted(const QPointer<ShellController> &self) { return self && !self->_disposed; }
  std::unique_ptr<NoteSession> makeSession(const NoteMeta &note, Json content);
  // The session of a note read to be opened: its first page takes the document read with it.
  std::unique_ptr<NoteSession> makeSession(const NoteMeta &note, OpenedNoteContent opened);
  // The session `make` builds with the shell's callbacks.
  std::unique_ptr<NoteSession> makeSessionWith(const NoteMeta &note,
                                           const std::function<std::unique_ptr<NoteSession>(NoteSessionCallbacks)> &make);
  // The note's content and document for a new session (NotesRepo::fetchNoteForOpening).
  QCoro::Task<OpenedNoteContent> fetchNoteForOpening(QString noteId);
  void addSession(std::unique_ptr<NoteSession> session);
  std::unique_ptr<NoteSession> takeSession(const QString &noteId);
  QCoro::Task<> flushThenDispose(std::unique_ptr<NoteSession> session);
  void onSessionChanged();
  void onSessionExternalRebuild();
  void onSessionDeletedElsewhere(const QString &noteId);
  // The open note refused its save for good (no longer shared with this account): its text goes
  // into a new note of the account's own, which takes the note's tab.
  QCoro::Task<> keepRefusedEdits(QString noteId);
  // The copy written of the refused note's `content` takes that note's tab at once, with the
  // caret where it stood.
  void showCopyInTabOf(const QString &noteId, const NoteMeta &copy, const Json &content);
  // The one message that a refused text was kept as `copy`; the lists are read again.
  void tellKeptAsCopy(const QString &title, const QString &copy);
  void transferEditorFocus(const std::optional<QString> &previous, const QString &next);
  QCoro::Task<> maybeOpenFindIn(QString noteId, QString query);
  QCoro::Task<> leaveSearchFor(NoteMeta note);
  void setLastNote(const QString &noteId);
  void syncActiveLastNote();
  void afterTabsChanged();
  void startTitleRename(const QString &noteId, const QString &title);
  // A write of the note reached the store (its content saved, its title renamed): the note list
  // and the sidebar's rows of it are read again, so they show what was stored.
  void followStoredNote(const QString &noteId);
  // A title typed but not stored yet stays what the list shows of its note, whatever a load read.
  void keepPendingTitleShown();
  void touchActivityDetached();
  QCoro::Task<QList<NoteMeta>> lookUpNotes(QStringList ids);
  void applyLoadedNotes(QList<NoteMeta> notes, NoteSort sort);
  void setSearchTextSilently(const QString &text);
  void showOpenFailure(std::exception_ptr error);
  void rememberPendingPinned(const QString &noteId);
  void forgetPendingPinned(const QString &noteId);
  // The export chooser (empty format) or the open note's export in that format.
  QCoro::Task<> runExport(QString format);

  ShellControllerDeps _deps;
  ShellState _state;
  std::shared_ptr<ShellColumnsLogic> _columns;
  std::unique_ptr<TabsController> _tabs;
  // Sessions by note id, and the order they were opened in.
  std::map<QString, std::unique_ptr<NoteSession>> _sessions;
  QList<QString> _sessionOrder;
  QHash<QString, UtcTime> _lastSnapshotAt;
  QList<QString> _pendingPinnedOrder;
  bool _restoringPinned = false;
  std::optional<QString> _pendingTitle;
  std::optional<NoteMeta> _pendingTitleNote;
  // The notes whose session showed "saved" when last looked at: a session newly saved is followed.
  QSet<QString> _savedShown;
  // Notes whose refused text is being written into a copy: a retry refused meanwhile waits for it.
  QSet<QString> _keepingRefused;
  // placeChangesKeptForVault: running, asked for another round, and a change that could not go
  // into the vault yet (tried again when a sync ends).
  bool _placingKeptForVault = false;
  bool _placeKeptForVaultAgain = false;
  bool _keptForVaultWaiting = false;
  std::unique_ptr<ClockTimer> _titleTimer;
  std::unique_ptr<ClockTimer> _persistTabsTimer;
  std::unique_ptr<ClockTimer> _activityTimer;
  std::unique_ptr<ClockTimer> _searchDebounce;
  std::unique_ptr<ClockTimer> _notesLoadTimer;
  std::unique_ptr<ClockTimer> _notesSlowTimer;
  QString _debouncedSearchText;
  int _searchSeq = 0;
  int _notesLoadSeq = 0;
  double _windowWidth = 1400;
  std::function<bool()> _shellOnTop;
  std::function<bool()> _findBarOpen;
  std::function<QCoro::Task<>()> _exitHook;
  QList<QMetaObject::Connection> _connections;
  bool _started = false;
  bool _disposed = false;
  ExportCommandHost *_exportHost = nullptr;
  std::function<QCoro::Task<>()> _import;
  std::function<QCoro::Task<>()> _backup;
  std::function<QCoro::Task<>()> _restore;
  ExporterFactory _makeExporter;
  std::function<QCoro::Task<>()> _noteCreator;
  std::function<QCoro::Task<>()> _trashLoader;
};

// The two-digit form of a number: 7 -> "07", 123 -> "123".
QString twoDigits(int value);
