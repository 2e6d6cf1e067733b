#pragma once
// A backend client wired to an HttpRecorder, a FakeClock and an in-memory store.
#include <memory>

#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/platform/key_value_store.h"
#include "tests/app/backend/http_recorder.h"
#include "tests/support/fake_clock.h"

inline const QString kApiKey = QStringLiteral("public-test-key");

struct TestBackend {
  FakeClock clock;
  InMemoryKeyValueStore store;
  HttpRecorder recorder;
  std::unique_ptr<BackendClient> client;

  explicit TestBackend(HttpRecorder::Handler handler = {}) : recorder(std::move(handler)) {
    BackendConfig config;
    config.baseUrl = recorder.baseUrl();
    config.apiKey = kApiKey;
    client = std::make_unique<BackendClient>(config, clock, store);
  }

  // A stored session for `userId`, valid for an hour of the fake clock, restored into the client.
  void signIn(const QString &userId = QStringLiteral("u1"), const QString &email = QStringLiteral("ann@example.nl"),
              const QString &refreshToken = QStringLiteral("refresh-1"), int64_t validMs = 3'600'000) {
    Json session = Json::object();
    session["access_token"] = "access-1";
    session["token_type"] = "bearer";
    session["expires_at"] = (clock.now().millis() + validMs) / 1000;
    session["refresh_token"] = toStd(refreshToken);
    session["user"] = Json{{"id", toStd(userId)}, {"email", toStd(email)}};
    store.setValue(QString::fromLatin1(AuthClient::sessionKey), QString::fromStdString(session.dump()));
    client->auth().restoreSession();
  }
};
