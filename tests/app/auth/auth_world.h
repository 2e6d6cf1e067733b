#pragma once
// The sign-in gate in a window over an in-process local backend, as the application builds it.
#include <QApplication>
#include <QLabel>
#include <QList>
#include <QLoggingCategory>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <memory>

#include "app/account/pending_consent.h"
#include "app/auth/auth_gate.h"
#include "app/auth/auth_navigator.h"
#include "app/auth/code_input.h"
#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/l10n/localization_scope.h"
#include "app/platform/key_value_store.h"
#include "engine/infra/clock.h"
#include "engine/infra/detached_task.h"
#include "localbackend/local_backend.h"

namespace auth_test {

inline const QLoggingCategory &lcAuthWorld() {
  static const QLoggingCategory category("test.authflow", QtWarningMsg);
  return category;
}

struct AuthWorld {
  LocalBackend backend{LocalBackendOptions{{}, {}, nullptr, true, false}};
  InMemoryKeyValueStore store;
  std::unique_ptr<BackendClient> client;
  QWidget host;
  AuthGate *gate = nullptr;
  QList<QUrl> opened;

  // `chrome`: what the root view would hand the screens (none by default).
  explicit AuthWorld(AppChrome chrome = {}) {
    backend.listen();
    BackendConfig config;
    config.baseUrl = backend.baseUrl();
    config.apiKey = backend.apiKey();
    client = std::make_unique<BackendClient>(config, Clock::system(), store);
    new LocalizationScope(LocaleId(QStringLiteral("en")), &host);
    auto *layout = new QVBoxLayout(&host);
    AuthScreenContext context;
    context.backend = client.get();
    context.store = &store;
    context.clock = &Clock::system();
    context.openUrl = [this](const QUrl &url) {
      opened << url;
      return true;
    };
    context.callbackUrl = QStringLiteral("marlowen://login-callback");
    context.chrome = chrome;
    gate = new AuthGate(context, [](QWidget *parent) {
      auto *home = new QLabel(QStringLiteral("home"), parent);
      home->setObjectName(QStringLiteral("home"));
      return home;
    }, &host);
    layout->addWidget(gate);
    // As the application does: a consent kept from the sign-up is sent on every change with a session.
    QObject::connect(&client->auth(), &AuthClient::authStateChanged, &host, [this] {
      if (client->auth().currentSession())
        runDetached(flushPendingConsent(*client, store), lcAuthWorld(), QStringLiteral("consent"));
    });
    host.resize(900, 900);
    host.show();
    QApplication::setActiveWindow(&host);
  }
  bool waitFor(GateScreen screen) {
    return QTest::qWaitFor([&] { return gate->screen() == screen; }, 60000);
  }
  template <class T>
  T *top() const { return qobject_cast<T *>(gate->navigator()->top()); }
  void typeCode(CodeInput *input, const QString &code) { QTest::keyClicks(input->field(), code); }
  // Whether a label with `text` shows in the window (a notice over the screen among them).
  bool shows(const QString &text) const {
    for (QLabel *label : host.findChildren<QLabel *>())
      if (label->isVisible() && label->text() == text) return true;
    return false;
  }
};

}  // namespace auth_test
