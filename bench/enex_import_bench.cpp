// ENEX import speed and memory: an export of 5,000 notes with 1,000 pictures (one in five notes; made by the bench)
// imported as the app does it: read through once for the picker's list, then read again note by
// note while the import stores them (in batches, each one transaction) into the local-first store
// on disk, online (uploads to the loopback backend) and offline (bytes kept locally). The store
// comes from the app's repository factory with its one sync engine: each batch asks for a sync,
// and the import's own sync before the attachment records puts the notes on the server first. Reports notes
// per second, the time per note (p50/p99) and the peak resident memory of the run; the largest case
// (pictures of 1 MB, an export of about 1.4 GB) shows that memory does not follow the file's size.
// The store lies in MARLOWEN_BENCH_DIR when set (a disk, not a memory file system), else in the
// system's temporary folder. The fourth argument is how many pictures are uploaded at once (the
// app's default next to one after another, so the gain shows as a ratio within one run).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <utility>

#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/data/local_notes_repository.h"
#include "app/data/repository_factory.h"
#include "app/import/enex_import_service.h"
#include "app/import/enex_listing.h"
#include "app/import/enex_planned_source.h"
#include "app/import/enex_reader.h"
#include "app/import/import_store.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/lookup_app_localizations.h"
#include "app/platform/key_value_store.h"
#include "app/shell/app_context.h"
#include "engine/infra/clock.h"
#include "engine/l10n/locale_id.h"
#include "localbackend/local_backend.h"
#include "tests/support/await_task.h"

namespace {


// Peak resident memory of the process, in MB.
double peakResidentMb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
  return 0;
}

// Starts the peak resident memory afresh, so each run reports its own.
void resetPeakResident() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// Written note by note, so the bench itself never holds the export.
void writeExport(const QString &path, int notes, int pictures, int pictureKb) {
  QFile out(path);
  out.open(QIODevice::WriteOnly);
  out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE en-export SYSTEM \"http://xml.example.invalid/pub/evernote-export4.dtd\">\n<en-export>\n");
  QRandomGenerator random(7);
  const int every = notes / pictures;
  for (int i = 0; i < notes; ++i) {
    QByteArray body = "<en-note><h2>Day " + QByteArray::number(i) + "</h2>";
    for (int p = 0; p < 6; ++p)
      body += "<div>Walked along the <b>river</b> and met <i>friends</i> at the <span style=\"color:#336699\">market"
              "</span>, paragraph " + QByteArray::number(p) + ".</div>";
    body += "<ul><li>bread</li><li>cheese<ul><li>old</li></ul></li></ul>";
    if (i % 10 == 0) body += "<table><tr><td colspan=\"2\">plan</td></tr><tr><td>a</td><td>b</td></tr></table>";
    QByteArray resource;
    if (i % every == 0) {
      QByteArray picture(pictureKb * 1024, Qt::Uninitialized);
      for (char &c : picture) c = char(random.bounded(256));
      const QByteArray hash = QCryptographicHash::hash(picture, QCryptographicHash::Md5).toHex();
      body += "<en-media hash=\"" + hash + "\" type=\"image/jpeg\"/>";
      resource = "<resource><data encoding=\"base64\">" + picture.toBase64() +
                 "</data><mime>image/jpeg</mime><width>800</width><resource-attributes><file-name>photo-" +
                 QByteArray::number(i) + ".jpg</file-name></resource-attributes></resource>";
    }
    body += "</en-note>";
    out.write("<note><title>Day " + QByteArray::number(i) + "</title><content><![CDATA[" + body +
              "]]></content><created>20240101T080000Z</created><updated>20240102T090000Z</updated><tag>trip</tag>" +
              resource + "</note>\n");
  }
  out.write("</en-export>\n");
}

void BM_ImportEnex(benchmark::State &state) {
  const int noteCount = int(state.range(0));
  const int pictureCount = noteCount / 5;
  const int pictureKb = int(state.range(1));
  QTemporaryDir dir(qEnvironmentVariableIsSet("MARLOWEN_BENCH_DIR")
                        ? qEnvironmentVariable("MARLOWEN_BENCH_DIR") + QStringLiteral("/enex-XXXXXX")
                        : QDir::tempPath() + QStringLiteral("/enex-XXXXXX"));
  const QString path = dir.filePath(QStringLiteral("export.enex"));
  writeExport(path, noteCount, pictureCount, pictureKb);
  const double fileMb = double(QFile(path).size()) / (1024 * 1024);

  LocalBackend backend;
  backend.listen();
  BackendConfig config;
  config.baseUrl = backend.baseUrl();
  config.apiKey = backend.apiKey();
  InMemoryKeyValueStore keys;
  BackendClient client(config, Clock::system(), keys);
  backend.createUser(QStringLiteral("ann@example.nl"), QStringLiteral("secret-pass"));
  await(client.auth().signInWithPassword(QStringLiteral("ann@example.nl"), QStringLiteral("secret-pass")));
  // The user's store as the home window gets it: the factory's database and sync engine.
  AppContext context;
  RepositoryFactory factory(context, client, RepositoryFactory::Directories{dir.path(), dir.path()});
  std::shared_ptr<LocalNotesRepository> repo = factory.buildNotesRepo(client.auth().currentUser()->id);
  // Offline (range 2 = 1): the backend refuses connections, so uploads keep their bytes in the
  // local store for a later upload, as on a machine without a network.
  if (state.range(2) == 1) backend.setRefuseConnections(true);
  RepositoryFactory *syncing = &factory;
  const std::shared_ptr<ImportStore> store =
      makeLocalImportStore(repo, [syncing]() -> QCoro::Task<> { co_await syncing->flushSyncNow(); });

  std::vector<double> perNote;
  int imported = 0, attachments = 0, problems = 0, listed = 0;
  QString firstProblem;
  double seconds = 0, scanSeconds = 0, storeSeconds = 0, syncSeconds = 0;
  for (auto _ : state) {
    resetPeakResident();
    QElapsedTimer total;
    total.start();
    EnexFileSource source;
    source.open = [path]() -> std::unique_ptr<QIODevice> {
      auto file = std::make_unique<QFile>(path);
      if (!file->open(QIODevice::ReadOnly)) return nullptr;
      return file;
    };
    // The picker's list, then every listed note planned into the top level.
    const EnexScan scan = scanEnexFile(source);
    const double scanned = double(total.nsecsElapsed()) / 1e9;
    scanSeconds += scanned;
    listed = int(scan.notes.size());
    problems += int(scan.dropped.size());
    EnexPlannedFile planned{QStringLiteral("export.enex"), source, {}, std::nullopt};
    for (const EnexNoteInfo &note : scan.notes) planned.ordinals.append(note.ordinal);
    auto readProblems = std::make_shared<QList<ImportProblem>>();
    EnexImportService service(*store, int(state.range(3)));
    QElapsedTimer since;
    since.start();
    int last = 0;
    double loopEnd = 0;  // when the last note was handed to the store
    const ImportResult result = await(service.importPlanned(
        enexPlannedSource({planned}, readProblems, lookupAppLocalizations(LocaleId(QStringLiteral("en")))), listed,
        [](DuplicateNote) -> QCoro::Task<DupChoice> { co_return DupChoice::addAgain; },
        [&](int done, int) {
          const double ms = double(since.nsecsElapsed()) / 1e6;
          for (; last < done; ++last) perNote.push_back(ms / std::max(1, done - last));
          since.restart();
          loopEnd = double(total.nsecsElapsed()) / 1e9;
        },
        true));
    imported += result.imported;
    attachments += result.attachments;
    problems += int(result.problems.size() + readProblems->size());
    if (!result.problems.isEmpty() && firstProblem.isEmpty())
      firstProblem = result.problems.first().subject + QStringLiteral(": ") + result.problems.first().reason;
    const double end = double(total.nsecsElapsed()) / 1e9;
    seconds += end;
    storeSeconds += loopEnd - scanned;
    syncSeconds += end - loopEnd;
  }
  std::sort(perNote.begin(), perNote.end());
  state.counters["notes_per_s"] = seconds > 0 ? imported / seconds : 0;
  // Listing, storing the notes (batches written, pictures uploaded or kept), then the sync before
  // the attachment records and the records themselves.
  state.counters["scan_s"] = scanSeconds;
  state.counters["store_s"] = storeSeconds;
  state.counters["sync_s"] = syncSeconds;
  state.counters["store_notes_per_s"] = storeSeconds > 0 ? imported / (scanSeconds + storeSeconds) : 0;
  // The goals as ratios of this run (at least 1 meets them): 200 notes/s into the local store,
  // 100 notes/s with the push to the server included.
  state.counters["store_x_goal"] = state.counters["store_notes_per_s"] / 200;
  if (state.range(2) == 0) {
    state.counters["online_x_goal"] = state.counters["notes_per_s"] / 100;
    // The same export uploaded one picture after another, earlier in this run: the baseline.
    static std::map<std::pair<int, int>, double> oneAtATime;
    const std::pair<int, int> shape{noteCount, pictureKb};
    if (state.range(3) == 1) oneAtATime[shape] = state.counters["notes_per_s"];
    else if (oneAtATime.count(shape))
      state.counters["x_one_at_a_time"] = state.counters["notes_per_s"] / oneAtATime[shape];
  }
  state.counters["p50_ms"] = perNote.empty() ? 0 : perNote[perNote.size() / 2];
  state.counters["p99_ms"] = perNote.empty() ? 0 : perNote[std::min(perNote.size() - 1, size_t(double(perNote.size()) * 0.99))];
  state.counters["peak_rss_mb"] = peakResidentMb();
  state.counters["file_mb"] = fileMb;
  state.counters["listed"] = listed;
  state.counters["imported"] = imported;
  state.counters["attachments"] = attachments;
  state.counters["problems"] = problems;
  if (!firstProblem.isEmpty()) state.SetLabel(firstProblem.toStdString());
  state.counters["rejected_attachments"] = double(context.geweigerdeBijlagen.value().size());
  repo.reset();
  await(factory.closeLocalStoreForExit());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

// Notes, picture size in KB, offline, uploads at once. The last case is an export of about 1.4 GB.
BENCHMARK(BM_ImportEnex)
    ->ArgsProduct({{500, 5000}, {20}, {0}, {1, EnexImportService::defaultUploadsAtOnce}})
    ->ArgsProduct({{500, 5000}, {20}, {1}, {EnexImportService::defaultUploadsAtOnce}})
    ->Args({5000, 1024, 1, EnexImportService::defaultUploadsAtOnce})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
