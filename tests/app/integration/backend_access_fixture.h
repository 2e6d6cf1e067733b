#pragma once
// The real backend client against an in-process LocalBackend on 127.0.0.1. Server and devices
// share one fake clock, so update times, token lifetimes and the client's timers agree and move
// only when a test says so.
#include <QString>
#include <gtest/gtest.h>
#include <memory>

#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/data/notes_repository.h"
#include "app/data/verbinding.h"
#include "app/platform/key_value_store.h"
#include "localbackend/local_backend.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_clock.h"

// One installation of the app: its own session store, backend client and server repository.
struct AccessDevice {
  InMemoryKeyValueStore store;
  VerbindingNotifier verbinding;
  std::unique_ptr<BackendClient> client;
  std::unique_ptr<NotesRepository> notes;

  AccessDevice(const BackendConfig &config, Clock &clock);
  AuthClient &auth() const { return client->auth(); }
  QString userId() const;
};

class BackendAccessTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  BackendConfig config() const;
  std::unique_ptr<AccessDevice> newDevice();
  // A device signed up as `email` (and so signed in).
  std::unique_ptr<AccessDevice> signedUpDevice(const QString &email, const QString &password = QStringLiteral("secret-pass"));
  // Requests logged by the server whose path is `path`.
  int countRequests(const QByteArray &method, const QString &path, const QString &queryPart = {}) const;

  FakeClock clock;
  std::unique_ptr<LocalBackend> server;
};

// The note content functions the note store hands to the repository.
NotesRepository::ContentFunctions noteContentFunctions();
