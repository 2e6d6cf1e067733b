// The home window: switching between two open tabs to a painted editor, one search keystroke
// through the window's controller over a store of 100,000 notes, next to the store's query alone,
// opening a long stored note through the window to its first paint, and how long the window's
// thread is held while a long note settles after it opens or is switched to.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include "app/backend/backend_client.h"
#include "app/data/local/local_dao.h"
#include "app/data/local/local_db.h"
#include "app/data/local_notes_repository.h"
#include "app/data/note_store_functions.h"
#include "app/data/notes_repository.h"
#include "app/data/verbinding.h"
#include "app/page/note_document.h"
#include "app/data/local/local_row_format.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/lookup_app_localizations.h"
#include "app/page/editor_page.h"
#include "app/platform/key_value_store.h"
#include "app/settings/app_settings.h"
#include "app/settings/prefs_writer.h"
#include "app/shell/editor_pane.h"
#include "app/shell/note_title_field.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_repo.h"
#include "bench/bench_editor.h"
#include "bench/event_holds.h"
#include "engine/infra/clock.h"
#include "tests/app/shell/shell_fakes.h"
#include "tests/support/await_task.h"

namespace {

using shell_world::FakeShellStore;
using shell_world::ScriptedDialogs;

// The in-memory store, with the search answered by a local database.
class DaoSearchStore : public FakeShellStore {
 public:
  LocalDao *dao = nullptr;
  QCoro::Task<QList<NoteMeta>> searchNotes(QString query) override {
    auto searching = dao->search(query);
    co_return co_await std::move(searching);
  }
  QCoro::Task<QList<Folder>> searchFolders(QString query) override {
    auto searching = dao->searchFolders(query);
    co_return co_await std::move(searching);
  }
};

Json paragraphs(int count) {
  Json children = Json::array();
  for (int i = 0; i < count; ++i)
    children.push_back({{"type", "paragraph"},
                        {"data", {{"delta", Json::array({{{"insert", "A line of an ordinary note, number " +
                                                                           std::to_string(i)}}})}}}});
  return {{"document", {{"type", "page"}, {"children", children}}}};
}

struct World {
  InMemoryKeyValueStore kv;
  PrefsWriter writer{kv};
  AppSettings settings{kv, writer, Clock::system(), nullptr};
  std::shared_ptr<DaoSearchStore> store = std::make_shared<DaoSearchStore>();
  ScriptedDialogs dialogs;
  std::unique_ptr<AppLocalizations> english = lookupAppLocalizations(LocaleId(QStringLiteral("en")));
  std::unique_ptr<ShellController> shell;

  World() {
    ShellControllerDeps deps{store, settings, Clock::system(), dialogs};
    AppLocalizations *texts = english.get();
    deps.texts = [texts]() -> const AppLocalizations & { return *texts; };
    shell = std::make_unique<ShellController>(std::move(deps));
  }
};

void BM_TabSwitch(benchmark::State &state) {
  World w;
  const NoteMeta a = w.store->addNote(QStringLiteral("a"), QStringLiteral("First"));
  const NoteMeta b = w.store->addNote(QStringLiteral("b"), QStringLiteral("Second"));
  w.store->contents.insert(QStringLiteral("a"), paragraphs(200));
  w.store->contents.insert(QStringLiteral("b"), paragraphs(200));
  EditorPane pane(*w.shell, defaultShellEditorPages(Clock::system()));
  pane.resize(1000, 800);
  pane.show();
  await(w.shell->selectNote(a, true));
  await(w.shell->selectNote(b, true));
  QCoreApplication::processEvents();
  bool toA = true;
  for (auto _ : state) {
    w.shell->activateTab(toA ? QStringLiteral("a") : QStringLiteral("b"));
    pane.stack()->currentWidget()->repaint();
    toA = !toA;
  }
  QCoreApplication::processEvents();
}
BENCHMARK(BM_TabSwitch)->Iterations(200)->Unit(benchmark::kMillisecond);

double percentile(std::vector<double> times, double share) {
  std::sort(times.begin(), times.end());
  return times[std::min(times.size() - 1, size_t(double(times.size()) * share))];
}

// One key typed into the title of the open note in the home window, from the key to the painted
// window, with a note of `blocks` blocks open whose body was just typed in (a change not saved
// yet). Against the same key in a one-block note's title, and a keystroke in the engine alone on
// a note of the same size, in the same run.
void BM_TitleKeystroke(benchmark::State &state) {
  const int blocks = int(state.range(0));
  World w;
  const NoteMeta big = w.store->addNote(QStringLiteral("big"), QStringLiteral("Lang"));
  const NoteMeta small = w.store->addNote(QStringLiteral("small"), QStringLiteral("Kort"));
  w.store->contents.insert(QStringLiteral("big"), bench::fixtureNote(blocks).toJson());
  w.store->contents.insert(QStringLiteral("small"), bench::fixtureNote(1).toJson());
  EditorPane pane(*w.shell, defaultShellEditorPages(Clock::system()));
  pane.resize(1000, 800);
  pane.show();
  bench::Editor engine(bench::fixtureNote(blocks));
  engine.frame();
  engine.caretAt(Position(Path{1}, 5));
  const auto open = [&](const NoteMeta &note) {
    await(w.shell->selectNote(note, true));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    // A change in the body first: the title is typed while the note has an unsaved edit.
    auto *page = qobject_cast<EditorPage *>(pane.stack()->currentWidget());
    page->editorState()->updateSelectionWithReason(Selection::collapsed(Position(Path{0}, 1)),
                                                   SelectionUpdateReason::uiEvent);
    QKeyEvent body(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
    QApplication::sendEvent(page->editor(), &body);
    QCoreApplication::processEvents();
    pane.titleField()->setFocus();
    pane.titleField()->moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
  };
  const auto typeInTitle = [&] {
    QElapsedTimer timer;
    timer.start();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(pane.titleField(), &key);
    QCoreApplication::processEvents();
    return double(timer.nsecsElapsed()) / 1e6;
  };
  open(small);
  std::vector<double> smallTimes;
  for (int i = 0; i < 50; ++i) smallTimes.push_back(typeInTitle());
  open(big);
  const double first = typeInTitle();
  std::vector<double> titleTimes, engineTimes;
  for (auto _ : state) {
    engineTimes.push_back(engine.press(Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
    titleTimes.push_back(typeInTitle());
    state.SetIterationTime(titleTimes.back() / 1000);
  }
  if (!w.shell->selectedNote() || !w.shell->selectedNote()->title.endsWith(QStringLiteral("xxx")))
    return state.SkipWithError("the keys did not reach the title");
  state.counters["first_key_ms"] = first;
  state.counters["title_p50_ms"] = percentile(titleTimes, 0.5);
  state.counters["title_p99_ms"] = percentile(titleTimes, 0.99);
  state.counters["small_note_title_p99_ms"] = percentile(smallTimes, 0.99);
  state.counters["engine_p99_ms"] = percentile(engineTimes, 0.99);
  state.counters["title_over_engine"] = percentile(titleTimes, 0.99) / percentile(engineTimes, 0.99);
  state.counters["title_over_small_note"] = percentile(titleTimes, 0.99) / percentile(smallTimes, 0.99);
}
// Arg: the blocks of the open note.
BENCHMARK(BM_TitleKeystroke)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

// A home window over the app's local-first repository and a local store in a temporary folder.
// Its backend client has nobody signed in: everything stays in the store.
struct LocalHome {
  QTemporaryDir dir;
  LocalDb db{dir.filePath(QStringLiteral("home.sqlite"))};
  LocalDao dao{db};
  InMemoryKeyValueStore keys;
  std::unique_ptr<BackendClient> client;
  VerbindingNotifier verbinding;
  std::shared_ptr<LocalNotesRepository> repo;
  World w;
  std::unique_ptr<EditorPane> pane;
  // Whether the open page's editor painted since this was last cleared.
  bool painted = false;
  bench::PaintSeen paints;

  LocalHome() {
    BackendConfig offline;
    offline.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
    offline.apiKey = QStringLiteral("bench");
    client = std::make_unique<BackendClient>(offline, Clock::system(), keys);
    auto online = std::make_shared<NotesRepository>(*client, verbinding, noteStoreContentFunctions());
    repo = std::make_shared<LocalNotesRepository>(dao, SyncScheduler(), online, AttachmentCache(dir.path()),
                                                  std::function<std::optional<QString>()>());
  }
  ~LocalHome() { qApp->removeEventFilter(&paints); }
  NoteMeta addNote(const QString &title, int blocks) {
    NewNoteOptions stored;
    stored.content = bench::fixtureNote(blocks).toJson();
    return await(dao.createNote(title, std::move(stored)));
  }
  // The window over the notes stored so far, shown.
  void show() {
    ShellControllerDeps deps{makeLocalShellRepo(repo), w.settings, Clock::system(), w.dialogs};
    AppLocalizations *texts = w.english.get();
    deps.texts = [texts]() -> const AppLocalizations & { return *texts; };
    w.shell = std::make_unique<ShellController>(std::move(deps));
    pane = std::make_unique<EditorPane>(*w.shell, defaultShellEditorPages(Clock::system()));
    pane->resize(1000, 800);
    pane->show();
    QCoreApplication::processEvents();
    paints.onPaint = [this](QObject *watched) {
      EditorPage *page = currentPage();
      if (page && page->editor() && watched == page->editor()->viewport()) painted = true;
    };
    qApp->installEventFilter(&paints);
  }
  EditorPage *currentPage() const { return qobject_cast<EditorPage *>(pane->stack()->currentWidget()); }
};

// Opening a stored note of `blocks` blocks in the home window, as a click in the note list does:
// from the window's open (read through the local-first repository from the local store, the open
// recorded, the session and page made) to the editor's first paint; `painted_before_map` of the
// `opens` painted while the note's content map was still being read. Against, in the same run and
// taking turns, the repository's read of the note alone (`_ratio`: the open ÷ the read) and the
// recording of an open alone (`mark_`). The open is recorded against a backend client that nobody
// is signed in to: the mark stays local.
void BM_OpenNoteInHomeWindowToFirstPaint(benchmark::State &state) {
  const int blocks = int(state.range(0));
  LocalHome home;
  NoteMeta note = home.addNote(QStringLiteral("bench"), blocks);
  home.show();
  World &w = home.w;
  LocalDao &dao = home.dao;
  auto &repo = home.repo;
  bool &painted = home.painted;
  std::vector<double> opens, reads, marks;
  // Opens painted while the note's content map was still being read (the page shown from the
  // document alone).
  int beforeMap = 0;
  int round = 0;
  for (auto _ : state) {
    const int arm = round++ % 3;
    QElapsedTimer timer;
    timer.start();
    if (arm == 2) {
      await(repo->touchOpened(note.id));
      marks.push_back(double(timer.nsecsElapsed()) / 1e6);
      state.SetIterationTime(marks.back() / 1000);
    } else if (arm == 1) {
      OpenedNoteContent content = await(repo->fetchNoteForOpening(note.id, documentFromStoredText));
      reads.push_back(double(timer.nsecsElapsed()) / 1e6);
      state.SetIterationTime(reads.back() / 1000);
      benchmark::DoNotOptimize(content.document);
    } else {
      painted = false;
      auto opening = w.shell->selectNote(note, true);
      while (!painted) QCoreApplication::processEvents();
      opens.push_back(double(timer.nsecsElapsed()) / 1e6);
      if (w.shell->session() && w.shell->session()->isContentArriving()) ++beforeMap;
      state.SetIterationTime(opens.back() / 1000);
    }
    state.PauseTiming();
    // What the open left running (the content map, the mark) ends before the next round.
    while (w.shell->session() && w.shell->session()->isContentArriving()) QCoreApplication::processEvents();
    w.shell->closeTab(note.id);
    await(dao.noteExists(note.id));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  if (await(dao.recentNotes()).isEmpty()) state.SkipWithError("the open was not recorded");
  state.counters["open_p50_ms"] = percentile(opens, 0.5);
  state.counters["open_p99_ms"] = percentile(opens, 0.99);
  state.counters["read_p50_ms"] = percentile(reads, 0.5);
  state.counters["read_p99_ms"] = percentile(reads, 0.99);
  state.counters["open_over_read_p50_ratio"] = percentile(opens, 0.5) / percentile(reads, 0.5);
  state.counters["mark_p50_ms"] = percentile(marks, 0.5);
  state.counters["painted_before_map"] = beforeMap;
  state.counters["opens"] = double(opens.size());
  state.counters["mark_p99_ms"] = percentile(marks, 0.99);
}
// Arg: the blocks of the note.
BENCHMARK(BM_OpenNoteInHomeWindowToFirstPaint)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(45)->Unit(benchmark::kMillisecond);

// A long note opened in the home window and left to settle, through the app's local-first
// repository and local store, with the note's rows as the last sync left them (its synced copy is
// what the session learns its base from). Arg 1, 0: from the editor's first paint until the
// session has its content map and its base, the page holds the whole note and no worker runs;
// 1: a switch to the other of two such notes in the same tab, as a click on its row, from the
// click until the same (the note left behind is let go meanwhile). Measured: the longest single
// event the window's thread handled (`handler_`, wall; `handler_cpu_`, the thread's own time),
// named by type and receiver; baseline in the same run: the meter over an idle loop as long.
// Goal: no single event over a frame, 16 ms.
void BM_LongNoteSettlesAfterOpen(benchmark::State &state) {
  const int blocks = int(state.range(0));
  const bool switching = state.range(1) == 1;
  LocalHome home;
  const QList<NoteMeta> notes = {home.addNote(QStringLiteral("first"), blocks), home.addNote(QStringLiteral("second"), blocks)};
  // As the sync leaves a note it pushed: clean, with the server's time of its version.
  await(home.db.transaction<void>([&](SqliteConnection &conn) {
    NotesCompanion synced;
    synced.dirty = false;
    synced.serverUpdatedAt = std::optional<UtcTime>(UtcTime::fromMillis(1'700'000'000'000));
    home.db.notes().update(conn, synced, QStringLiteral("1 = 1"), {});
  }));
  home.show();
  World &w = home.w;
  bool &painted = home.painted;
  const auto settled = [&](const NoteMeta &note) {
    NoteSession *session = w.shell->session();
    EditorPage *page = home.currentPage();
    return painted && session && session->meta().id == note.id && !session->isContentArriving() &&
           !session->isLearningBase() && page && !page->awaitsRestOfNote() &&
           QThreadPool::globalInstance()->activeThreadCount() == 0;
  };
  // Runs the loop until `note` has settled and stayed so for 50 ms (what its settling let go is
  // freed meanwhile).
  const auto runUntilSettled = [&](const NoteMeta &note) {
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer calm;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (!settled(note)) {
        calm.invalidate();
      } else if (!calm.isValid()) {
        calm.start();
      } else if (calm.elapsed() >= 50) {
        loop.quit();
      }
    });
    poll.start();
    loop.exec();
  };
  bench::Holds holds, idle;
  bench::HoldMeter meter;
  std::vector<double> settleTimes;
  // Each round's event of most thread time, named: which event is left over a frame.
  QStringList mostCpu;
  int round = 0;
  if (switching) {
    auto opening = w.shell->selectNote(notes[1]);
    runUntilSettled(notes[1]);
  }
  // Rounds whose note still had its synced copy as it opened: only those learn a base.
  int withSyncedCopy = 0;
  for (auto _ : state) {
    const NoteMeta &note = notes[round++ % 2];
    // The probe's answer stays in its future until the future's watcher is deleted, a turn later:
    // its copy of the note is emptied here, before the meter runs, or freeing it would be measured.
    if (const auto synced = await(home.dao.syncedContent(note.id))) {
      ++withSyncedCopy;
      Json dropped = std::move(*synced->first);
    }
    painted = false;
    QElapsedTimer clock;
    clock.start();
    if (switching) meter.start();
    auto opening = w.shell->selectNote(note);
    if (!switching) {
      while (!painted) QCoreApplication::processEvents();
      meter.start();
    }
    runUntilSettled(note);
    meter.stop();
    holds.add(meter);
    mostCpu.append(bench::HandlerMeter::instance().mostCpu());
    settleTimes.push_back(double(clock.nsecsElapsed()) / 1e6);
    state.SetIterationTime(meter.handlerMs() / 1000);
    meter.measureIdle(int(clock.elapsed()));
    idle.add(meter);
    if (!switching) {
      state.PauseTiming();
      w.shell->closeTab(note.id);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QThreadPool::globalInstance()->waitForDone();
      QCoreApplication::processEvents();
      state.ResumeTiming();
    }
  }
  state.counters["blocks"] = blocks;
  state.counters["rounds_with_synced_copy"] = withSyncedCopy;
  bench::reportPercentiles(state, settleTimes, "settled_");
  bench::reportHolds(state, holds, idle);
  for (int i = 0; i < mostCpu.size(); ++i) fprintf(stderr, "round %d: most thread time %s\n", i, qPrintable(mostCpu[i]));
  bench::HoldStacks::instance().print();
}
// Args: the blocks of each note; 0 the open, 1 the switch.
BENCHMARK(BM_LongNoteSettlesAfterOpen)
    ->ArgsProduct({{10'000, 100'000}, {0, 1}})
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

struct SearchStore {
  QTemporaryDir dir;
  std::unique_ptr<LocalDb> db;
  std::unique_ptr<LocalDao> dao;
};

SearchStore &searchStore() {
  static std::unique_ptr<SearchStore> s;
  if (s) return *s;
  s = std::make_unique<SearchStore>();
  s->db = std::make_unique<LocalDb>(s->dir.filePath(QStringLiteral("bench.sqlite")));
  s->dao = std::make_unique<LocalDao>(*s->db);
  static const char *const pool[] = {"plan", "meeting", "garden", "river", "budget", "design", "travel", "music"};
  await(s->db->transaction<void>([&](SqliteConnection &conn) {
    const UtcTime base = UtcTime::fromMillis(1700000000000);
    for (int i = 0; i < 100000; ++i) {
      QString text;
      for (int k = 0; k < 110; ++k) text += QLatin1String(pool[(i * 7 + k * 3) % 8]) + QLatin1Char(' ');
      if (i % 100 == 0) text += QStringLiteral(" rare");
      if (i % 10 != 0) text += QStringLiteral(" common");
      NotesCompanion row;
      row.id = QStringLiteral("note-%1").arg(i, 6, 10, QLatin1Char('0'));
      row.folderId = QStringLiteral("f%1").arg(i % 1000);
      row.title = QStringLiteral("Note %1").arg(i);
      row.content = QStringLiteral("{}");
      row.searchText = text;
      row.createdAt = base.addMillis(i * 1000LL);
      row.updatedAt = base.addMillis(i * 1000LL);
      s->db->notes().insert(conn, row);
    }
  }));
  return *s;
}

// Arg 0: the store's query alone; 1: the window's search, from keystroke to applied results.
// Arg 1: a rare word, a common word, a phrase of common words that no note holds.
void BM_SearchKeystroke(benchmark::State &state) {
  SearchStore &s = searchStore();
  World w;
  w.store->dao = s.dao.get();
  static const char *const queries[] = {"rare", "common", "garden plan"};
  const QString word = QString::fromUtf8(queries[state.range(1)]);
  state.SetLabel(queries[state.range(1)]);
  for (auto _ : state) {
    if (state.range(0) == 0)
      benchmark::DoNotOptimize(await(s.dao->search(word)));
    else
      await(w.shell->search(word));
  }
}
BENCHMARK(BM_SearchKeystroke)->ArgsProduct({{0, 1}, {0, 1, 2}})->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  bench::MeteredApplication<QApplication> app(argc, argv);
  bench::HoldStacks::instance();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
