/*
 * Sets up a complete device for repository tests: the constructor starts the backend, signs a
 * client in, opens the database and joins them in `repo`. The helpers then prepare or read state
 * on one side, the backend as `userId` or the local store through `repo` and `db`. Sync requests
 * from `repo` end up in `scheduled`, where a test can inspect them.
 */
#pragma once
// One device against an in-process loopback backend: a signed-in user, a local database and a
// local-first repository whose sync requests are recorded instead of run.
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <vector>

#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/data/local/local_db.h"
#include "app/data/local_notes_repository.h"
#include "app/data/note_store_functions.h"
#include "app/data/notes_repository.h"
#include "app/data/verbinding.h"
#include "app/platform/key_value_store.h"
#include "localbackend/local_backend.h"
#include "tests/app/data/local/local_store_fixture.h"
#include "tests/support/fake_clock.h"

struct RepositoryWorld {
  QTemporaryDir dir;
  FakeClock clock;
  LocalBackend backend;
  InMemoryKeyValueStore store;
  std::unique_ptr<BackendClient> client;
  VerbindingNotifier verbinding;
  std::shared_ptr<LocalDb> db;
  std::vector<std::optional<int>> scheduled;
  std::shared_ptr<NotesRepository> online;
  std::unique_ptr<LocalNotesRepository> repo;
  QString userId;

  RepositoryWorld() {
    backend.listen();
    BackendConfig config;
    config.baseUrl = backend.baseUrl();
    config.apiKey = backend.apiKey();
    client = std::make_unique<BackendClient>(config, clock, store);
    userId = backend.createUser(QStringLiteral("ann@example.nl"), QStringLiteral("secret-pass"));
    await(client->auth().signInWithPassword(QStringLiteral("ann@example.nl"), QStringLiteral("secret-pass")));
    db = std::make_shared<LocalDb>(dir.filePath(QStringLiteral("store.sqlite")));
    online = std::make_shared<NotesRepository>(*client, verbinding, noteStoreContentFunctions());
    // The id is looked up through this pointer on each call, so a later change of user on the
    // client is seen; `client` has to outlive `repo`.
    BackendClient *c = client.get();
    repo = std::make_unique<LocalNotesRepository>(
        LocalDao(*db, clock), [this](std::optional<int> delay) { scheduled.push_back(delay); }, online,
        AttachmentCache(dir.path()),
        [c]() -> std::optional<QString> {
          if (auto user = c->auth().currentUser()) return user->id;
          return std::nullopt;
        },
        db);
  }

  // `repo` shares `db`, so it goes before the close. The close is awaited here because `dir`, the
  // first member and so the last destroyed, removes the database file.
  ~RepositoryWorld() {
    repo.reset();
    if (db) await(db->close());
  }

  // A note that exists only on the backend.
  QString serverNote(const char *title) {
    const Json rows = backend.insertAs(userId, QStringLiteral("notes"),
                                       Json{{"title", title}, {"content", Json::object()}, {"format", "doc"}});
    return fromStd(rows.at(0).at("id").get<std::string>());
  }
  // A new note of the local store whose stored text is `stored`, as it stands.
  NoteMeta noteStoredAs(const QString &stored) {
    const NoteMeta note = await(repo->createNote(std::nullopt, QStringLiteral("Local")));
    // Written with plain SQL, past the repository, so even text that isn't valid JSON can be
    // stored. The returned `note` predates this update.
    await(db->run<bool>([id = note.id, stored](SqliteConnection &conn) {
      conn.execute(QStringLiteral("UPDATE notes SET content = ? WHERE id = ?"), {stored, id});
      return true;
    }));
    return note;
  }
  // Throws when the backend returns no row for this id, since `at(0)` is checked.
  Json serverRow(const QString &noteId) {
    return backend.requestAs(userId, "GET", QStringLiteral("notes?select=*&id=eq.") + noteId).second.at(0);
  }
  // Lies under the same root that the constructor gives to `AttachmentCache`; the path is only
  // composed, not created.
  QString attachmentDir() const { return dir.filePath(QStringLiteral("bijlagen/")) + userId; }
};
