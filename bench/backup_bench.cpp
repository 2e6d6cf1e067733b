// Backup and restore of 10,000 notes in 100 folders with 200 MB of attachments, through the app's
// own store: the repository factory's database and sync engine of a signed-in user against the
// loopback backend, as the home window gets them. Reports the rate at which the archive is sealed,
// the memory the backup takes above what was there before, and the restore into a second user's
// empty store: its time and the longest wait between two of its progress reports. The stores lie
// in MARLOWEN_BENCH_DIR when set (a disk, not a memory file system), else in the system's
// temporary folder.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <fstream>
#include <string>

#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/backup/backup_archive.h"
#include "app/backup/backup_pipeline.h"
#include "app/backup/backup_service.h"
#include "app/backup/backup_store.h"
#include "app/data/local_notes_repository.h"
#include "app/data/repository_factory.h"
#include "app/import/import_store.h"
#include "app/platform/key_value_store.h"
#include "app/shell/app_context.h"
#include "engine/infra/clock.h"
#include "localbackend/local_backend.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_clock.h"

namespace {

// Resident and peak resident memory of this process in KiB.
long statusKiB(const char *key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  // A line reads like "VmRSS:   123456 kB". The key, colon included, must open the line; stol then
  // skips the blanks and stops before the unit, which gives 123456. When no line starts with the
  // key the result is 0.
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  return 0;
}

// Writing 5 to clear_refs makes the kernel set VmHWM back to the present resident size. Without it
// the peak would still be the one reached while the store was being filled.
void resetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// One signed-in user's store on this machine: the factory's database and sync engine.
struct UserStore {
  // The order matters: the user must exist before signing in, and the repository is built for the
  // id of the signed-in user, so currentUser() has to hold a value by then.
  UserStore(LocalBackend &backend, const QString &email, const QString &directory) {
    BackendConfig config;
    config.baseUrl = backend.baseUrl();
    config.apiKey = backend.apiKey();
    client = std::make_unique<BackendClient>(config, Clock::system(), keys);
    backend.createUser(email, QStringLiteral("secret-pass"));
    await(client->auth().signInWithPassword(email, QStringLiteral("secret-pass")));
    factory = std::make_unique<RepositoryFactory>(context, *client, RepositoryFactory::Directories{directory, directory});
    repo = factory->buildNotesRepo(client->auth().currentUser()->id);
    // The flush captures a plain pointer to the factory, and both stores receive it. It must not
    // run once the factory is gone, which is why the destructor drops the stores first.
    RepositoryFactory *syncing = factory.get();
    const auto flush = [syncing]() -> QCoro::Task<> { co_await syncing->flushSyncNow(); };
    backup = makeLocalBackupStore(repo, flush);
    import = makeLocalImportStore(repo, flush);
  }
  // Lets go of the stores and the repository before the factory closes the database, so that
  // nothing here still holds it. No exec() loop runs in this program, so objects waiting in
  // deleteLater are deleted by sending those events explicitly.
  ~UserStore() {
    backup.reset();
    import.reset();
    repo.reset();
    await(factory->closeLocalStoreForExit());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Members are destroyed in reverse order: the factory goes before the client and the context it
  // was built with, and the client before its keys. Keep that order when adding a member.
  InMemoryKeyValueStore keys;
  AppContext context;
  std::unique_ptr<BackendClient> client;
  std::unique_ptr<RepositoryFactory> factory;
  std::shared_ptr<LocalNotesRepository> repo;
  std::shared_ptr<BackupStore> backup;
  std::shared_ptr<ImportStore> import;
};

// 100 folders, 10,000 one-paragraph notes spread over them (written in batches, as an import
// writes), pushed to the server, then 200 attachments of 1 MB uploaded and recorded.
void fill(UserStore &user) {
  QList<QString> folders;
  for (int f = 0; f < 100; ++f)
    folders << await(user.backup->createFolder(QStringLiteral("Folder %1").arg(f, 3, 10, QLatin1Char('0')), std::nullopt,
                                               false)).id;
  const Json content = Json::parse(
      R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"A line of text that a note might hold, with a few words more."}]}}]}})");
  QList<QString> noteIds;
  for (int batch = 0; batch < 20; ++batch) {
    QList<NewImportedNote> notes;
    // Twenty batches of 500 make the 10,000 notes. The remainder spreads them evenly, 100 to a
    // folder: note 1234 goes to folder 34.
    for (int n = batch * 500; n < (batch + 1) * 500; ++n) {
      NewImportedNote note;
      note.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
      note.content = content;
      note.folderId = folders[n % 100];
      note.title = QStringLiteral("Note %1").arg(n, 5, 10, QLatin1Char('0'));
      note.searchText = QStringLiteral("A line of text that a note might hold, with a few words more.");
      noteIds << note.id;
      // The id is noted before the move, since the note must not be read after it. The attachments
      // below need these ids.
      notes << std::move(note);
    }
    await(user.import->createImportedNotes(std::move(notes)));
  }
  await(user.backup->flushSyncNow());
  for (int a = 0; a < 200; ++a) {
    QByteArray bytes(1000 * 1000, Qt::Uninitialized);
    // Fills the whole uninitialized array. The pattern depends on the file's number, so no two
    // files are alike: file 0 begins 0, 7, 15 and file 1 begins 0, 8, 15.
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char((a + i * 31) >> 2);
    const QString name = QStringLiteral("file%1.bin").arg(a);
    const QString mime = QStringLiteral("application/octet-stream");
    const QString path = await(user.backup->uploadAttachmentBytes(bytes, name, QString(), mime));
    // Every fiftieth note gets one attachment; the last is 199 * 50 = 9950, within the 10,000 ids.
    // Those notes lie in folders 0 and 50 only.
    await(user.backup->addAttachmentRecord(name, QString(), mime, noteIds[a * 50], bytes.size(), path));
  }
}

// The time the library reports covers everything after ResumeTiming, including opening the
// archive, signing up the second user and closing both stores. The counters hold the separate
// figures for backup and restore.
void BM_BackupAndRestore(benchmark::State &state) {
  // Declared first, so it is destroyed last, after the stores whose directories lie in it; its
  // destructor removes the folder. The X's of the template are replaced to make a unique name.
  QTemporaryDir dir(qEnvironmentVariableIsSet("MARLOWEN_BENCH_DIR")
                        ? qEnvironmentVariable("MARLOWEN_BENCH_DIR") + QStringLiteral("/backup-XXXXXX")
                        : QDir::tempPath() + QStringLiteral("/backup-XXXXXX"));
  QDir(dir.path()).mkpath(QStringLiteral("ann"));
  QDir(dir.path()).mkpath(QStringLiteral("bob"));
  LocalBackend backend;
  backend.listen();
  FakeClock clock;
  const QString kept = dir.filePath(QStringLiteral("kept.marlowen"));
  for (auto _ : state) {
    state.PauseTiming();
    auto source = std::make_unique<UserStore>(backend, QStringLiteral("ann%1@example.nl").arg(state.iterations()),
                                              dir.filePath(QStringLiteral("ann")));
    fill(*source);
    state.ResumeTiming();
    BackupService service(source->backup, clock);
    // QFile::rename does not overwrite, so a file left under this name would make the hand-off
    // answer false.
    QFile::remove(kept);
    qint64 sealed = 0;
    EncryptBackupRequest request;
    request.fileName = QStringLiteral("bench.marlowen");
    request.passphrase = QStringLiteral("bench password");
    request.appTemporary = dir.path();
    request.onProgress = [&sealed](BackupPhase phase, qint64 count) {
      // Counts of other phases are ignored. The last one reported while encrypting is used below
      // as the archive's size in bytes.
      if (phase == BackupPhase::encrypting) sealed = count;
    };
    request.handOff = [&kept](QString path, QString) -> QCoro::Task<bool> { co_return QFile::rename(path, kept); };
    // The baseline is read just before the peak is reset, with the filled store already in memory,
    // so the store's own size is not charged to the backup.
    const long before = statusKiB("VmRSS:");
    resetPeak();
    QElapsedTimer backupTime;
    backupTime.start();
    await(encryptBackup(service, request));
    const double seconds = backupTime.nsecsElapsed() / 1e9;
    // Read before the restore starts, as opening and restoring the archive could raise the peak
    // further.
    const long peak = statusKiB("VmHWM:");
    // Closes the first user's store, so that the restore runs without it.
    source.reset();

    OpenBackupRequest open;
    open.encrypted = true;
    open.path = kept;
    open.passphrase = request.passphrase;
    open.appTemporary = dir.path();
    std::unique_ptr<BackupArchive> archive = await(openBackupArchive(open));
    UserStore fresh(backend, QStringLiteral("bob%1@example.nl").arg(state.iterations()), dir.filePath(QStringLiteral("bob")));
    BackupService target(fresh.backup, clock);
    RestoreOptions options;
    // Chooses every folder and note of the manifest, so that the whole archive is restored.
    for (const BackupFolder &f : archive->manifest().folders) options.folderIds.insert(f.id);
    for (const BackupNote &n : archive->manifest().notes) options.noteIds.insert(n.id);
    QElapsedTimer sinceReport;
    sinceReport.start();
    qint64 longestGapMs = 0;
    // restart() answers the milliseconds since the previous start and begins again, so each call
    // yields one gap. Reports at 40, 100 and 130 ms give gaps of 40, 60 and 30, and 60 is kept.
    options.onProgress = [&](int) { longestGapMs = std::max(longestGapMs, sinceReport.restart()); };
    QElapsedTimer restoreTime;
    restoreTime.start();
    const RestoreCounts counts = await(target.restore(*archive, options));
    await(archive->dispose());

    state.counters["sealed_MB_per_s"] = sealed / 1e6 / seconds;
    state.counters["archive_MB"] = sealed / 1e6;
    // Both values are in KiB: a baseline of 204,800 and a peak of 256,000 give 50.
    state.counters["backup_peak_MB_above_baseline"] = (peak - before) / 1024.0;
    // The timer is read after dispose(), so this figure includes disposing of the archive.
    state.counters["restore_s"] = restoreTime.nsecsElapsed() / 1e9;
    state.counters["restore_longest_report_gap_ms"] = double(longestGapMs);
    state.counters["restored_notes"] = counts.notes;
  }
}
// One iteration is fixed because the library would otherwise repeat the run until it had enough
// time, filling a store each time.
BENCHMARK(BM_BackupAndRestore)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char **argv) {
  // Must be set before the application object is made, which is when Qt loads its platform plugin.
  // It replaces any value from the environment.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
