// Backup and restore of 10,000 notes with 200 MB of attachments: the rate at which the archive is
// sealed, the memory the backup takes above what was there before, and the longest wait between
// two progress reports of the restore.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "app/backup/backup_archive.h"
#include "app/backup/backup_pipeline.h"
#include "app/backup/backup_service.h"
#include "tests/app/backup/fake_backup_store.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_clock.h"

namespace {

// Resident and peak resident memory of this process in KiB.
long statusKiB(const char *key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  return 0;
}

void resetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

std::shared_ptr<FakeBackupStore> bigStore() {
  auto store = std::make_shared<FakeBackupStore>();
  for (int f = 0; f < 100; ++f) store->addFolder(QStringLiteral("f%1").arg(f), QStringLiteral("Folder %1").arg(f, 3, 10, QLatin1Char('0')));
  Json content = Json::parse(R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"A line of text that a note might hold, with a few words more."}]}}]}})");
  for (int n = 0; n < 10000; ++n)
    store->addNote(QStringLiteral("n%1").arg(n), QStringLiteral("Note %1").arg(n, 5, 10, QLatin1Char('0')), QStringLiteral("f%1").arg(n % 100), content);
  for (int a = 0; a < 200; ++a) {
    QByteArray bytes(1000 * 1000, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); i += 64) bytes[i] = char(a + i);
    store->attach(QStringLiteral("n%1").arg(a * 50), QStringLiteral("u/%1.bin").arg(a), QStringLiteral("file%1.bin").arg(a),
                  QStringLiteral("application/octet-stream"), bytes);
  }
  return store;
}

void BM_BackupAndRestore(benchmark::State &state) {
  auto store = bigStore();
  FakeClock clock;
  BackupService service(store, clock);
  QTemporaryDir temp;
  const QString kept = temp.filePath(QStringLiteral("kept.marlowen"));
  for (auto _ : state) {
    QFile::remove(kept);
    qint64 sealed = 0;
    EncryptBackupRequest request;
    request.fileName = QStringLiteral("bench.marlowen");
    request.passphrase = QStringLiteral("bench password");
    request.appTemporary = temp.path();
    request.onProgress = [&sealed](BackupPhase phase, qint64 count) {
      if (phase == BackupPhase::encrypting) sealed = count;
    };
    request.handOff = [&kept](QString path, QString) -> QCoro::Task<bool> {
      co_return QFile::rename(path, kept);
    };
    const long before = statusKiB("VmRSS:");
    resetPeak();
    QElapsedTimer backupTime;
    backupTime.start();
    await(encryptBackup(service, request));
    const double seconds = backupTime.nsecsElapsed() / 1e9;
    const long peak = statusKiB("VmHWM:");

    OpenBackupRequest open;
    open.encrypted = true;
    open.path = kept;
    open.passphrase = request.passphrase;
    open.appTemporary = temp.path();
    std::unique_ptr<BackupArchive> archive = await(openBackupArchive(open));
    auto fresh = std::make_shared<FakeBackupStore>();
    BackupService target(fresh, clock);
    RestoreOptions options;
    for (const BackupFolder &f : archive->manifest().folders) options.folderIds.insert(f.id);
    for (const BackupNote &n : archive->manifest().notes) options.noteIds.insert(n.id);
    QElapsedTimer sinceReport;
    sinceReport.start();
    qint64 longestGapMs = 0;
    options.onProgress = [&](int) {
      longestGapMs = std::max(longestGapMs, sinceReport.restart());
    };
    QElapsedTimer restoreTime;
    restoreTime.start();
    const RestoreCounts counts = await(target.restore(*archive, options));
    await(archive->dispose());

    state.counters["sealed_MB_per_s"] = sealed / 1e6 / seconds;
    state.counters["archive_MB"] = sealed / 1e6;
    state.counters["backup_peak_MB_above_baseline"] = (peak - before) / 1024.0;
    state.counters["restore_s"] = restoreTime.nsecsElapsed() / 1e9;
    state.counters["restore_longest_report_gap_ms"] = double(longestGapMs);
    state.counters["restored_notes"] = counts.notes;
  }
}
BENCHMARK(BM_BackupAndRestore)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
