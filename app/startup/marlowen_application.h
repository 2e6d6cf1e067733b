#pragma once
// One run of the application: the start-up in its fixed order, the shared objects it creates, the
// window with the root view under the restart scope, the following of authentication states, and
// the exit, which waits for the before-exit hooks (each at most 3 s) and closes the local store
// before the process may end. Optional steps that fail are logged and the start-up goes on with
// defaults; any other failure shows the start-up failure view instead of the application.
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/backend/backend_config.h"

class AppContext;
class AppSettings;
class AppStartupFailure;
class BackendClient;
class Clock;
class Environment;
class FileLocks;
class FileDialogFolder;
class FilePicker;
class KeyValueStore;
class MarlowenApp;
class McpConnectionProvider;
class MenuChannel;
class NoteTearDown;
class PrefsWriter;
class QuitSignals;
class RepositoryFactory;
class UpdateChecker;
class VaultSession;
class WindowManager;
class WindowTitleSetter;
class AppRestartScope;
struct AppServices;

struct StartupOptions {
  KeyValueStore *store = nullptr;        // the preferences; required
  Clock *clock = nullptr;                // the system clock when null
  Environment *environment = nullptr;    // the process environment when null
  FileLocks *locks = nullptr;            // the system's locks when null
  FilePicker *filePicker = nullptr;      // the open dialog when null
  QString homeDir;                       // where file dialogs start at first; the user's home when empty
  QString appSupportDir;                 // lock files, attachment cache, recovery files
  QString documentsDir;                  // the local databases
  BackendConfig backendConfig;
  // Test hook: runs at the start of every step with its name; a throw makes that step fail.
  std::function<void(const QString &step)> beforeStep;
  // SIGTERM, SIGINT and SIGHUP quit the run as Ctrl+Q does, but without a question: the exit
  // runs at once (the process's own run; tests that raise them ask for it too).
  bool quitOnSignals = false;
};

// The window of the application: a request to close it (also the platform's quit) becomes the
// exit of the application, which closes it once the store is closed.
class AppWindow : public QMainWindow {
  Q_OBJECT
 public:
  using QMainWindow::QMainWindow;
  void allowClose() { _mayClose = true; }

 Q_SIGNALS:
  void closeRequested();

 protected:
  void closeEvent(QCloseEvent *event) override;

 private:
  bool _mayClose = false;
};

class MarlowenApplication : public QObject {
  Q_OBJECT
 public:
  // The names of the optional steps, in order of use.
  static const QStringList &optionalStepNames();

  explicit MarlowenApplication(StartupOptions options, QObject *parent = nullptr);
  ~MarlowenApplication() override;

  // Runs the start-up; never fails: it ends with the root view shown or the failure view.
  QCoro::Task<> start();
  // Runs the before-exit hooks, closes the store and the window; completes when the process may end.
  QCoro::Task<> exit();
  // Quits as Ctrl+Q and closing the window do: through the window's close, which saves the open
  // notes, asks when one of them cannot be saved (quit anyway, or stay), and then runs the exit.
  void requestQuit();
  bool hasExited() const { return _exited; }

  AppWindow *window() const { return _window.data(); }
  MarlowenApp *root() const;
  AppRestartScope *restartScope() const;
  AppStartupFailure *failureView() const;
  AppContext &context() const { return *_context; }
  AppSettings *settings() const { return _settings.get(); }
  BackendClient *backend() const { return _backend.get(); }
  RepositoryFactory *repositories() const { return _repositories.get(); }
  NoteTearDown *tearDown() const { return _tearDown.get(); }
  PrefsWriter &writer() const { return *_writer; }
  VaultSession *vaultSession() const { return _vault.get(); }
  McpConnectionProvider *mcpConnection() const { return _mcp.get(); }
  UpdateChecker *updateChecker() const { return _updateChecker.get(); }
  // The shared objects handed to the views; null before the start-up made them.
  AppServices *services() const { return _services.get(); }

 Q_SIGNALS:
  void started();
  void exited();

 private:
  QCoro::Task<> startApp();
  QCoro::Task<> optioneel(QString name, std::function<QCoro::Task<>()> action);
  void step(const QString &name);
  void followAuthState(const std::optional<QString> &userId, bool hasSession);
  void showStartupFailure();
  QCoro::Task<> flushOpenNotes();
  // The window's close: the exit, unless a note cannot be saved and the person chooses to stay.
  QCoro::Task<> quitUnlessStaying();

  StartupOptions _options;
  Clock &_clock;
  std::unique_ptr<Environment> _ownEnvironment;
  std::unique_ptr<FileLocks> _ownLocks;
  std::unique_ptr<FileDialogFolder> _dialogFolder;
  std::unique_ptr<FilePicker> _ownFilePicker;
  std::unique_ptr<AppContext> _context;
  std::unique_ptr<PrefsWriter> _writer;
  std::unique_ptr<BackendClient> _backend;
  std::unique_ptr<AppSettings> _settings;
  std::unique_ptr<McpConnectionProvider> _mcp;
  std::unique_ptr<VaultSession> _vault;
  std::unique_ptr<UpdateChecker> _updateChecker;
  std::unique_ptr<RepositoryFactory> _repositories;
  std::unique_ptr<NoteTearDown> _tearDown;
  std::unique_ptr<WindowTitleSetter> _titleSetter;
  std::unique_ptr<MenuChannel> _menuChannel;
  std::unique_ptr<AppServices> _services;
  std::unique_ptr<QuitSignals> _quitSignals;
  QPointer<AppWindow> _window;
  WindowManager *_windowManager = nullptr;
  QPointer<AppRestartScope> _scope;
  QPointer<AppStartupFailure> _failure;
  bool _exiting = false;
  bool _exited = false;
  // The question whether to quit with unsaved changes is open.
  bool _asking = false;
};
