#include "app/startup/marlowen_application.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QLocale>
#include <QLoggingCategory>
#include <exception>
#include <typeinfo>
#include <qcoro/qcorosignal.h>

#include "app/account/mcp_connection_provider.h"
#include "app/account/pending_consent.h"
#include "app/shell/app_context.h"
#include "app/widgets/app_error_fallback.h"
#include "app/startup/app_restart_scope.h"
#include "app/shell/app_services.h"
#include "app/startup/app_startup_failure.h"
#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/data/repository_factory.h"
#include "app/data/sync_engine.h"
#include "app/data/update_checker.h"
#include "app/startup/desktop_window.h"
#include "app/startup/marlowen_app.h"
#include "app/startup/quit_signals.h"
#include "app/note_session/note_tear_down.h"
#include "app/platform/menu_channel.h"
#include "app/platform/environment.h"
#include "app/platform/file_dialog_folder.h"
#include "app/platform/file_locks.h"
#include "app/platform/file_picker.h"
#include "app/platform/key_value_store.h"
#include "app/platform/window_manager.h"
#include "app/settings/app_settings.h"
#include "app/settings/prefs_writer.h"
#include "app/vault/vault_session.h"
#include "app/widgets/popup_placement.h"
#include "engine/infra/clock.h"
#include "engine/infra/detached_task.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

Q_LOGGING_CATEGORY(lcStartup, "startup", QtInfoMsg)

namespace detail_marlowen_application {

QString describe(const std::exception &error) {
  return QString::fromUtf8(error.what()) + QLatin1Char('\n') + QStringLiteral("(") +
         QString::fromUtf8(typeid(error).name()) + QLatin1Char(')');
}

}  // namespace detail_marlowen_application

void AppWindow::closeEvent(QCloseEvent *event) {
  if (_mayClose) {
    QMainWindow::closeEvent(event);
    return;
  }
  // The store closes first; the exit closes the window when it is done.
  event->ignore();
  Q_EMIT closeRequested();
}

const QStringList &MarlowenApplication::optionalStepNames() {
  static const QStringList names{QStringLiteral("profiel"), QStringLiteral("datumnotatie"),
                                 QStringLiteral("instellingen"), QStringLiteral("instellingen van de gebruiker"),
                                 QStringLiteral("venster")};
  return names;
}

MarlowenApplication::MarlowenApplication(StartupOptions options, QObject *parent)
    : QObject(parent), _options(std::move(options)), _clock(_options.clock ? *_options.clock : Clock::system()) {
  if (!_options.environment) {
    _ownEnvironment = std::make_unique<ProcessEnvironment>();
    _options.environment = _ownEnvironment.get();
  }
  if (!_options.locks) {
    _ownLocks = std::make_unique<SystemFileLocks>();
    _options.locks = _ownLocks.get();
  }
  _dialogFolder = std::make_unique<FileDialogFolder>(_options.homeDir.isEmpty() ? QDir::homePath() : _options.homeDir);
  if (!_options.filePicker) {
    _ownFilePicker = std::make_unique<DialogFilePicker>(_dialogFolder.get());
    _options.filePicker = _ownFilePicker.get();
  }
  if (_options.quitOnSignals) {
    _quitSignals = std::make_unique<QuitSignals>();
    // The desktop that sends them (a logout, a shutdown) waits for no one's answer: the exit
    // saves what it can, keeps what it cannot in a recovery file, and logs what it cannot keep.
    connect(_quitSignals.get(), &QuitSignals::quitRequested, this,
            [this] { runDetached(exit(), lcStartup(), QStringLiteral("Afsluiten")); });
  }
}

MarlowenApplication::~MarlowenApplication() {
  delete _window;
  delete _failure;
}

MarlowenApp *MarlowenApplication::root() const {
  return _scope ? qobject_cast<MarlowenApp *>(_scope->child()) : nullptr;
}

AppRestartScope *MarlowenApplication::restartScope() const { return _scope; }

AppStartupFailure *MarlowenApplication::failureView() const { return _failure; }

void MarlowenApplication::step(const QString &name) {
  if (_options.beforeStep) _options.beforeStep(name);
}

QCoro::Task<> MarlowenApplication::optioneel(QString name, std::function<QCoro::Task<>()> action) {
  try {
    step(name);
    auto running = action();
    co_await std::move(running);
  } catch (const std::exception &error) {
    qCWarning(lcStartup).noquote() << QStringLiteral("Opstarten: ") + name +
                                          QStringLiteral(" mislukt, ga door met standaardwaarden: ") +
                                          detail_marlowen_application::describe(error);
  } catch (...) {
    qCWarning(lcStartup).noquote() << QStringLiteral("Opstarten: ") + name +
                                          QStringLiteral(" mislukt, ga door met standaardwaarden: onbekende fout");
  }
}

QCoro::Task<> MarlowenApplication::start() {
  QPointer<MarlowenApplication> self = this;
  try {
    auto starting = startApp();
    co_await std::move(starting);
  } catch (const std::exception &error) {
    if (!self) co_return;
    qCWarning(lcStartup).noquote() << QStringLiteral("Marlowen kon niet starten: ") +
                                          detail_marlowen_application::describe(error);
    showStartupFailure();
  } catch (...) {
    if (!self) co_return;
    qCWarning(lcStartup).noquote() << QStringLiteral("Marlowen kon niet starten: onbekende fout");
    showStartupFailure();
  }
  if (self) Q_EMIT started();
}

QCoro::Task<> MarlowenApplication::startApp() {
  QPointer<MarlowenApplication> self = this;
  KeyValueStore &store = *_options.store;
  _context = std::make_unique<AppContext>();
  _writer = std::make_unique<PrefsWriter>(store);
  _window = new AppWindow;
  _window->resize(1100, 760);
  installPopupPlacement();
  // Quitting from the keyboard takes the same road as closing the window. Ctrl+Q by name, as the
  // application menu has it: a platform whose key scheme names no quit key (offscreen) still has it.
  auto *quit = new QAction(_window);
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  quit->setShortcutContext(Qt::ApplicationShortcut);
  connect(quit, &QAction::triggered, this, &MarlowenApplication::requestQuit);
  _window->addAction(quit);
  connect(_window, &AppWindow::closeRequested, this,
          [this] { runDetached(quitUnlessStaying(), lcStartup(), QStringLiteral("Afsluiten")); });
  _windowManager = new QtWindowManager(_window, _window);
  _titleSetter = std::make_unique<WindowTitleSetter>(_windowManager);

  auto profile = optioneel(QStringLiteral("profiel"), [this, &store]() -> QCoro::Task<> {
    const std::optional<QString> dir =
        _options.appSupportDir.isEmpty() ? std::nullopt : std::optional<QString>(_options.appSupportDir);
    _context->instanceProfile.initInstanceProfile(*_options.environment, *_options.locks, dir, store);
    co_return;
  });
  co_await std::move(profile);
  auto dates = optioneel(QStringLiteral("datumnotatie"), []() -> QCoro::Task<> {
    // The date patterns of every language are read once, so the first formatted date is quick.
    for (const char *language : {"de", "en", "es", "fr", "it", "nl", "pt"})
      (void)QLocale(QString::fromLatin1(language)).dateFormat(QLocale::LongFormat);
    co_return;
  });
  co_await std::move(dates);
  if (!self) co_return;

  step(QStringLiteral("backend"));
  _backend = std::make_unique<BackendClient>(_options.backendConfig, _clock, store);
  _backend->auth().restoreSession();

  step(QStringLiteral("gedeelde objecten"));
  _settings = std::make_unique<AppSettings>(store, *_writer, _clock, _backend.get());
  _context->settings = _settings.get();
  auto loading = optioneel(QStringLiteral("instellingen"), [this] { return _settings->load(); });
  co_await std::move(loading);
  if (!self) co_return;
  _mcp = std::make_unique<McpConnectionProvider>(store, _backend.get(), _clock);
  connect(qApp, &QGuiApplication::applicationStateChanged, _mcp.get(),
          [mcp = _mcp.get()](Qt::ApplicationState state) { mcp->didChangeAppLifecycleState(state); });
  _context->mcpConnection = _mcp.get();
  _vault = std::make_unique<VaultSession>(_clock, _backend.get(), &store);
  _context->vaultSession = _vault.get();
  _vault->setIdleMinutes(_settings->values().vaultIdleLockMinutes);
  connect(_settings.get(), &AppSettings::changed, _vault.get(),
          [this] { _vault->setIdleMinutes(_settings->values().vaultIdleLockMinutes); });
  // Vault notes sealed while offline (or as the vault locked) go out once the server answers again:
  // when the connection turns online, and after every sync cycle that ends online, since the server
  // may have been away for a moment without anything turning the connection offline.
  connect(&_context->verbinding, &VerbindingNotifier::changed, _vault.get(), [vault = _vault.get()](Verbinding value) {
    if (value == Verbinding::online) QCoro::connect(vault->sendUnsent(), vault, [] {});
  });
  connect(&_context->syncVoortgang, &SyncVoortgangNotifier::changed, _vault.get(),
          [vault = _vault.get(), context = _context.get()](const SyncVoortgang &progress) {
            if (progress.isIdle() && context->verbinding.value() == Verbinding::online)
              QCoro::connect(vault->sendUnsent(), vault, [] {});
          });

  std::optional<QString> userId;
  if (std::optional<AuthUser> user = _backend->auth().currentUser()) userId = user->id;
  const bool hasSession = _backend->auth().currentSession().has_value();
  auto binding = optioneel(QStringLiteral("instellingen van de gebruiker"),
                           [this, userId] { return _settings->bindUser(userId); });
  co_await std::move(binding);
  if (!self) co_return;
  runDetached(_mcp->bindUser(userId), lcStartup(), QStringLiteral("AI-koppeling binden"));
  if (hasSession) runDetached(_vault->refresh(), lcStartup(), QStringLiteral("Kluis verversen"));
  connect(&_backend->auth(), &AuthClient::authStateChanged, this, [this] {
    std::optional<QString> id;
    if (std::optional<AuthUser> user = _backend->auth().currentUser()) id = user->id;
    followAuthState(id, _backend->auth().currentSession().has_value());
  });

  auto window = optioneel(QStringLiteral("venster"), [this, &store] {
    return initDesktopWindow(*_windowManager, store, *_writer, _clock, _settings->values().alwaysOnTop);
  });
  co_await std::move(window);
  if (!self) co_return;

  _updateChecker = std::make_unique<UpdateChecker>(UpdateChecker::macVersionUrl(_options.backendConfig.downloadsUrl),
                                                   _clock);
  _context->updateChecker = _updateChecker.get();
  _updateChecker->start();

  step(QStringLiteral("weergave"));
  _repositories = std::make_unique<RepositoryFactory>(
      *_context, *_backend, RepositoryFactory::Directories{_options.documentsDir, _options.appSupportDir});
  _tearDown = std::make_unique<NoteTearDown>(
      _clock, _options.appSupportDir.isEmpty() ? QString() : _options.appSupportDir + QStringLiteral("/herstel"));
  _context->beforeExit.append([this] { return flushOpenNotes(); });
  _menuChannel = std::make_unique<MenuChannel>(_window, [this] {
    if (_window) _window->close();
  });
  _services = std::make_unique<AppServices>(AppServices{*_context, store, *_writer, _clock, *_backend, *_repositories,
                                                        *_tearDown, *_titleSetter, *_options.filePicker,
                                                        *_dialogFolder, _menuChannel.get()});
  _scope = new AppRestartScope(
      *_context,
      [this](QWidget *parent) {
        AppServices *services = _services.get();
        return buildViewOrFallback(
            [this, parent]() -> QWidget * {
              return new MarlowenApp(*_services, *_settings, parent);
            },
            [services] { reloadApp(*services); }, parent);
      },
      _window);
  _window->setCentralWidget(_scope);
  // The first state of the subscription is the current one.
  followAuthState(userId, hasSession);
  _window->show();
}

void MarlowenApplication::followAuthState(const std::optional<QString> &userId, bool hasSession) {
  // None of these is awaited: a failure is not shown and does not end the subscription.
  runDetached(_settings->bindUser(userId), lcStartup(), QStringLiteral("Instellingen binden"));
  runDetached(_mcp->bindUser(userId), lcStartup(), QStringLiteral("AI-koppeling binden"));
  if (!hasSession) {
    _vault->reset();
  } else {
    runDetached(_vault->refresh(), lcStartup(), QStringLiteral("Kluis verversen"));
    runDetached(flushPendingConsent(*_backend, *_options.store), lcStartup(), QStringLiteral("Aanvaarding versturen"));
  }
}

void MarlowenApplication::showStartupFailure() {
  delete _window;
  _failure = new AppStartupFailure([this] {
    // A new attempt from the beginning.
    if (_failure) _failure->deleteLater();
    runDetached(start(), lcStartup(), QStringLiteral("Opnieuw starten"));
  });
  _failure->show();
}

QCoro::Task<> MarlowenApplication::flushOpenNotes() {
  QPointer<MarlowenApplication> self = this;
  // An open vault note seals what it has not saved as the key goes; the session keeps that until it
  // reaches the server, in this run or a later one.
  if (_vault) _vault->lock();
  if (MarlowenApp *app = root()) {
    auto flushing = app->flush();
    co_await std::move(flushing);
  }
  if (!self) co_return;
  // What could not be saved goes to the tear-down writer now, while the store is still open.
  if (MarlowenApp *app = root()) app->closeHome();
  if (_tearDown) {
    auto writing = _tearDown->whenIdle();
    co_await std::move(writing);
  }
}

void MarlowenApplication::requestQuit() {
  if (_window) {
    _window->close();
    return;
  }
  // No window (the start-up failed): nothing is open, the exit still closes what was made.
  runDetached(exit(), lcStartup(), QStringLiteral("Afsluiten"));
}

QCoro::Task<> MarlowenApplication::quitUnlessStaying() {
  QPointer<MarlowenApplication> self = this;
  if (_exiting || _asking) co_return;
  if (MarlowenApp *app = root()) {
    _asking = true;
    bool mayQuit = true;
    try {
      auto asking = app->mayQuit();
      mayQuit = co_await std::move(asking);
    } catch (const std::exception &error) {
      // Without an answer the exit goes on: it writes what it can and keeps the rest.
      qCWarning(lcStartup).noquote() << QStringLiteral("Afsluiten: vraag mislukt: ") + QString::fromUtf8(error.what());
    }
    if (!self) co_return;
    _asking = false;
    if (!mayQuit) co_return;
  }
  auto exiting = exit();
  co_await std::move(exiting);
}

QCoro::Task<> MarlowenApplication::exit() {
  QPointer<MarlowenApplication> self = this;
  if (_exited) co_return;
  if (_exiting) {
    co_await qCoro(this, &MarlowenApplication::exited);
    co_return;
  }
  _exiting = true;
  if (_repositories) {
    auto closing = _repositories->closeLocalStoreForExit();
    co_await std::move(closing);
  } else {
    auto flushing = flushOpenNotes();
    co_await std::move(flushing);
  }
  if (!self) co_return;
  if (_tearDown) {
    auto writing = _tearDown->whenIdle();
    co_await std::move(writing);
  }
  if (_writer) {
    auto writes = _writer->whenIdle();
    co_await std::move(writes);
  }
  if (!self) co_return;
  _exited = true;
  if (_window) {
    _window->allowClose();
    _window->close();
  }
  Q_EMIT exited();
}
