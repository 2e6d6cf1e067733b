// Merging a newer remote version of a long note into its open editor: the merge of two documents
// alone, and a change from another device as the open note's session meets it (over the app's
// local repository, with an editor of the note behind its controller as the page fills it): applied
// when the editor has no changes of its own, merged over the base when it has, applied around a key
// typed while the version is prepared, and the echo of its own save. The session's figures are the
// longest single event the window's thread handled (wall and thread time) from the row's arrival
// until the session is done with it.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include "app/backend/backend_client.h"
#include "app/convert/md_note_content.h"
#include "app/data/apply_remote_document.h"
#include "app/data/local/attachment_files.h"
#include "app/data/local/background.h"
#include "app/data/local/local_dao.h"
#include "app/data/local/local_db.h"
#include "app/data/local_notes_repository.h"
#include "app/data/note_store_functions.h"
#include "app/data/notes_repository.h"
#include "app/note_session/editor_controller.h"
#include "app/note_session/note_session.h"
#include "app/page/note_document.h"
#include "app/page/remote_content.h"
#include "app/platform/key_value_store.h"
#include "app/shell/app_context.h"
#include "bench/bench_editor.h"
#include "bench/event_holds.h"
#include "engine/core/document/document.h"
#include "engine/editor_state/editor_state.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_clock.h"

namespace {

using bench::HoldMeter;
using bench::Holds;

Json paragraph(const std::string &text) {
  return {{"type", "paragraph"},
          {"data", {{"delta", Json::array({{{"insert", text}}, {{"insert", " vet"}, {"attributes", {{"bold", true}}}}})}}}};
}

// `blocks` paragraphs of ~120 characters; with `edited`, ten blocks spread evenly from near the
// start have another text, so that almost the whole note lies between the first and last change.
Json note(int blocks, bool edited) {
  Json children = Json::array();
  for (int i = 0; i < blocks; ++i) {
    std::string text = "Alinea " + std::to_string(i) + " van een lange notitie, met genoeg tekst om op een echte regel te lijken en nog wat meer.";
    if (edited && i % (blocks / 10) == 3) text += " Gewijzigd op het andere apparaat.";
    children.push_back(paragraph(text));
  }
  return {{"document", {{"type", "page"}, {"children", children}}}};
}

// One merge per iteration, alternating between the two versions, so that every merge changes ten
// blocks and no set-up is timed.
void BM_MergeRemoteDocument(benchmark::State &state) {
  const int blocks = int(state.range(0));
  const Json versions[2] = {note(blocks, true), note(blocks, false)};
  EditorState editor(Document::fromJson(versions[1]));
  editor.updateSelectionWithReason(Selection::single({blocks / 2}, 5));
  int next = 0;
  for (auto _ : state) {
    const bool changed = applyRemoteDocument(editor, versions[next]);
    if (!changed) state.SkipWithError("the merge changed nothing");
    next = 1 - next;
  }
}

// What reaches the open note from elsewhere in a round.
enum class FromElsewhere {
  // Another device changed ten blocks; the editor has no changes of its own.
  applied,
  // The same while the editor has a change of its own in another block: merged over the base.
  merged,
  // The row of this device's own content, as the server sends it back after the sync.
  echo,
  // Another device changed ten blocks, and a key is typed in a block near the caret while its
  // version is prepared on a worker: what was typed is kept around the change.
  typed,
  // The editor has a change of its own, saved and pushed, and the push lost to the other device's
  // version: the sync hands that version to the open note, which merges it and saves the merge
  // over it.
  lost,
};

// A version of the opened note (the fixture's blocks) with ten of its paragraphs, spread over the
// whole note, ending in `mark`.
Json withTenChanged(Json content, int blocks, const std::string &mark) {
  Json &children = content["document"]["children"];
  for (int i = 0; i < 10; ++i) {
    // Every tenth of the note, on a plain paragraph of the fixture's rotation.
    Json &block = children[size_t(i * (blocks / 10) + 1)];
    block["data"]["delta"] = Json::array({{{"insert", "Op het andere apparaat herschreven " + mark}}});
  }
  return content;
}

void BM_ChangeFromElsewhere(benchmark::State &state, FromElsewhere kind) {
  const int blocks = int(state.range(0));
  QTemporaryDir dir;
  InMemoryKeyValueStore store;
  AppContext context;
  BackendConfig config;
  config.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
  config.apiKey = QStringLiteral("bench");
  BackendClient client(config, Clock::system(), store);
  LocalDb db(dir.filePath(QStringLiteral("remote.sqlite")));
  LocalDao dao(db);
  auto repo = std::make_shared<LocalNotesRepository>(
      dao, [](std::optional<int>) {}, std::make_shared<NotesRepository>(client, context.verbinding, noteStoreContentFunctions()),
      AttachmentCache(dir.path()), []() -> std::optional<QString> { return std::nullopt; });
  NoteMeta meta = await(dao.createNote(QStringLiteral("Bench")));
  const Json opened = bench::fixtureNote(blocks).toJson();
  await(repo->updateNote(meta.id, opened, std::nullopt, QString()));
  meta.updatedAt = UtcTime::fromMillis(1'700'000'000'000);
  // A fake clock: the session's save waits until told, so that only the change from elsewhere runs.
  FakeClock clock;
  NoteSessionCallbacks callbacks;
  callbacks.plainText = [](const Json &map) { return searchTextOf(map); };
  NoteSession session(opened, meta, repo, clock, callbacks);
  // The editor of the note as the page fills the controller's slots.
  EditorState editor(Document::fromJson(opened));
  // The page's opening takes the document's first snapshot on its worker: the runs it keeps make
  // every later snapshot cost what changed since.
  editor.document().snapshot();
  editor.updateSelectionWithReason(Selection::single({blocks / 2}, 5));
  const NodePtr own = editor.document().root()->childAtIndexOrNull(blocks / 2 + 2);
  int keys = 0;
  auto typeKey = [&] {
    own->updateAttributes(Json{{"delta", Json::array({{{"insert", "Hier getypt " + std::to_string(++keys)}}})}});
    session.onEditorChanged();
  };
  session.controller().setApplyRemote(&editor, [&](Json content) -> QCoro::Task<> {
    // As the page does.
    auto preparing = prepareRemoteContent(std::move(content), editor.document().snapshot());
    // The key lands after the snapshot the worker matches against.
    if (kind == FromElsewhere::typed) typeKey();
    std::shared_ptr<PreparedRemoteDocument> prepared = co_await std::move(preparing);
    applyPreparedRemoteDocument(editor, *prepared);
    releaseInBackground(std::move(prepared));
  });
  session.controller().setReadContent(&editor, [&editor]() -> std::optional<EditorController::ContentSnapshot> {
    auto root = std::make_shared<const NodeSnapshot>(editor.document().snapshot());
    return PageContentSnapshot{[root] { return Document::toJson(*root); }, [root] { return Document::toJsonText(*root); }};
  });
  UtcTime serverTime = meta.updatedAt;
  auto rowOf = [&](const Json &content) {
    serverTime = serverTime.addMillis(1000);
    return Json{{"id", toStd(meta.id)}, {"title", "Bench"}, {"content", content}, {"updated_at", toStd(serverTime.toIsoMicros())}};
  };
  // The server's version of what was opened (the echo of its last save here): the base.
  await(session.onRemoteUpdate(rowOf(opened)));
  const Json versions[2] = {withTenChanged(opened, blocks, "een"), withTenChanged(opened, blocks, "twee")};

  std::vector<double> handled;
  Holds holds, idle;
  HoldMeter meter;
  int round = 0;
  bool lostNotMerged = false;
  for (auto _ : state) {
    state.PauseTiming();
    const Json &version = versions[round % 2];
    Json row = rowOf(kind == FromElsewhere::echo ? session.content() : version);
    if (kind == FromElsewhere::merged || kind == FromElsewhere::lost) typeKey();
    ++round;
    state.ResumeTiming();
    QEventLoop loop;
    QElapsedTimer elapsed;
    double done = 0;
    auto arrive = [&]() -> QCoro::Task<> {
      if (kind == FromElsewhere::lost) {
        auto merging = session.mergeServerVersion(std::make_shared<const Json>(std::move(row["content"])), serverTime);
        if (!co_await std::move(merging)) lostNotMerged = true;
      } else {
        auto update = session.onRemoteUpdate(std::move(row));
        co_await std::move(update);
      }
      done = double(elapsed.nsecsElapsed()) / 1e6;
      loop.quit();
    };
    meter.measure(loop, elapsed, arrive);
    holds.add(meter);
    handled.push_back(done);
    state.SetIterationTime(done / 1000);
    meter.measureIdle(std::max(1, int(done)));
    idle.add(meter);
  }
  // Each round must have done what it stands for.
  const Json &last = versions[(round - 1) % 2];
  const Json shown = editor.document().root()->childAtIndexOrNull(1)->toJson();
  if (kind != FromElsewhere::echo && shown != last["document"]["children"][1])
    state.SkipWithError("the other device's change is not in the editor");
  if ((kind == FromElsewhere::merged || kind == FromElsewhere::typed) &&
      (!session.pendingContent() || (*session.pendingContent())["document"]["children"][size_t(blocks / 2 + 2)] != own->toJson()))
    state.SkipWithError("the change typed here is not what the session saves");
  if (kind == FromElsewhere::applied && session.hasPendingChange()) state.SkipWithError("the change was not applied");
  if (kind == FromElsewhere::lost &&
      (lostNotMerged || session.hasPendingChange() || session.content()["document"]["children"][size_t(blocks / 2 + 2)] != own->toJson()))
    state.SkipWithError("the version the push lost to was not merged and saved with the change typed here");
  state.counters["blocks"] = blocks;
  bench::reportPercentiles(state, handled, "handled_");
  bench::reportHolds(state, holds, idle);
  bench::HoldStacks::instance().print();
}

}  // namespace

BENCHMARK(BM_MergeRemoteDocument)->Arg(2000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChangeFromElsewhere, applied, FromElsewhere::applied)
    ->Arg(10'000)->Arg(100'000)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChangeFromElsewhere, merged, FromElsewhere::merged)
    ->Arg(10'000)->Arg(100'000)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChangeFromElsewhere, echo, FromElsewhere::echo)
    ->Arg(10'000)->Arg(100'000)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChangeFromElsewhere, typed, FromElsewhere::typed)
    ->Arg(10'000)->Arg(100'000)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChangeFromElsewhere, lost, FromElsewhere::lost)
    ->Arg(10'000)->Arg(100'000)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  bench::MeteredApplication<QCoreApplication> app(argc, argv);
  bench::HoldStacks::instance();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
