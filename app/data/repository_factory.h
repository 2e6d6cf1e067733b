#pragma once
// The process's note store: the one open local database, the one sync engine (bound to the user
// whose database it syncs) and the mirroring of the engine's reports into the process-wide sync
// state of the context. The home shell asks it for the signed-in user's repository; screens ask it
// to sync now, to clear the local cache after the account was deleted, and to close at exit.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

struct DataContext;
class BackendClient;
class LocalDb;
class LocalNotesRepository;
class SyncEngine;

class RepositoryFactory : public QObject {
  Q_OBJECT
 public:
  static constexpr int firstSyncDelayMs = 300;
  static constexpr int exitHookLimitMs = 3000;

  struct Directories {
    QString documents;    // the database files
    QString appSupport;   // the attachment cache ("bijlagen/<user>")
  };

  // Timers come from the client's clock.
  RepositoryFactory(DataContext &context, BackendClient &client, Directories directories, QObject *parent = nullptr);
  ~RepositoryFactory() override;

  // A new repository over the database of `userId` (none: the anonymous store), opening it, and
  // switching away from another user's database and engine first, when needed.
  std::unique_ptr<LocalNotesRepository> buildNotesRepo(std::optional<QString> userId);
  // Runs a cycle now and waits for it; never fails because of the sync.
  QCoro::Task<> flushSyncNow();
  // After the account was deleted: syncs, empties the store, then removes its database file and
  // the user's attachment cache from disk. A failure to empty the store reaches the caller.
  QCoro::Task<> clearLocalCache();
  // Runs the before-exit hooks (each at most 3 s), stops the engine and closes the database.
  // Never fails.
  QCoro::Task<> closeLocalStoreForExit();

  // "velantro-" + the instance prefix + the user (or "anon") + ".sqlite", in the documents folder.
  QString databasePath(const std::optional<QString> &userId) const;
  LocalDb *database() const { return _db.get(); }
  // Out of line: reading the guarded pointer needs the whole engine class.
  SyncEngine *engine() const;

 private:
  void _spiegelVoortgang(SyncEngine *engine);
  // Stops the engine; it is deleted once a cycle still running has ended. `db` stays alive until
  // then and, with `closeAfterwards`, is closed then.
  void _retireEngine(std::shared_ptr<LocalDb> db, bool closeAfterwards);

  DataContext &_context;
  BackendClient &_client;
  Directories _directories;
  std::shared_ptr<LocalDb> _db;
  std::optional<QString> _dbUser;
  QPointer<SyncEngine> _engine;
};
