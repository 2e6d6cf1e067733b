// The loopback backend's insert of a note as the sync sends it (the app's push body, one row per
// request through the app's backend client: ignore-duplicates, answering id and updated_at) while
// the user's notes table on the server holds a given number of rows. The backend is the one a
// fresh machine embeds, so its insert is the import's and the sync's speed. Reports p50 and p99 of
// a request, and the ratio to the smallest table of the same run: an insert should cost what the
// row costs, not what the table holds.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUuid>
#include <algorithm>
#include <map>

#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/backend/data_query.h"
#include "app/data/local/note_row.h"
#include "app/data/sync_rows.h"
#include "app/platform/key_value_store.h"
#include "engine/infra/clock.h"
#include "localbackend/local_backend.h"
#include "tests/support/await_task.h"

namespace {

// A note of about 3 KB of content, the size of a day's note from an import.
NoteRow noteOf(int i) {
  Json children = Json::array();
  children.push_back({{"type", "heading"},
                      {"data", {{"level", 2}, {"delta", Json::array({{{"insert", "Day " + std::to_string(i)}}})}}}});
  for (int p = 0; p < 8; ++p)
    children.push_back(
        {{"type", "paragraph"},
         {"data",
          {{"delta", Json::array({{{"insert", "Walked along the "}},
                                  {{"insert", "river"}, {"attributes", {{"bold", true}}}},
                                  {{"insert", " and met "}},
                                  {{"insert", "friends"}, {"attributes", {{"italic", true}}}},
                                  {{"insert", " at the market, paragraph " + std::to_string(p) + "."}}})}}}});
  NoteRow row;
  row.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  row.title = QStringLiteral("Day %1").arg(i);
  row.content = QString::fromStdString(Json{{"document", {{"type", "page"}, {"children", children}}}}.dump());
  row.searchText = QStringLiteral("Day %1 walked along the river and met friends at the market").arg(i);
  row.tags = QStringLiteral("[\"trip\"]");
  row.createdAt = row.updatedAt = UtcTime::systemNow();
  return row;
}

struct World {
  LocalBackend backend;
  InMemoryKeyValueStore keys;
  std::unique_ptr<BackendClient> client;
  QString user;
  int held = 0;  // notes of the user on the server
  World() {
    backend.listen();
    BackendConfig config;
    config.baseUrl = backend.baseUrl();
    config.apiKey = backend.apiKey();
    client = std::make_unique<BackendClient>(config, Clock::system(), keys);
    user = backend.createUser(QStringLiteral("bench@example.nl"), QStringLiteral("bench-secret-1"));
    await(client->auth().signInWithPassword(QStringLiteral("bench@example.nl"), QStringLiteral("bench-secret-1")));
  }
  // Fills the table up to `rows` notes, a hundred per request as the sync's batches.
  void fillTo(int rows) {
    while (held < rows) {
      Json batch = Json::array();
      for (int i = 0; i < 100 && held + i < rows; ++i) batch.push_back(sync_rows::noteUpsertBody(noteOf(held + i)));
      held += int(batch.size());
      backend.insertAs(user, QStringLiteral("notes"), batch);
    }
  }
};

World &world() {
  static World w;
  return w;
}

std::map<int64_t, double> &p50ByTableSize() {
  static std::map<int64_t, double> p50s;
  return p50s;
}

void BM_InsertNote(benchmark::State &state) {
  World &w = world();
  const int rows = int(state.range(0));
  if (w.held > rows) {
    state.SkipWithError("the table already holds more rows");
    return;
  }
  w.fillTo(rows);
  std::vector<double> ms;
  for (auto _ : state) {
    const Json body = Json::array({sync_rows::noteUpsertBody(noteOf(w.held))});
    QElapsedTimer timer;
    timer.start();
    const Json answer = await(
        w.client->from(QStringLiteral("notes")).insertIfAbsent(body).select(QStringLiteral("id,updated_at")).rows());
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    state.SetIterationTime(elapsed / 1e3);
    ms.push_back(elapsed);
    if (answer.size() != 1) state.SkipWithError("the note was not inserted");
    ++w.held;
  }
  std::sort(ms.begin(), ms.end());
  const double p50 = ms[ms.size() / 2];
  state.counters["p50_ms"] = p50;
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
  auto &p50s = p50ByTableSize();
  p50s[rows] = p50;
  state.counters["p50_x_smallest"] = p50 / p50s.begin()->second;
}

}  // namespace

// Rows on the server when measuring, smallest first (each case fills the table further).
BENCHMARK(BM_InsertNote)
    ->Arg(500)
    ->Arg(5'000)
    ->Arg(20'000)
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
