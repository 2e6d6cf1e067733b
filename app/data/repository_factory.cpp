#include "app/data/repository_factory.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QUrl>
#include <qcoro/qcorofuture.h>

#include "app/data/data_context.h"
#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/data/local/attachment_files.h"
#include "app/data/local/background.h"
#include "app/data/local/local_dao.h"
#include "app/data/local/local_db.h"
#include "app/data/local_notes_repository.h"
#include "app/data/note_store_functions.h"
#include "app/data/notes_repository.h"
#include "app/data/sync_engine.h"
#include "engine/infra/clock.h"

namespace {

// A user identifier as part of a file name: ordinary identifiers stay as they are, anything that
// could reach another directory is percent-encoded.
QString fileNamePart(const QString &userId) {
  return QString::fromLatin1(QUrl::toPercentEncoding(userId, QByteArray(), QByteArray()));
}

QCoro::Task<> closeQuietly(std::shared_ptr<LocalDb> db) {
  try {
    auto close = db->close();
    co_await std::move(close);
  } catch (...) {
  }
}

// Deletes the engine once a cycle still running has ended; `db` stays alive until then, since
// the engine reaches it, and is closed afterwards when asked.
QCoro::Task<> deleteWhenCycleEnded(QPointer<SyncEngine> engine, std::shared_ptr<LocalDb> db, bool close) {
  if (engine) {
    auto idle = engine->whenIdle();
    co_await std::move(idle);
  }
  if (engine) engine->deleteWhenIdle();
  if (close && db) {
    auto closing = closeQuietly(db);
    co_await std::move(closing);
  }
}

QCoro::Task<> runHook(std::function<QCoro::Task<>()> hook, std::function<void()> settle) {
  try {
    auto task = hook();
    co_await std::move(task);
  } catch (...) {
  }
  settle();
}

// Awaits the hook for at most `limitMs`; a slower hook runs on, left behind.
QCoro::Task<> runHookWithLimit(std::function<QCoro::Task<>()> hook, Clock &clock, int limitMs) {
  auto promise = std::make_shared<QPromise<void>>();
  auto settled = std::make_shared<bool>(false);
  QFuture<void> future = promise->future();
  promise->start();
  std::function<void()> settle = [promise, settled] {
    if (*settled) return;
    *settled = true;
    promise->finish();
  };
  std::unique_ptr<ClockTimer> timer = clock.createTimer();
  timer->setSingleShot(true);
  QObject::connect(timer.get(), &ClockTimer::timeout, timer.get(), [settle] { settle(); });
  timer->start(limitMs);
  auto running = runHook(std::move(hook), settle);
  co_await std::move(future);
}

void removeStoreFiles(const QString &dbPath, const QString &cacheDir) {
  for (const char *suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(dbPath + QLatin1String(suffix));
  if (!cacheDir.isEmpty()) QDir(cacheDir).removeRecursively();
}

}  // namespace

RepositoryFactory::RepositoryFactory(DataContext &context, BackendClient &client, Directories directories, QObject *parent)
    : QObject(parent), _context(context), _client(client), _directories(std::move(directories)) {}

RepositoryFactory::~RepositoryFactory() {
  if (_engine) _retireEngine(_db, true);
}

SyncEngine *RepositoryFactory::engine() const { return _engine; }

QString RepositoryFactory::databasePath(const std::optional<QString> &userId) const {
  const QString name = QStringLiteral("velantro-") + _context.instanceProfile.instanceDbPrefix() +
                       (userId ? fileNamePart(*userId) : QStringLiteral("anon"));
  return QDir(_directories.documents).filePath(name + QStringLiteral(".sqlite"));
}

std::unique_ptr<LocalNotesRepository> RepositoryFactory::buildNotesRepo(std::optional<QString> userId) {
  if (_db && userId != _dbUser) {
    // The old file closes once the old engine's cycle (if one is running) has ended; a cycle of
    // an engine bound to another user does nothing more with it.
    _retireEngine(_db, true);
    _db.reset();
    _dbUser.reset();
    _context.syncVoortgang.setValue(SyncVoortgang::idle());
  }
  if (!_db) {
    QDir().mkpath(_directories.documents);
    _db = std::make_shared<LocalDb>(databasePath(userId));
  }
  _dbUser = userId;
  LocalDao dao(*_db, _client.clock());

  const bool created = !_engine;
  if (created) {
    DataContext *context = &_context;
    _engine = new SyncEngine(dao, _client, _context, AttachmentCache(_directories.appSupport), userId,
                             [context] { context->syncRevision.raise(); });
    _spiegelVoortgang(_engine);
  }
  _engine->schedule(firstSyncDelayMs);
  if (created) _engine->startHeartbeat();

  QPointer<SyncEngine> engine = _engine;
  SyncScheduler scheduler = [engine](std::optional<int> delayMs) {
    if (engine) engine->schedule(delayMs.value_or(SyncEngine::defaultDelayMs));
  };
  BackendClient *client = &_client;
  auto signedInUser = [client]() -> std::optional<QString> {
    if (std::optional<AuthUser> user = client->auth().currentUser()) return user->id;
    return std::nullopt;
  };
  auto online = std::make_shared<NotesRepository>(_client, _context.verbinding, noteStoreContentFunctions());
  return std::make_unique<LocalNotesRepository>(dao, std::move(scheduler), std::move(online),
                                                AttachmentCache(_directories.appSupport), std::move(signedInUser), _db);
}

void RepositoryFactory::_spiegelVoortgang(SyncEngine *engine) {
  QPointer<SyncEngine> watched = engine;
  connect(&engine->voortgang, &SyncVoortgangNotifier::changed, this, [this, watched](const SyncVoortgang &value) {
    if (watched && watched == _engine) _context.syncVoortgang.setValue(value);
  });
  auto mirrorList = [this, watched](TextListNotifier SyncEngine::*source, TextListNotifier DataContext::*target) {
    connect(&(watched.data()->*source), &TextListNotifier::changed, this, [this, watched, source, target](const QStringList &entries) {
      if (entries.isEmpty() || !watched || watched != _engine) return;
      TextListNotifier &processWide = _context.*target;
      processWide.setValue(processWide.value() + entries);
      (watched.data()->*source).setValue({});
    });
  };
  mirrorList(&SyncEngine::conflicten, &DataContext::syncConflicten);
  mirrorList(&SyncEngine::mapConflicten, &DataContext::syncMapConflicten);
  mirrorList(&SyncEngine::geweigerdeBijlagen, &DataContext::geweigerdeBijlagen);
  mirrorList(&SyncEngine::naarHomeVerplaatst, &DataContext::syncNaarHomeVerplaatst);
  mirrorList(&SyncEngine::alleenLokaal, &DataContext::syncAlleenLokaal);
  mirrorList(&SyncEngine::voorKluisBewaard, &DataContext::syncVoorKluisBewaard);
}

void RepositoryFactory::_retireEngine(std::shared_ptr<LocalDb> db, bool closeAfterwards) {
  QPointer<SyncEngine> engine = _engine;
  _engine = nullptr;
  if (engine) engine->dispose();
  auto tail = deleteWhenCycleEnded(engine, std::move(db), closeAfterwards);
}

QCoro::Task<> RepositoryFactory::flushSyncNow() {
  QPointer<SyncEngine> engine = _engine;
  if (!engine) co_return;
  try {
    auto sync = engine->syncNow();
    co_await std::move(sync);
  } catch (...) {
  }
}

QCoro::Task<> RepositoryFactory::clearLocalCache() {
  auto flush = flushSyncNow();
  co_await std::move(flush);
  if (std::shared_ptr<LocalDb> db = _db) {
    auto clear = db->clearAllData();
    co_await std::move(clear);
    // The account is gone: its database file and attachment copies must not stay behind on disk.
    // The file is reopened, empty, when a repository is asked for again.
    if (db == _db) {
      _retireEngine(db, false);
      _db.reset();
      auto close = closeQuietly(db);
      co_await std::move(close);
      const QString dbPath = db->path();
      QString cacheDir;
      if (_dbUser) {
        try {
          cacheDir = AttachmentCache(_directories.appSupport).directoryFor(*_dbUser);
        } catch (const UnsafeAttachmentPath &) {
        }
      }
      auto remove = runInBackground<void>([dbPath, cacheDir] { removeStoreFiles(dbPath, cacheDir); });
      co_await std::move(remove);
    }
  }
  _context.syncRevision.raise();
}

QCoro::Task<> RepositoryFactory::closeLocalStoreForExit() {
  const auto hooks = _context.beforeExit;
  Clock &clock = _client.clock();
  for (const auto &hook : hooks) {
    auto limited = runHookWithLimit(hook, clock, exitHookLimitMs);
    co_await std::move(limited);
  }
  // Closed now, not after a running cycle: the app must be able to exit. Such a cycle fails on its
  // next statement; what it had finished stays, and the next start carries on from there.
  std::shared_ptr<LocalDb> db = std::move(_db);
  _retireEngine(db, false);
  if (db) {
    auto close = closeQuietly(db);
    co_await std::move(close);
  }
}

