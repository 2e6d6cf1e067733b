#pragma once
// The whole application, offscreen, against an in-process local backend: the real start-up with
// an in-memory preference store, temporary folders and a fake clock shared with the backend client.
#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/backend/functions_client.h"
#include "app/data/account_records.h"
#include <QTest>
#include "app/startup/marlowen_app.h"
#include "app/startup/marlowen_application.h"
#include "app/shell/app_context.h"
#include "app/shell/home_shell.h"
#include "app/shell/shell_controller.h"
#include "app/platform/environment.h"
#include "app/platform/key_value_store.h"
#include "localbackend/local_backend.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_clock.h"

// Collects the log lines written while it lives.
class LogCapture {
 public:
  LogCapture() {
    lines().clear();
    _previous = qInstallMessageHandler(&LogCapture::handle);
  }
  ~LogCapture() { qInstallMessageHandler(_previous); }
  static QStringList &lines() {
    static QStringList collected;
    return collected;
  }
  bool contains(const QString &part) const {
    for (const QString &line : lines())
      if (line.contains(part)) return true;
    return false;
  }

 private:
  static void handle(QtMsgType, const QMessageLogContext &, const QString &message) { lines().append(message); }
  QtMessageHandler _previous = nullptr;
};

struct AppWorld {
  FakeClock clock;
 private:
  std::unique_ptr<LocalBackend> _ownBackend;

 public:
  LocalBackend &backend;
  InMemoryKeyValueStore store;
  QTemporaryDir dir;
  MapEnvironment environment{{{QStringLiteral("MARLOWEN_PROFILE"), QStringLiteral("0")}}};
  std::unique_ptr<MarlowenApplication> app;
  // The file picker the app shows; none: the open dialog.
  FilePicker *filePicker = nullptr;
  // Whether the app quits on SIGTERM, SIGINT and SIGHUP, as its own run does.
  bool quitOnSignals = false;

  AppWorld() : _ownBackend(std::make_unique<LocalBackend>()), backend(*_ownBackend) { backend.listen(); }
  // Another installation (its own store, folders and clock) on `shared`, as a second device.
  explicit AppWorld(LocalBackend &shared) : backend(shared) {}
  ~AppWorld() { stop(); }

  BackendConfig config() const {
    BackendConfig c;
    c.baseUrl = backend.baseUrl();
    c.apiKey = backend.apiKey();
    c.downloadsUrl = backend.baseUrl();
    return c;
  }
  // Signs a user in on this installation as the sign-in screen would: the session is persisted
  // in the preference store, where the next start finds it.
  QString signIn(const QString &email = QStringLiteral("ann@example.nl")) {
    const QString id = backend.createUser(email, QStringLiteral("secret-pass"));
    BackendClient client(config(), clock, store);
    await(client.auth().signInWithPassword(email, QStringLiteral("secret-pass")));
    // Someone who has used the app before has accepted the legal documents.
    Json consent = Json::object();
    consent["user_id"] = toStd(id);
    consent["terms_version"] = currentTermsVersion;
    consent["privacy_version"] = currentPrivacyVersion;
    consent["lang"] = "en";
    await(client.functions().invoke(QStringLiteral("record-consent"), consent));
    return id;
  }
  // Signs in on this installation to an account made on another.
  void signInTo(const QString &email) {
    BackendClient client(config(), clock, store);
    await(client.auth().signInWithPassword(email, QStringLiteral("secret-pass")));
  }
  void start(std::function<void(const QString &)> beforeStep = {}) {
    StartupOptions options;
    options.store = &store;
    options.clock = &clock;
    options.environment = &environment;
    options.filePicker = filePicker;
    options.appSupportDir = dir.filePath(QStringLiteral("support"));
    options.documentsDir = dir.filePath(QStringLiteral("documents"));
    // The file dialogs start in a home of the test's own, never in the user's.
    options.homeDir = homeDir();
    QDir().mkpath(options.homeDir);
    options.backendConfig = config();
    options.beforeStep = std::move(beforeStep);
    options.quitOnSignals = quitOnSignals;
    app = std::make_unique<MarlowenApplication>(std::move(options));
    await(app->start());
  }
  QString homeDir() const { return dir.filePath(QStringLiteral("home")); }
  HomeShell *home() const { return app && app->root() ? app->root()->home() : nullptr; }
  // Waits until the gate shows the home (its probes run against the backend) and the note is open.
  void waitForHome() {
    // The start-up cover stays for a minimum time on the clock: let that time pass.
    for (int i = 0; i < 400 && !(home() && home()->controller().state().bootstrapped); ++i) {
      clock.advance(250);
      QTest::qWait(5);
    }
  }
  // Whether the first sync has ended and the cover it lays over the window is gone. The sync
  // starts a moment after the home shows, so a cover not yet shown says nothing by itself.
  bool uncovered() const {
    if (!app || !app->context().syncOoitGeslaagd || app->context().syncVoortgang.value().fase() != SyncFase::rust)
      return false;
    QWidget *cover = app->window() ? app->window()->findChild<QWidget *>(QStringLiteral("syncFirstFill")) : nullptr;
    return !cover || !cover->isVisible();
  }
  // Quits (when still running) and starts again: the next start's home, shown; none without one.
  HomeShell *restart() {
    stop();
    start();
    waitForHome();
    if (HomeShell *shown = home()) shown->window()->show();
    return home();
  }
  void stop() {
    if (!app) return;
    if (!app->hasExited()) await(app->exit());
    app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};
