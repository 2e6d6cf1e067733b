// ENEX import speed and memory: an export of 5,000 notes with 1,000 pictures (one in five notes; made by the bench)
// read piece by piece and imported into the local-first store over the loopback backend, in runs
// of 100 notes, online (uploads to the backend) and offline (bytes kept locally). Reports notes per second, the time per note (p50/p99) and the process's peak
// resident memory.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>

#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/data/local/attachment_files.h"
#include "app/data/local/local_db.h"
#include "app/data/local_notes_repository.h"
#include "app/data/note_store_functions.h"
#include "app/data/notes_repository.h"
#include "app/data/verbinding.h"
#include "app/import/enex_import_service.h"
#include "app/import/enex_reader.h"
#include "app/import/import_store.h"
#include "app/platform/key_value_store.h"
#include "engine/infra/clock.h"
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

// Written note by note, so the bench itself never holds the export.
void writeExport(const QString &path, int notes, int pictures) {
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
      QByteArray picture(20 * 1024, Qt::Uninitialized);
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
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("export.enex"));
  writeExport(path, noteCount, pictureCount);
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
  VerbindingNotifier verbinding;
  auto db = std::make_shared<LocalDb>(dir.filePath(QStringLiteral("store.sqlite")));
  auto online = std::make_shared<NotesRepository>(client, verbinding, noteStoreContentFunctions());
  BackendClient *c = &client;
  auto repo = std::make_shared<LocalNotesRepository>(
      LocalDao(*db, Clock::system()), [](std::optional<int>) {}, online, AttachmentCache(dir.path()),
      [c]() -> std::optional<QString> {
        if (auto user = c->auth().currentUser()) return user->id;
        return std::nullopt;
      },
      db);
  // Offline (range 2 = 1): the backend refuses connections, so uploads keep their bytes in the
  // local store for a later upload, as on a machine without a network.
  if (state.range(2) == 1) backend.setRefuseConnections(true);
  const std::shared_ptr<ImportStore> store = makeLocalImportStore(repo, {});

  std::vector<double> perNote;
  int imported = 0, attachments = 0, problems = 0;
  QString firstProblem;
  double seconds = 0;
  for (auto _ : state) {
    QElapsedTimer total;
    total.start();
    QList<PlannedNote> batch;
    QElapsedTimer since;
    since.start();
    auto flush = [&] {
      if (batch.isEmpty()) return;
      EnexImportService service(*store);
      int last = 0;
      const ImportResult result = await(service.importPlanned(
          std::move(batch), [](DuplicateNote) -> QCoro::Task<DupChoice> { co_return DupChoice::addAgain; },
          [&](int done, int) {
            const double ms = double(since.nsecsElapsed()) / 1e6;
            for (; last < done; ++last) perNote.push_back(ms / std::max(1, done - last));
            since.restart();
          },
          true));
      imported += result.imported;
      attachments += result.attachments;
      problems += int(result.problems.size());
      if (!result.problems.isEmpty() && firstProblem.isEmpty())
        firstProblem = result.problems.first().subject + QStringLiteral(": ") + result.problems.first().reason;
      batch.clear();
    };
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    readEnex(
        file, {},
        [&](ImportedNote note) {
          batch.append({std::nullopt, std::move(note)});
          if (batch.size() == 100) flush();
        },
        [&](EnexDroppedNote) { ++problems; });
    flush();
    seconds += double(total.nsecsElapsed()) / 1e9;
  }
  std::sort(perNote.begin(), perNote.end());
  state.counters["notes_per_s"] = seconds > 0 ? imported / seconds : 0;
  state.counters["p50_ms"] = perNote.empty() ? 0 : perNote[perNote.size() / 2];
  state.counters["p99_ms"] = perNote.empty() ? 0 : perNote[std::min(perNote.size() - 1, size_t(double(perNote.size()) * 0.99))];
  state.counters["peak_rss_mb"] = peakResidentMb();
  state.counters["file_mb"] = fileMb;
  state.counters["imported"] = imported;
  state.counters["attachments"] = attachments;
  state.counters["problems"] = problems;
  if (!firstProblem.isEmpty()) state.SetLabel(firstProblem.toStdString());
  repo.reset();
  await(db->close());
}

}  // namespace

BENCHMARK(BM_ImportEnex)->ArgsProduct({{500, 5000}, {0}, {0, 1}})->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
