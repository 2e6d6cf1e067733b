// A tag that 10,000 of a user's 100,000 notes carry, searched in the home window of the whole
// application (offscreen, over the user's device store, its local backend refusing connections so
// that no sync runs meanwhile): from the search to the list of results applied and painted. Arg 0:
// "#project" typed into the search field and Enter pressed; 1: the tag's chip in the sidebar.
// Reported, as 50th and 99th percentiles: `shown_`, until the list's first paint with results;
// `all_`, until its first paint holding all 10,000; `store_`, the store's read of all of them alone
// (through the repository, in the same rounds); and the longest single event the window's thread
// handled during a search (`handler_`), against an idle loop's (`idle_handler_`).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/backend/functions_client.h"
#include "app/data/account_records.h"
#include "app/data/local/local_dao_rows.h"
#include "app/data/local/local_db.h"
#include "app/data/local/note_row.h"
#include "app/platform/environment.h"
#include "app/platform/key_value_store.h"
#include "app/shell/home_shell.h"
#include "app/shell/notelist/note_list_model.h"
#include "app/shell/notelist/note_list_view.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_repo.h"
#include "app/shell/sidebar/tag_chips.h"
#include "app/startup/marlowen_app.h"
#include "app/startup/marlowen_application.h"
#include "bench/event_holds.h"
#include "engine/infra/clock.h"
#include "localbackend/local_backend.h"
#include "tests/support/await_task.h"

namespace {

constexpr int noteCount = 100'000;
constexpr int taggedCount = noteCount / 10;

// Runs the event loop until `done` holds (checked every millisecond) or `limitMs` passed.
bool runUntil(const std::function<bool()> &done, int limitMs) {
  if (done()) return true;
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  poll.start(1);
  QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
  loop.exec();
  return done();
}

// A user who signed in before, whose device store holds 100,000 notes in 1,000 folders; every
// tenth carries the tag "project", the others one of eight other tags.
struct Installation {
  QTemporaryDir dir;
  LocalBackend backend;
  QString userId;
  InMemoryKeyValueStore store;
  MapEnvironment environment{{{QStringLiteral("MARLOWEN_PROFILE"), QStringLiteral("0")}}};
  std::unique_ptr<MarlowenApplication> app;

  QString documents() const { return dir.filePath(QStringLiteral("documents")); }
  BackendConfig config() const {
    BackendConfig c;
    c.baseUrl = backend.baseUrl();
    c.apiKey = backend.apiKey();
    c.downloadsUrl = backend.baseUrl();
    return c;
  }

  Installation() {
    QDir().mkpath(documents());
    backend.listen();
    signIn();
    fillDeviceStore();
    StartupOptions options;
    options.store = &store;
    options.environment = &environment;
    options.appSupportDir = dir.filePath(QStringLiteral("support"));
    options.documentsDir = documents();
    options.homeDir = dir.filePath(QStringLiteral("home"));
    options.backendConfig = config();
    // Offline from the start: no sync compares the store with a backend that never held its notes.
    backend.setRefuseConnections(true);
    app = std::make_unique<MarlowenApplication>(std::move(options));
    await(app->start());
    runUntil([this] { return home() && home()->controller().state().bootstrapped; }, 60'000);
    // The tags section has counted the tags.
    runUntil([this] { return home() && home()->controller().state().tagCounts.value(QStringLiteral("project")) == taggedCount; },
             30'000);
  }
  ~Installation() {
    if (app && !app->hasExited()) await(app->exit());
    app.reset();
  }
  HomeShell *home() const { return app && app->root() ? app->root()->home() : nullptr; }

  void signIn() {
    const QString email = QStringLiteral("bench@example.nl");
    const QString password = QStringLiteral("secret-pass");
    userId = backend.createUser(email, password);
    BackendClient client(config(), Clock::system(), store);
    await(client.auth().signInWithPassword(email, password));
    Json consent = Json::object();
    consent["user_id"] = toStd(userId);
    consent["terms_version"] = currentTermsVersion;
    consent["privacy_version"] = currentPrivacyVersion;
    consent["lang"] = "en";
    await(client.functions().invoke(QStringLiteral("record-consent"), consent));
  }

  // The store the app opens for this user in instance profile 0.
  void fillDeviceStore() {
    const QString fileName = QStringLiteral("velantro-") +
                             QString::fromLatin1(QUrl::toPercentEncoding(userId, QByteArray(), QByteArray())) +
                             QStringLiteral(".sqlite");
    LocalDb db(QDir(documents()).filePath(fileName));
    static const char *const others[] = {"garden", "river", "budget", "design", "travel", "music", "reading", "work"};
    await(db.transaction<void>([&db](SqliteConnection &conn) {
      const UtcTime base = UtcTime::fromMillis(1'700'000'000'000);
      for (int i = 0; i < noteCount; ++i) {
        const UtcTime at = base.addMillis(i * 1000LL);
        NotesCompanion row;
        row.id = QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
        row.folderId = QStringLiteral("f%1").arg(i % 1000);
        row.title = QStringLiteral("Note %1").arg(i);
        row.content = QStringLiteral("{}");
        row.searchText = QStringLiteral("An ordinary note, number %1, with a line of text to show").arg(i);
        row.tags = local_dao_rows::encodeTags(
            {i % 10 == 0 ? QStringLiteral("project") : QString::fromLatin1(others[(i / 10) % 8])});
        row.createdAt = at;
        row.updatedAt = at;
        row.syncedAt = std::optional<UtcTime>(at);
        row.serverUpdatedAt = std::optional<UtcTime>(at);
        db.notes().insert(conn, row);
      }
    }));
    await(db.close());
  }
};

// Made once for the program, and gone before the application object.
std::unique_ptr<Installation> g_installation;

Installation &installation() {
  if (!g_installation) g_installation = std::make_unique<Installation>();
  return *g_installation;
}

void BM_TagSearchInHomeWindow(benchmark::State &state) {
  Installation &inst = installation();
  HomeShell *home = inst.home();
  if (!home) return state.SkipWithError("no home window");
  ShellController &ctl = home->controller();
  auto *list = home->findChild<NoteListView *>();
  auto *chips = home->findChild<TagChips *>();
  QLineEdit *field = home->searchField();
  if (!list || !chips || !field) return state.SkipWithError("the window lacks its list, tag chips or search field");
  const bool fromSidebar = state.range(0) == 1;
  state.SetLabel(fromSidebar ? "tag chip in the sidebar" : "#project and Enter in the search field");
  QListView *view = list->listView();
  NoteListModel *model = list->model();
  // The list's first paint with results, and its first paint holding every result.
  QElapsedTimer clock;
  double shownAt = -1, allAt = -1;
  bench::PaintSeen paints;
  paints.onPaint = [&](QObject *watched) {
    if (watched != view->viewport() || !model->searching() || model->rowCount() == 0) return;
    const double at = double(clock.nsecsElapsed()) / 1e6;
    if (shownAt < 0) shownAt = at;
    if (allAt < 0 && model->rowCount() == taggedCount) allAt = at;
  };
  qApp->installEventFilter(&paints);
  std::vector<double> shown, all, store;
  bench::Holds rounds, idle;
  bench::HoldMeter meter;
  for (auto _ : state) {
    // The store's read of the whole result alone, then back to the folder panel: unmeasured.
    QElapsedTimer storeClock;
    storeClock.start();
    benchmark::DoNotOptimize(await(ctl.repo().fetchNotesByTags({QStringLiteral("project")})));
    store.push_back(double(storeClock.nsecsElapsed()) / 1e6);
    await(ctl.search(QString()));
    field->setText(fromSidebar ? QString() : QStringLiteral("#project"));
    QApplication::processEvents();
    shownAt = allAt = -1;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (allAt >= 0) loop.quit();
    });
    poll.start(0);
    QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
    meter.measure(loop, clock, [&]() -> QCoro::Task<> {
      if (fromSidebar) {
        chips->onTag(QStringLiteral("project"));
      } else {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(field, &enter);
      }
      co_return;
    });
    if (shownAt < 0 || allAt < 0) {
      qApp->removeEventFilter(&paints);
      return state.SkipWithError("the list did not show the tagged notes");
    }
    shown.push_back(shownAt);
    all.push_back(allAt);
    rounds.add(meter);
    state.SetIterationTime(shownAt / 1000);
  }
  qApp->removeEventFilter(&paints);
  for (int i = 0; i < 20; ++i) {
    meter.measureIdle(50);
    idle.add(meter);
  }
  bench::reportPercentiles(state, shown, "shown_");
  bench::reportPercentiles(state, all, "all_");
  bench::reportPercentiles(state, store, "store_");
  bench::reportHolds(state, rounds, idle);
  bench::HoldStacks::instance().print();
  await(ctl.search(QString()));
}
// 200 rounds: of fewer, the 99th percentile would be the slowest one.
BENCHMARK(BM_TagSearchInHomeWindow)->Arg(0)->Arg(1)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  bench::MeteredApplication<QApplication> app(argc, argv);
  bench::HoldStacks::instance();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_installation.reset();
  return 0;
}
