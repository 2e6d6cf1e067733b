/*
 * Builds the home window and ties its widgets to one controller. makeHomeShell() gathers the
 * stores and page factories over the local repository and hands them to HomeShell, whose
 * constructor makes the dialogs, controller, export, import, note actions and backup before the
 * bar, columns and editor pane that use them. User input goes to the controller; its signals come
 * back to showMiddleMode(), relayout() and refreshBar(), which set the widgets from the
 * controller's state. Slow work runs in detached coroutines that may outlast the window, so
 * several callbacks hold guarded pointers. The destructor takes the parts down in an order that
 * keeps borrowed pointers valid.
 */
#include <QMainWindow>
#include "app/shell/home_shell.h"
#include "app/shell/shell_account.h"
#include "app/vault/vault_home_screen.h"

#include <QEvent>
#include <stdexcept>
#include <QUrl>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "app/data/account_repository.h"
#include "app/account/share_dialog.h"
#include "app/convert/export_service.h"
#include "app/settings_screen/home_screens.h"
#include "app/shell/admin_shell_screens.h"
#include "app/shell/help_shell_screens.h"
#include "app/shell/app_context.h"
#include "app/shell/app_services.h"
#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/backend/backend_config.h"
#include "app/platform/desktop_url_launcher.h"
#include "app/data/local_notes_repository.h"
#include "app/data/repository_factory.h"
#include "app/data/sync_engine.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/desktop_url_launcher.h"
#include "app/platform/menu_channel.h"
#include "app/shell/app_menu_bar.h"
#include "app/l10n/localization_scope.h"
#include "app/l10n/lookup_app_localizations.h"
#include "app/lock/app_lock_gate.h"
#include "app/settings/app_settings.h"
#include "app/shell/numpad_navigation.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_export_host.h"
#include "app/shell/shell_folder_commands.h"
#include "app/shell/sidebar/shell_columns_logic.h"
#include "app/shell/shell_indicators.h"
#include "app/shell/shell_layout.h"
#include "app/shell/editor_action_bar.h"
#include "app/note_session/note_block_services.h"
#include "app/note_session/recovery_offer.h"
#include "app/note_session/note_tear_down.h"
#include "app/note_actions/backend_welcome_account.h"
#include "app/note_actions/note_actions_store.h"
#include "app/shell/shell_note_actions.h"
#include "app/note_actions/templates_panel.h"
#include "app/note_actions/trash_panel.h"
#include "app/shell/sidebar/sidebar_view.h"
#include "app/shell/notelist/note_list_view.h"
#include "app/shell/shell_repo.h"
#include "app/import/import_store.h"
#include "app/shell/shell_import.h"
#include "app/backup/backup_store.h"
#include "app/shell/shell_backup.h"
#include "app/backup/backup_reminder_banner.h"
#include "app/shell/style_settings_link.h"
#include "app/shell/widget_shell_dialogs.h"
#include "app/note_session/tabs_controller.h"
#include "app/theme/material_icons.h"
#include "app/widgets/marlowen_logo.h"
#include "app/widgets/section_splitter.h"
#include "engine/infra/clock.h"
#include "engine/infra/detached_task.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

Q_DECLARE_LOGGING_CATEGORY(lcHomeShell)

namespace detail_home_shell {

// Has no default case, so a compiler that checks switches can point out a role added later. A
// value that matches no case leaves the switch and becomes the plain user, the role with the
// fewest rights.
ShellUserRole shellRoleOf(UserRole role) {
  switch (role) {
    case UserRole::systemAdmin: return ShellUserRole::systemAdmin;
    case UserRole::companyAdmin: return ShellUserRole::companyAdmin;
    case UserRole::user: break;
  }
  return ShellUserRole::user;
}

// The account of the signed-in user over the backend client.
class BackendShellAccount final : public ShellAccount {
 public:
  // Keeps references only: the backend and the repository factory must outlive the account, and
  // with it the window that owns it.
  BackendShellAccount(BackendClient &backend, RepositoryFactory &repositories)
      : _backend(backend), _repositories(repositories) {}

  // Gives nothing without a session. Otherwise it first fills the profile from the session and
  // then lets the profile row overrule the role, so a failed read still yields a usable name and
  // role. What is needed from the session is copied out before the co_await; the reference into
  // the client should not be used after it, since the session can change meanwhile.
  QCoro::Task<std::optional<ShellProfile>> fetchMyProfile() override {
    const std::optional<AuthSession> &session = _backend.auth().currentSession();
    if (!session) co_return std::nullopt;
    ShellProfile profile;
    const Json &meta = session->user.userMetadata;
    // A missing key and a value that is not a string both give an empty text, which is what the
    // fallbacks below test for.
    auto text = [&meta](const char *key) -> QString {
      auto it = meta.find(key);
      return it != meta.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    // The first name that is not empty wins. With an empty "display_name" and "full_name" set to
    // "Ann" the profile shows "Ann"; with neither, it shows the e-mail address.
    profile.displayName = text("display_name");
    if (profile.displayName.isEmpty()) profile.displayName = text("full_name");
    if (profile.displayName.isEmpty()) profile.displayName = session->user.email;
    // The role as the session was signed in with, for when the profile cannot be read now.
    const Json &app = session->user.appMetadata;
    auto role = app.find("role");
    if (role != app.end() && role->is_string()) profile.role = shellRoleOf(userRoleFromWire(QString::fromStdString(role->get<std::string>())));
    // The profile row holds the role as it is now: the session keeps the one it was signed in
    // with until the next sign-in.
    try {
      AccountRepository repository(_backend);
      auto reading = repository.fetchMyProfile();
      const Profile row = co_await std::move(reading);
      profile.role = shellRoleOf(row.role);
    } catch (const std::exception &e) {
      // A failed read is only logged: the role taken from the session stands and the caller still
      // gets its profile.
      qCInfo(lcHomeShell) << "profile not read:" << e.what();
    }
    co_return profile;
  }
  // Catches nothing: a failed call throws out of the co_await to whoever awaits this task, and so
  // do the two methods below.
  QCoro::Task<> touchActivity() override {
    auto call = _backend.rpc(QStringLiteral("touch_activity"));
    co_await std::move(call);
  }
  QCoro::Task<> flushSyncNow() override {
    auto flushing = _repositories.flushSyncNow();
    co_await std::move(flushing);
  }
  QCoro::Task<> signOut() override {
    auto signingOut = _backend.auth().signOut();
    co_await std::move(signingOut);
  }
  // Nothing means not signed in. The window's constructor tests this to decide whether realtime
  // updates, diagram rendering for exports and the backend for rich blocks are wired up.
  std::optional<QString> userId() const override {
    const std::optional<AuthSession> &session = _backend.auth().currentSession();
    if (!session) return std::nullopt;
    return session->user.id;
  }

 private:
  BackendClient &_backend;
  RepositoryFactory &_repositories;
};

// Looks for the localization scope around the widget and falls back to one English table, built on
// first use and kept until the program ends. The table of a scope can be replaced on a change of
// language, so fetch the reference again instead of storing it.
const AppLocalizations &textsOf(const QWidget *view) {
  if (LocalizationScope *scope = LocalizationScope::of(view)) return scope->localizations();
  static const std::unique_ptr<AppLocalizations> english = lookupAppLocalizations(LocaleId(QStringLiteral("en")));
  return *english;
}

// Finds the digit of a key even when Shift or the keyboard layout turns it into another character.
// The scan code is tried first, then the key value, then the characters that Shift gives on a US
// layout; a key that fits none gives nothing.
std::optional<int> physicalDigit(const QKeyEvent *event) {
  // X11 scan codes of the main row's 1..0.
  const quint32 scan = event->nativeScanCode();
  // The codes run 1 to 9 and then 0, hence the remainder: code 10 gives 1, code 18 gives 9, and
  // code 19 gives 10 % 10 = 0.
  if (scan >= 10 && scan <= 19) return static_cast<int>((scan - 9) % 10);
  // The index is the digit, so the order of this table matters: the at sign stands at index 2
  // because Shift+2 types it.
  static const int shifted[] = {Qt::Key_ParenRight, Qt::Key_Exclam,     Qt::Key_At,        Qt::Key_NumberSign,
                                Qt::Key_Dollar,     Qt::Key_Percent,    Qt::Key_AsciiCircum, Qt::Key_Ampersand,
                                Qt::Key_Asterisk,   Qt::Key_ParenLeft};
  // Digits of the numeric keypad end up here too, because Qt gives them the same key values as the
  // main row.
  if (event->key() >= Qt::Key_0 && event->key() <= Qt::Key_9) return event->key() - Qt::Key_0;
  for (int d = 0; d < 10; ++d)
    if (event->key() == shifted[d]) return d;
  return std::nullopt;
}

}  // namespace detail_home_shell

// The order of construction matters. The dialogs need the page stack and the menu button, the
// controller needs the dialogs, and export, import, note actions and backup need the controller;
// the columns come after these because they are connected to them. The signals are connected
// before the controller is started at the very end. The services and settings are held by
// reference and must outlive the window.
HomeShell::HomeShell(AppServices &services, AppSettings &settings, std::shared_ptr<ShellRepo> repo,
                     std::unique_ptr<ShellAccount> account, AppChrome chrome, HomeShellOptions options,
                     QWidget *parent)
    : QWidget(parent), _services(services), _settings(settings), _options(std::move(options)),
      _account(std::move(account)), _styleLink(std::make_unique<StyleSettingsLink>(settings)) {
  setObjectName(QStringLiteral("homeShell"));
  auto *root = new QVBoxLayout(this);
  // The columns follow the window's width (down to the narrow layout); they never hold it wide.
  root->setSizeConstraint(QLayout::SetNoConstraint);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  _pages = new QStackedWidget(this);
  root->addWidget(_pages, 1);
  // The shell itself is the first page of the stack; settings and other full pages open over it in
  // the same stack, and relayout() compares the current page with this one.
  _shellPage = new QWidget(_pages);
  _pages->addWidget(_shellPage);

  // Made without a parent, because the dialogs below need it as the anchor of the menu while the
  // bar it belongs to does not exist yet. It joins the bar further down.
  _menu = new QToolButton();
  _menu->setObjectName(QStringLiteral("accountMenu"));
  _menu->setAutoRaise(true);
  _menu->setIconSize(QSize(24, 24));

  QPointer<HomeShell> self(this);
  WidgetShellDialogsDeps dialogDeps;
  dialogDeps.window = this;
  dialogDeps.pages = _pages;
  dialogDeps.menuAnchor = _menu;
  dialogDeps.clock = &services.clock;
  dialogDeps.settings = &settings;
  dialogDeps.backend = &services.backend;
  dialogDeps.texts = [this]() -> const AppLocalizations & { return detail_home_shell::textsOf(this); };
  dialogDeps.makeScreen = _options.makeScreen;
  // Handles the menu entries that are a command instead of a page. True means the command was run
  // here, false that it was not. _welcome and _noteActions are made later in this constructor,
  // which is fine because they are looked at only when the command is chosen.
  dialogDeps.runScreenAction = [this](ShellScreen screen) {
    if (screen == ShellScreen::appLock) {
      // The gate above the window locks it; the menu offers the command only while the lock is on.
      AppLockGate::lockNow(this);
      return true;
    }
    if (screen != ShellScreen::welcomeNotes || !_welcome || !_noteActions) return false;
    _noteActions->actions().run(_welcome->createWelcomeNotes());
    return true;
  };
  _dialogs = std::make_unique<WidgetShellDialogs>(std::move(dialogDeps));
  // Takes the dialogs out of Qt's parent tree, so that the unique_ptr is their one owner and no
  // parent deletes them a second time.
  _dialogs->setParent(nullptr);

  // The controller receives the dialogs and the account as borrowed objects: this window keeps
  // both, and they have to live until the controller has been reset in the destructor.
  ShellControllerDeps deps{std::move(repo), settings, services.clock, *_dialogs};
  deps.texts = [this]() -> const AppLocalizations & { return detail_home_shell::textsOf(this); };
  deps.account = _account.get();
  deps.context = &services.context;
  // Realtime updates are connected only for a signed-in user; without one the controller gets a
  // null pointer here.
  deps.realtime = _account && _account->userId() ? &services.backend.realtime() : nullptr;
  deps.tearDown = &services.tearDown;
  deps.chrome = std::move(chrome);
  deps.reduceMotion = [] { return MarlowenLogo::animationsDisabled(); };
  _controller = std::make_unique<ShellController>(std::move(deps));
  WidgetShellDialogs *dialogs = _dialogs.get();
  _controller->setShellOnTop([dialogs] { return dialogs->shellOnTop(); });
  // Shares a folder: the note id stays empty and the folder id is filled, the reverse of the note
  // action further down. The owner's name is left out while the profile has not been read or has
  // no name.
  _controller->columns().setFolderShare([this](const QString &folderId, const QString &name) {
    const std::optional<ShellProfile> &profile = _controller->state().profile;
    std::optional<QString> owner;
    if (profile && !profile->displayName.isEmpty()) owner = profile->displayName;
    runDetached(openShareDialog(name, owner, std::nullopt, folderId), lcHomeShell(), QStringLiteral("delen"));
  });
  {
    // Diagrams are rendered through the backend, so without a signed-in user the export gets an
    // empty renderer.
    DiagramPngRenderer renderDiagram;
    if (_account && _account->userId()) renderDiagram = backendMermaidRenderer(services.backend)->renderPng;
    _export = std::make_unique<ShellExport>(this, *_controller, std::move(renderDiagram), &services.dialogFolder);
  }
  // The controller keeps this plain pointer inside its callback. The destructor therefore clears
  // the callback with setExport(nullptr, nullptr) before it deletes the export.
  ShellExport *exports = _export.get();
  _controller->setExport(&_export->host(), [exports] { return exports->makeExporter(); });
  if (_options.importStore)
    _import = std::make_unique<ShellImport>(this, *_controller, settings, _options.importStore, services.filePicker);
  const AppLocalizations &t = detail_home_shell::textsOf(this);

  auto *page = new QVBoxLayout(_shellPage);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  // App bar.
  _bar = new QWidget(_shellPage);
  _bar->setObjectName(QStringLiteral("appBar"));
  auto *bar = new QHBoxLayout(_bar);
  bar->setContentsMargins(12, 0, 0, 0);
  bar->setSpacing(4);
  _back = new QToolButton(_bar);
  _back->setObjectName(QStringLiteral("phoneBack"));
  _back->setAutoRaise(true);
  connect(_back, &QToolButton::clicked, this, [this] {
    runDetached(_controller->phoneBack(), lcHomeShell(), QStringLiteral("back"));
  });
  bar->addWidget(_back);
  _wordmark = new StartupWordmark(30, _controller->chrome().isDark, palette().color(QPalette::WindowText),
                                  services.context.startupWordmarkPlayed, _bar);
  bar->addWidget(_wordmark, 0, Qt::AlignVCenter);
  bar->addStretch(1);
  _offline = new OfflineBadge(services.context.verbinding, false,
                              [this] { return _controller->settings().values().appTheme; }, _bar);
  bar->addWidget(_offline);
  // Note actions, the action bar and the welcome notes exist only when a store was passed in. Code
  // that uses _noteActions or _welcome later on must therefore allow for null.
  if (_options.noteActionsStore) {
    _noteActions = std::make_unique<ShellNoteActions>(*_controller, _options.noteActionsStore, this,
                                                      [this](NoteMeta note, std::optional<QString> owner) {
                                                        return openShareDialog(note.title, owner, note.id, std::nullopt);
                                                      });
    bar->addWidget(new EditorActionBar(*_controller, _noteActions->actions(), _bar));
    _welcome = std::make_unique<WelcomeSeeder>(_noteActions->actions().sharedEnv(),
                                               std::make_shared<BackendWelcomeAccount>(services.backend));
  }
  // The folder tree's move and export and the export's "A folder…" share the note actions' chooser.
  connectShellFolderCommands(*_controller, _export.get(),
                             _noteActions ? moverFolderChooser([self = QPointer<HomeShell>(this)]() -> NoteMover * {
                               // The mover is looked up anew at each use. Both tests are needed:
                               // the window may be gone, or it may be in its destructor with the
                               // note actions already reset.
                               return self && self->_noteActions ? &self->_noteActions->actions().mover : nullptr;
                             })
                                          : ShellFolderChooser());
  if (_options.backupStore) {
    ShellExport *exports = _export.get();
    _backup = std::make_unique<ShellBackup>(
        this, *_controller, settings, services.clock, _options.backupStore, services.filePicker,
        services.context.vaultSession,
        _noteActions ? moverFolderChooser([self = QPointer<HomeShell>(this)]() -> NoteMover * {
          return self && self->_noteActions ? &self->_noteActions->actions().mover : nullptr;
        })
                     : ShellFolderChooser(),
        [exports](QByteArray bytes, QString fileName, QString mime) {
          // Sharing a backup goes through the host of the export, so the backup must be destroyed
          // before the export, as the destructor does.
          return exports->host().shareFile(std::move(bytes), std::move(fileName), std::move(mime));
        },
        &services.dialogFolder);
    // Lends the export a writer that belongs to the backup; the destructor replaces it with an
    // empty one before the backup goes.
    _export->setNoteArchiveWriter(_backup->noteArchiveWriter());
  }
  _save = new SaveIndicator(services.context.verbinding, _bar);
  bar->addWidget(_save);
  _menu->setParent(_bar);
  connect(_menu, &QToolButton::clicked, this, [this] {
    runDetached(_controller->openAccountMenu(), lcHomeShell(), QStringLiteral("menu"));
  });
  bar->addWidget(_menu);
  // Kept as a member because relayout() changes its width between the phone and the wide layout.
  _barEnd = new QSpacerItem(8, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  bar->addSpacerItem(_barEnd);
  page->addWidget(_bar);
  page->addWidget(new AccentFadeLine(2, 1.0, _shellPage));
  // The reminder stands between the bar and the content.
  if (_backup)
    page->addWidget(new BackupReminderBanner(
        settings, [this] { _controller->onAccountMenu(QStringLiteral("backup")); }, _shellPage));

  // Columns.
  _content = new QWidget(_shellPage);
  _row = new QHBoxLayout(_content);
  _row->setContentsMargins(0, 0, 0, 0);
  _row->setSpacing(0);
  ShellController &ctl = *_controller;
  // Each column can be supplied by the options. Without a factory for the sidebar or the list a
  // plain widget takes its place, so the layout code can use both pointers without testing them.
  _sidebar = _options.columns.makeSidebar ? _options.columns.makeSidebar(ctl, _content) : new QWidget(_content);
  _sidebarSplit = new SectionSplitter(Qt::Horizontal, t.sidebarWidthResizeHint(), _content);
  _middle = new QWidget(_content);
  _middle->setObjectName(QStringLiteral("middleColumn"));
  auto *middle = new QVBoxLayout(_middle);
  middle->setContentsMargins(0, 0, 0, 0);
  middle->setSpacing(0);
  // A search bar from the options replaces buildSearchBar(), which is what creates the search
  // field. That is why the code that touches _search and its companions checks for null first.
  middle->addWidget(_options.columns.makeSearchBar ? _options.columns.makeSearchBar(ctl, _middle)
                                                   : buildSearchBar(_middle));
  // The accent hairline between the search bar and what the column shows, as under the editor.
  auto *hairline = new AccentFadeLine(2, 1.0, _middle);
  hairline->setObjectName(QStringLiteral("middleHairline"));
  middle->addWidget(hairline);
  _noteList = _options.columns.makeNoteList ? _options.columns.makeNoteList(ctl, _middle) : new QWidget(_middle);
  // Only the real list view has these callbacks; a list of another type from the options is laid
  // out but not wired here.
  if (auto *list = qobject_cast<NoteListView *>(_noteList)) {
    // The results of a search show in the note list itself; opening one ends the search.
    list->onOpenFoundFolder = [this](const Folder &folder) {
      runDetached(_controller->selectFolderFromSearch(folder), lcHomeShell(), QStringLiteral("search folder"));
    };
    list->onOpenFoundNote = [this](const NoteMeta &note) {
      runDetached(_controller->selectNote(note), lcHomeShell(), QStringLiteral("search note"));
    };
    connect(&ctl, &ShellController::searchChanged, list, &NoteListView::refresh);
  }
  if (ShellNoteActions *noteActions = _noteActions.get()) {
    if (auto *list = qobject_cast<NoteListView *>(_noteList)) noteActions->connectNoteList(*list);
    // The list shares its place with the trash and templates panels. It is added first, which
    // makes it the page shown at the start. Without note actions there is no stack, and
    // showMiddleMode() then does nothing.
    _middleStack = new QStackedWidget(_middle);
    _middleStack->addWidget(_noteList);
    buildMiddlePanels();
    if (auto *sidebar = qobject_cast<SidebarView *>(_sidebar)) noteActions->connectSidebar(*sidebar);
    middle->addWidget(_middleStack, 1);
  } else {
    middle->addWidget(_noteList, 1);
  }
  _notesSplit = new SectionSplitter(Qt::Horizontal, t.notesColumnResizeHint(), _content);
  // Fill in the hooks completely before the page factory is made below: the factory takes them by
  // value, so a later change to this variable would not reach the pages.
  ShellEditorPageHooks pageHooks;
  if (ShellNoteActions *noteActions = _noteActions.get()) pageHooks = noteActions->editorPageHooks();
  pageHooks.filePicker = &services.filePicker;
  {
    // Held weakly, so that the page factory does not keep the repository alive. Once the
    // repository is gone, a page that asks for its block services gets an empty set.
    std::weak_ptr<NotesRepo> notes = ctl.repo().notes();
    AppSettings *appSettings = &settings;
    BackendClient *backend = _account && _account->userId() ? &services.backend : nullptr;
    pageHooks.blockServices = [notes, appSettings, backend](const QString &noteId) {
      const std::shared_ptr<NotesRepo> repo = notes.lock();
      return repo ? noteRichBlockServices(*appSettings, repo, backend, noteId) : RichBlockServices();
    };
  }
  pageHooks.settings = &settings;
  _pane = new EditorPane(ctl, _options.editorPages ? _options.editorPages : defaultShellEditorPages(services.clock, pageHooks),
                         _content);
  // Set from the same hooks, so a link opened from the format bar takes the same route as one
  // opened in the page. It stays empty without note actions.
  _pane->openLinkedNote = pageHooks.openNote;
  _row->addWidget(_sidebar);
  _row->addWidget(_sidebarSplit);
  _row->addWidget(_middle);
  _row->addWidget(_notesSplit);
  // Only the editor pane has a stretch factor, so in the wide layout it takes the room that the
  // fixed column widths leave.
  _row->addWidget(_pane, 1);
  page->addWidget(_content, 1);

  // Wires both splitters with the same code: false stands for the sidebar, true for the notes
  // column. The controller turns the drag into a width, and relayout() reads that width back from
  // the controller's state instead of resizing the column here.
  for (bool notes : {false, true}) {
    SectionSplitter *split = notes ? _notesSplit : _sidebarSplit;
    QWidget *column = notes ? _middle : _sidebar;
    split->onDragStart = [this, notes, column] { _controller->columnDragStart(notes, column->width()); };
    split->onDrag = [this, notes](double offset) { _controller->columnDragUpdate(notes, offset, _content->width()); };
    split->onDragEnd = [this, notes] { _controller->columnDragEnd(notes); };
    split->onDoubleClick = [this, notes] { _controller->columnDoubleClick(notes); };
  }

  // A child of the window and not of the shell page, so it floats above the layouts. relayout()
  // has to place it, raise it and hide it when another page is open.
  _fab = new QToolButton(this);
  _fab->setObjectName(QStringLiteral("newNoteFab"));
  _fab->setIconSize(QSize(24, 24));
  _fab->setFixedSize(56, 56);
  connect(_fab, &QToolButton::clicked, this,
          [this] { runDetached(_controller->createNote(), lcHomeShell(), QStringLiteral("new note")); });
  // A page opened over the shell (settings, administration) covers the whole window: the button
  // belongs to the shell and would otherwise stand over that page.
  connect(_pages, &QStackedWidget::currentChanged, this, [this] {
    // A stack asks for the largest minimum of all its pages: the home's wide columns, hidden under
    // a pushed page, held the window wider than the narrow layout, so a page that has one (the
    // vault) could never reach it. Only the page in sight sets the window's minimum.
    for (int i = 0; i < _pages->count(); ++i) {
      QWidget *page = _pages->widget(i);
      // A stacked layout counts a page with the Ignored policy as having no minimum size. This
      // runs on each change of page, so a page coming back into sight gets its Preferred policy
      // again.
      const QSizePolicy::Policy policy = page == _pages->currentWidget() ? QSizePolicy::Preferred : QSizePolicy::Ignored;
      page->setSizePolicy(policy, policy);
    }
    relayout();
  });

  auto *newNote = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
  newNote->setContext(Qt::WindowShortcut);
  connect(newNote, &QShortcut::activated, this,
          [this] { runDetached(_controller->createNote(), lcHomeShell(), QStringLiteral("new note")); });

  _syncLayer = new SyncVoortgangLaag(services.context.syncVoortgang, _pages);
  _overlay = new StartupOverlay(this);

  // The middle panel is switched first, then the columns are laid out and the bar is filled, all
  // from the state the controller has by now.
  connect(&ctl, &ShellController::changed, this, [this] {
    showMiddleMode();
    relayout();
    refreshBar();
  });
  connect(&ctl, &ShellController::tabsChanged, this, [this] { refreshBar(); });
  connect(&ctl, &ShellController::bootstrappedChanged, this, [this] {
    if (_overlay) _overlay->deleteLater();
    // Notes kept in recovery files at an earlier exit are offered once the window stands.
    if (_controller->state().bootstrapped && !_recoveriesOffered) {
      // Set before the work starts: the signal can come again while the offer is still open, and a
      // second offer must not begin.
      _recoveriesOffered = true;
      // The offer can stay open after the window is closed, so the coroutine holds a guarded
      // pointer and not the controller itself.
      QPointer<ShellController> ctl = _controller.get();
      auto keepAsCopy = [ctl](RecoveredNote recovered) -> QCoro::Task<> {
        // Throwing tells the offer that no copy was made; returning quietly would look like
        // success.
        if (!ctl) throw std::runtime_error("het venster is gesloten");
        auto keeping = ctl->keepRecoveryAsCopy(std::move(recovered));
        co_await std::move(keeping);
      };
      runDetached(offerKeptRecoveries(this, _services.tearDown, _controller->repo().notes(), keepAsCopy), lcHomeShell(),
                  QStringLiteral("recovery"));
    }
    // A new account is offered the welcome notes once the window stands.
    if (_controller->state().bootstrapped && _welcome && !_welcomeOffered) {
      _welcomeOffered = true;
      runDetached(_welcome->seedWelcomeIfNeeded(), lcHomeShell(), QStringLiteral("welcome"));
    }
  });
  connect(&ctl, &ShellController::searchFocusRequested, this, [this] {
    if (_search) {
      _search->setFocus();
      // Puts the caret after the text already there, so typing extends the search.
      _search->setCursorPosition(static_cast<int>(_search->text().size()));
    }
  });
  connect(&ctl, &ShellController::keyboardDismissRequested, this, [this] {
    // Only a focus inside this window is cleared; a field in another window of the app keeps it.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
  });
  connect(&ctl, &ShellController::searchChanged, this, [this] {
    if (!_search) return;
    const QString text = _controller->state().searchText;
    // Writes to the field only when the text differs, because setText() moves the caret to the
    // end. It cannot start a loop: if the state holds "abc" and the field "ab", the field becomes
    // "abc", and its textChanged handler then finds it equal to the state and starts no search.
    if (_search->text() != text) _search->setText(text);
    followSearchText();
  });
  connect(&settings, &AppSettings::changed, this, [this] { relayout(); });
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationHidden) _controller->onAppLifecycle(AppLifecycle::hidden);
    if (state == Qt::ApplicationSuspended) _controller->onAppLifecycle(AppLifecycle::paused);
  });
  // The filter sits on the application, so that shortcuts work whichever widget has the focus. The
  // destructor has to remove it before the controller goes.
  qApp->installEventFilter(this);
  NumpadNavigation::install();
  // The width goes to the controller first, because relayout() asks the controller whether the
  // phone layout applies.
  _controller->setWindowWidth(width());
  applyTexts();
  applyColours();
  relayout();
  refreshBar();
  // Started last, so that the signals it sends find the connections above in place and the widgets
  // built.
  _controller->start();
}

// The order is the reverse of what depends on what. The event filter goes first, since it calls
// the controller. Callbacks that the controller or the export borrowed are cleared before their
// owner is reset, and the controller itself goes last, because the other parts hold a reference to
// it.
HomeShell::~HomeShell() {
  qApp->removeEventFilter(this);
  _menuBar.reset();
  _controller->dispose();
  // Views of the columns observe the controller: they go first.
  delete _pages;
  _pages = nullptr;
  _welcome.reset();
  _noteActions.reset();
  _controller->setBackup({}, {});
  if (_export) _export->setNoteArchiveWriter({});
  _backup.reset();
  _controller->setExport(nullptr, nullptr);
  _export.reset();
  _controller->setImport({});
  _import.reset();
  _controller.reset();
}

void HomeShell::setChrome(AppChrome chrome) { _controller->setChrome(std::move(chrome)); }

// Flushes the title first and then the open notes. The window can be destroyed while the title is
// being saved, so the guard is checked before the controller is used again.
QCoro::Task<> HomeShell::flush() {
  QPointer<HomeShell> self(this);
  auto title = _controller->flushTitle();
  co_await std::move(title);
  if (!self) co_return;
  // The app's own exit and sign-out come here before the window goes: every open note is saved and
  // what was edited since the last version becomes one, as when the app goes to the background.
  auto flushing = _controller->flushAndSnapshotOnClose();
  co_await std::move(flushing);
}

// Creates the search field, its two icons and the tag help. The icons start empty and get their
// pictures in applyColours() and followSearchText(). Text typed here goes to the controller with a
// delay, while Return searches at once.
QWidget *HomeShell::buildSearchBar(QWidget *parent) {
  auto *box = new QWidget(parent);
  box->setObjectName(QStringLiteral("searchBar"));
  auto *column = new QVBoxLayout(box);
  column->setContentsMargins(8, 8, 8, 6);
  column->setSpacing(2);
  _search = new QLineEdit(box);
  _search->setObjectName(QStringLiteral("note-search-field"));
  _searchIcon = _search->addAction(QIcon(), QLineEdit::LeadingPosition);
  // Emptying the field ends the search at once (the typing handler runs it without delay).
  _searchClear = _search->addAction(QIcon(), QLineEdit::TrailingPosition);
  _searchClear->setVisible(false);
  // Clearing the field sends textChanged, so the cross takes the same path as deleting the text by
  // hand.
  connect(_searchClear, &QAction::triggered, _search, &QLineEdit::clear);
  column->addWidget(_search);
  _searchHelp = new QLabel(box);
  _searchHelp->setWordWrap(true);
  QFont f = _searchHelp->font();
  f.setPixelSize(11);
  _searchHelp->setFont(f);
  _searchHelp->hide();
  column->addWidget(_searchHelp);
  connect(_search, &QLineEdit::textChanged, this, [this](const QString &text) {
    followSearchText();
    // The text came from the controller itself, through the searchChanged handler: searching again
    // would only repeat the same search.
    if (text == _controller->state().searchText) return;
    _controller->searchDebounced(text);
  });
  connect(_search, &QLineEdit::returnPressed, this,
          [this] { runDetached(_controller->search(_search->text()), lcHomeShell(), QStringLiteral("search")); });
  return box;
}

// Shows the list, the trash or the templates according to the controller's state. Any mode other
// than those two panels gives the note list.
void HomeShell::showMiddleMode() {
  if (!_middleStack || !_noteActions) return;
  const MiddleMode mode = _controller->state().middleMode;
  const bool trash = mode == MiddleMode::trash;
  QWidget *wanted = trash ? _trashPanel : mode == MiddleMode::templates ? _templatesPanel : _noteList;
  // The controller's changed signal also comes for other reasons. Without this return, the trash
  // would be loaded again at each of them while it is open.
  if (_middleStack->currentWidget() == wanted) return;
  _middleStack->setCurrentWidget(wanted);
  // The trash is read afresh each time it is opened.
  if (trash) _noteActions->actions().run(_noteActions->actions().trash.loadTrash());
}

// Keeps the help line, the cross and the leading icon in step with the field. It runs on typing,
// on a change made by the controller and after a change of colours.
void HomeShell::followSearchText() {
  if (!_search) return;
  // Only the first character that is not a space counts: "  #work" shows the tag help and the
  // filter icon, "work #home" does not.
  const bool tags = _search->text().trimmed().startsWith(QLatin1Char('#'));
  _searchHelp->setVisible(tags);
  _searchClear->setVisible(!_search->text().isEmpty());
  _searchIcon->setIcon(materialIcon(tags ? QStringLiteral("filter_list") : QStringLiteral("search"),
                                    palette().color(QPalette::PlaceholderText), 18));
}

// The icons are drawn in a fixed colour and do not follow the palette by themselves, so this must
// run again after each palette change.
void HomeShell::applyColours() {
  _back->setIcon(materialIcon(QStringLiteral("arrow_back"), palette().color(QPalette::WindowText), 22));
  _menu->setIcon(materialIcon(QStringLiteral("menu"), palette().color(QPalette::WindowText), 24));
  _fab->setIcon(materialIcon(QStringLiteral("note_add"), palette().color(QPalette::HighlightedText), 24));
  _fab->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 16px; }")
                          .arg(palette().color(QPalette::Highlight).name()));
  if (_searchClear) _searchClear->setIcon(materialIcon(QStringLiteral("close"), palette().color(QPalette::PlaceholderText), 18));
  // Redraws the leading search icon in the new colour as well.
  followSearchText();
  if (QWidget *bar = _search ? _search->parentWidget() : nullptr) {
    // The bar lies on the high surface container; the dark theme darkens it with black at 14 %.
    QColor background = palette().color(QPalette::Button);
    // A window colour with a lightness below 128 of 255 counts as the dark theme. A channel of
    // 0.50 then becomes 0.50 * 0.86 = 0.43.
    if (palette().color(QPalette::Window).lightness() < 128)
      background = QColor::fromRgbF(background.redF() * 0.86f, background.greenF() * 0.86f, background.blueF() * 0.86f);
    // The palette is set on the bar alone. Setting it on this window would send another
    // PaletteChange here and bring us back into this method.
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, background);
    bar->setPalette(barPalette);
    bar->setAutoFillBackground(true);
  }
}

void HomeShell::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) {
    // The buttons are tested first because applyColours() uses them without checks of its own.
    if (_back && _menu && _fab) applyColours();
    return;
  }
  if (event->type() != QEvent::LanguageChange) return;
  applyTexts();
  buildMiddlePanels();
}

// Called once from the constructor and again after each change of language. It does nothing
// without note actions or without the stack.
void HomeShell::buildMiddlePanels() {
  ShellNoteActions *noteActions = _noteActions.get();
  if (!noteActions || !_middleStack) return;
  // The panels hold the message table they were built with, which a change of language
  // replaces: they are built afresh, in the same place of the stack.
  const AppLocalizations &t = detail_home_shell::textsOf(this);
  QWidget *shown = _middleStack->currentWidget();
  // Noted before the old panels are taken out, because removing the page in sight makes the stack
  // switch to another one. At the first call both panels are null and the list stays in front.
  const bool trashShown = shown && shown == _trashPanel;
  const bool templatesShown = shown && shown == _templatesPanel;
  for (QWidget *old : {_trashPanel, _templatesPanel}) {
    if (!old) continue;
    _middleStack->removeWidget(old);
    old->hide();
    old->setParent(nullptr);
    // Deleted later and not at once, so a panel that still has an event under way stays valid
    // until control is back in the event loop.
    old->deleteLater();
  }
  _trashPanel = new TrashPanel(noteActions->actions().trash, t, _middleStack);
  _middleStack->addWidget(_trashPanel);
  auto *templates = new TemplatesPanel(t, _middleStack);
  noteActions->connectTemplatesPanel(*templates);
  _templatesPanel = templates;
  _middleStack->addWidget(_templatesPanel);
  // Puts the new panel in front again itself. showMiddleMode() then finds it already current and
  // does not load the trash a second time.
  if (trashShown) _middleStack->setCurrentWidget(_trashPanel);
  if (templatesShown) _middleStack->setCurrentWidget(_templatesPanel);
}

// The menu bar needs the main window around this widget, which is looked up when the widget is
// shown. It is made once; if there is no QMainWindow yet, the next show tries again.
void HomeShell::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  auto *main = qobject_cast<QMainWindow *>(window());
  if (_menuBar || !main) return;
  AppMenuBar::Actions actions;
  actions.onAbout = [this] { _controller->onAccountMenu(QStringLiteral("about")); };
  actions.onSettings = [this] { _controller->onAccountMenu(QStringLiteral("settings")); };
  // Native commands are offered only when the platform supplies a menu channel; otherwise this
  // action stays empty.
  if (MenuChannel *channel = _services.menuChannel) actions.native = [channel](const QString &method) { channel->call(method); };
  _menuBar = std::make_unique<AppMenuBar>(main, std::move(actions));
  _menuBar->follow(detail_home_shell::textsOf(this));
}

// Sets the texts again from the table in effect now. The checks are needed because the menu bar
// comes only with the first show and the search widgets may be missing.
void HomeShell::applyTexts() {
  const AppLocalizations &t = detail_home_shell::textsOf(this);
  if (_menuBar) _menuBar->follow(t);
  if (_search) _search->setPlaceholderText(t.searchHint());
  if (_searchHelp) _searchHelp->setText(t.tagSearchHelp());
  if (_searchClear) _searchClear->setToolTip(t.clearSearch());
  if (_menu) _menu->setToolTip(t.profile());
  if (_back) _back->setToolTip(t.back());
  if (_fab) _fab->setToolTip(t.newNote());
  if (_sidebarSplit) _sidebarSplit->setToolTip(t.sidebarWidthResizeHint());
  if (_notesSplit) _notesSplit->setToolTip(t.notesColumnResizeHint());
}

void HomeShell::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // Comes before relayout(), which would otherwise choose the layout by the old width.
  _controller->setWindowWidth(width());
  relayout();
  // relayout() ends by raising the new-note button, so a message in sight has to be raised above
  // it again.
  if (_dialogs && _dialogs->messageLabel()->isVisible()) _dialogs->messageLabel()->raise();
}

// Applies the whole layout from the controller's state and the settings, and can be run again at
// any time. Each branch has to undo what the other one set, since resizing the window can switch
// between phone and wide.
void HomeShell::relayout() {
  if (!_content) return;
  const ShellState &s = _controller->state();
  const SettingsValues &v = _settings.values();
  _phone = _controller->isPhoneLayout();
  const bool focus = !_phone && _controller->focusModeApplies();
  const bool notesVisible = v.notesColumnVisible;
  if (_phone) {
    // The phone layout shows one column at a time: level 0 the sidebar, 1 the note list, 2 the
    // editor.
    const int level = _controller->phoneLevel();
    _sidebar->setVisible(level == 0);
    _middle->setVisible(level == 1);
    _pane->setVisible(level == 2);
    _sidebarSplit->hide();
    _notesSplit->hide();
    // Lifts the fixed widths that the wide layout set. Without this, a column would keep its old
    // width instead of filling the window.
    _sidebar->setMinimumWidth(0);
    _sidebar->setMaximumWidth(QWIDGETSIZE_MAX);
    _middle->setMinimumWidth(0);
    _middle->setMaximumWidth(QWIDGETSIZE_MAX);
    _row->setStretchFactor(_sidebar, 1);
    _row->setStretchFactor(_middle, 1);
    _pane->setTabStripAllowed(false);
    _pane->setShowListToggle(false);
    _pane->setNarrow(true);
  } else {
    // Focus mode leaves only the editor pane. Outside it, the notes column and its splitter also
    // depend on the user's setting.
    _sidebar->setVisible(!focus);
    _sidebarSplit->setVisible(!focus);
    _middle->setVisible(!focus && notesVisible);
    _notesSplit->setVisible(!focus && notesVisible);
    _pane->setVisible(true);
    // A null pointer stands for a width that is not set: sd and nd are the widths during a drag,
    // ss and ns the saved ones.
    const double *sd = s.sidebarDragWidth ? &*s.sidebarDragWidth : nullptr;
    const double *ss = v.sidebarWidth ? &*v.sidebarWidth : nullptr;
    const double *nd = s.notesDragWidth ? &*s.notesDragWidth : nullptr;
    const double *ns = v.notesColumnWidth ? &*v.notesColumnWidth : nullptr;
    // Before the first layout pass the content may still have no width, and the width of the
    // window is used instead.
    const shell_layout::ColumnWidths w = shell_layout::columnWidths(_content->width() > 0 ? _content->width() : width(),
                                                                    notesVisible, sd, ss, nd, ns);
    // The cast drops the fraction, so 250.7 becomes 250. A fixed width sets both minimum and
    // maximum, which the phone branch has to reset.
    _sidebar->setFixedWidth(static_cast<int>(w.sidebar));
    _middle->setFixedWidth(static_cast<int>(w.notes));
    _row->setStretchFactor(_sidebar, 0);
    _row->setStretchFactor(_middle, 0);
    _pane->setTabStripAllowed(true);
    _pane->setShowListToggle(true);
    _pane->setNarrow(width() < shell_layout::phoneBelow);
  }
  _bar->setFixedHeight(static_cast<int>(_phone ? shell_layout::phoneBarHeight : shell_layout::desktopBarHeight));
  _wordmark->setFontSize(shell_layout::wordmarkSize(_phone, _controller->phoneLevel()));
  _back->setVisible(_phone && _controller->phoneLevel() > 0);
  _offline->setCompact(_phone);
  // Compared first, because a changed spacer takes effect only after the layout is invalidated,
  // and that costs a new layout pass.
  if (_barEnd->sizeHint().width() != (_phone ? 4 : 8)) {
    _barEnd->changeSize(_phone ? 4 : 8, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    _bar->layout()->invalidate();
  }
  _menu->setVisible(!focus);
  // The button shows only in the phone layout, over the sidebar or the list, and only while the
  // shell is the page in front.
  _fab->setVisible(_phone && _controller->phoneLevel() < 2 && _pages->currentWidget() == _shellPage);
  // The button is 56 pixels square and stays 16 from the right and bottom edges: in a window of
  // 400 by 800 it stands at 328, 728.
  _fab->move(width() - 56 - 16, height() - 56 - 16);
  _fab->raise();
}

void HomeShell::refreshBar() {
  _save->setStatus(_controller->saveStatus(), _controller->saveFailure());
  _back->setVisible(_phone && _controller->phoneLevel() > 0);
  // A change of tabs leads only here and not to relayout(), so in the phone layout the columns are
  // laid out again to follow the current level. relayout() does not call back into this method.
  if (_phone) relayout();
}

// Sees the events of the whole application, so it has to reject quickly what is not meant for this
// window and pass it on unchanged.
bool HomeShell::eventFilter(QObject *watched, QEvent *event) {
  // A minimised window is this desktop's way of sending the app to the background.
  if (event->type() == QEvent::WindowStateChange && watched == window() && window()->isMinimized())
    _controller->onAppLifecycle(AppLifecycle::hidden);
  // Key presses count only while this window is visible and active; those for a dialog or another
  // window pass by.
  if (event->type() != QEvent::KeyPress || !isVisible() || !isActiveWindow()) return QWidget::eventFilter(watched, event);
  auto *key = static_cast<QKeyEvent *>(event);
  // Only the first delivery of a key counts: the application filter sees it once per receiver.
  if (watched != QApplication::focusWidget() && watched != static_cast<QObject *>(window()->windowHandle()) && watched != window())
    return QWidget::eventFilter(watched, event);
  // Translates Qt's event into the controller's own type. down is true without a test because only
  // key presses get this far.
  ShellKeyEvent e;
  e.key = key->key();
  e.modifiers = key->modifiers();
  e.down = true;
  e.digit = detail_home_shell::physicalDigit(key);
  // True stops the event: a key the controller has used does not reach the field that has the
  // focus.
  if (_controller->handleKey(e)) return true;
  return QWidget::eventFilter(watched, event);
}

// Serves notes and folders alike: the callers here fill in one of the two ids and leave the other
// empty. The arguments are taken by value, so the coroutine owns them while the dialog is open.
QCoro::Task<> HomeShell::openShareDialog(QString title, std::optional<QString> owner, std::optional<QString> noteId,
                                         std::optional<QString> folderId) {
  const std::optional<AuthSession> &session = _services.backend.auth().currentSession();
  // Copied out before the dialog opens, because the session can change or end while the coroutine
  // waits. Without a session there is no own address to pass on.
  const std::optional<QString> ownEmail = session ? std::optional<QString>(session->user.email) : std::nullopt;
  co_await showShareDialog(this, std::move(title), std::move(owner), _controller->repo().notes(), ownEmail, std::move(noteId),
                           std::move(folderId));
}

// Puts the window together with the app's real stores and pages. Stores and a screen factory
// already present in the options are kept, so a caller can supply its own. The lambdas hold plain
// pointers into the services, which therefore must outlive the window.
HomeShell *makeHomeShell(AppServices &services, AppSettings &settings, std::optional<QString> userId, AppChrome chrome,
                         QWidget *parent, HomeShellOptions options) {
  // One repository is shared by the note actions, import, backup, the account pages and the shell,
  // so they work on the same notes.
  std::shared_ptr<LocalNotesRepository> local(services.repositories.buildNotesRepo(userId));
  RepositoryFactory *factory = &services.repositories;
  if (!options.noteActionsStore)
    options.noteActionsStore =
        std::make_shared<LocalNoteActionsStore>(local, [factory]() -> QCoro::Task<> { co_await factory->flushSyncNow(); });
  std::unique_ptr<ShellAccount> account =
      std::make_unique<detail_home_shell::BackendShellAccount>(services.backend, services.repositories);
  if (!options.importStore)
    options.importStore = makeLocalImportStore(local, [factory]() -> QCoro::Task<> { co_await factory->flushSyncNow(); });
  if (!options.backupStore)
    options.backupStore = makeLocalBackupStore(local, [factory]() -> QCoro::Task<> { co_await factory->flushSyncNow(); });
  // The account pages reach the window's dialogs through the window, once it exists.
  auto window = std::make_shared<QPointer<HomeShell>>();
  AccountScreensDeps accountPages;
  accountPages.backend = &services.backend;
  accountPages.repositories = &services.repositories;
  accountPages.notes = local;
  accountPages.settings = &settings;
  accountPages.store = &services.store;
  accountPages.mcp = services.context.mcpConnection;
  // Asked at each use: it gives null until the window has been constructed, which includes the
  // time its constructor runs, and again after the window is destroyed.
  accountPages.dialogs = [window]() -> ShellDialogService * { return *window ? &(*window)->controller().dialogs() : nullptr; };
  accountPages.openUrl = [](const QUrl &url) { return DesktopUrlLauncher().launch(url); };
  accountPages.profileRefreshed = [window] {
    if (*window) (*window)->controller().reloadProfile();
  };
  accountPages.callbackUrl = services.backend.config().urlScheme + QStringLiteral("://login-callback");
  if (!options.makeScreen) {
    LockPromptContext lockPrompts;
    lockPrompts.clock = &services.clock;
    lockPrompts.settings = &settings;
    lockPrompts.backend = &services.backend;
    // The lambda keeps a copy of the chrome, because the original is moved into the window below.
    options.makeScreen = homeShellScreens(settings, [chrome] { return chrome; }, lockPrompts, accountPages);
  }
  // Each wrapper takes over the factory made so far and returns a larger one, so the order counts.
  options.makeScreen = withAdminScreens(std::move(options.makeScreen), services.backend);
  // The help wrapper asks the earlier factory first and adds its own page only where that one
  // returns none.
  options.makeScreen = withHelpScreens(std::move(options.makeScreen),
                                       HelpLinks{services.backend.config().legalUrl,
                                                 [](const QUrl &url) { DesktopUrlLauncher().launch(url); }},
                                       ContactPageDeps{&services.backend, &services.filePicker, userId});
  options.makeScreen = withVaultScreen(std::move(options.makeScreen), services.context.vaultSession, services.clock, settings);
  // The repository and the options are moved away here, so nothing below may use them any more.
  auto *shell = new HomeShell(services, settings, makeLocalShellRepo(std::move(local)), std::move(account), std::move(chrome),
                              std::move(options), parent);
  *window = shell;
  return shell;
}
