// Start-up and exit of the application.
//
// Cold start: a new process of this program starts the whole application (offscreen) for a user
// who signed in before, over that user's device store of 10,000 notes, and ends as soon as the
// note that was open last (a long one: 10,000 blocks) is in its editor page, painted and editable.
// The same run measures a new process that only shows and paints a Qt window with a label: the
// bare cost of starting a Qt program on this machine, the baseline (goal: at most 5 times that).
//
// The signed-in start asks the backend whether the stored session still holds, so the child
// reaches a local backend that this process serves from its event loop while the child runs.
//
// Each child also reports its peak memory (the high-water mark of its resident set) when it is
// done: the 10,000-note start next to the bare Qt window. At that moment the resident set is at its
// peak, so its two parts are reported too: the program's own memory (anonymous) and the pages of
// mapped files (libraries, fonts), which the kernel maps in blocks of its own choosing.
//
// Exit: with a change typed into the open note and not yet saved, from the exit request to the
// moment the process may end (the note saved, the store closed). The worst case has a before-exit
// hook that never finishes and is cut off after 3 s.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QProcess>
#include <QPromise>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <qcoro/qcorofuture.h>

#include "app/data/account_records.h"
#include "app/shell/app_context.h"
#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/backend/functions_client.h"
#include "app/data/local/local_db.h"
#include "app/startup/marlowen_app.h"
#include "app/startup/marlowen_application.h"
#include "app/page/editor_page.h"
#include "app/platform/environment.h"
#include "app/platform/key_value_store.h"
#include "app/shell/editor_pane.h"
#include "app/shell/home_shell.h"
#include "bench/bench_editor.h"
#include "engine/core/location/selection.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/clock.h"
#include "localbackend/local_backend.h"
#include "tests/support/await_task.h"

namespace {

constexpr int noteCount = 10'000;
QString g_self;

Json contentOf(int i) {
  QString text;
  for (int k = 0; k < 60; ++k) text += QStringLiteral("word%1 ").arg((i * 7 + k) % 97);
  return {{"document",
           {{"type", "page"},
            {"children", Json::array({{{"type", "paragraph"}, {"data", {{"delta", Json::array({{{"insert", toStd(text)}}})}}}}})}}}};
}

QString noteId(int i) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')); }

// The note that was open when the user last quit.
QString openNoteId() { return noteId(noteCount / 2); }

// That note holds 10,000 blocks of mixed kinds.
constexpr int openNoteBlocks = 10'000;

BackendConfig configOf(const QUrl &baseUrl, const QString &apiKey) {
  BackendConfig c;
  c.baseUrl = baseUrl;
  c.apiKey = apiKey;
  c.downloadsUrl = baseUrl;
  return c;
}

// One installation of a user who signed in before: the session and the open tab in the
// preferences, the user's device store holding 10,000 notes that were synced already, and the
// local backend that knows the user. It lives as long as the program.
struct Installation {
  QTemporaryDir dir;
  LocalBackend backend;
  QString userId;

  QString support() const { return dir.filePath(QStringLiteral("support")); }
  QString documents() const { return dir.filePath(QStringLiteral("documents")); }
  QString preferences() const { return dir.filePath(QStringLiteral("support/preferences.ini")); }
  BackendConfig config() const { return configOf(backend.baseUrl(), backend.apiKey()); }

  Installation() {
    QDir().mkpath(support());
    QDir().mkpath(documents());
    backend.listen();
    SettingsKeyValueStore store(preferences());
    signIn(store);
    fillDeviceStore();
    // What the app itself leaves behind when it quits with one note open in a tab. With the
    // default settings the unpinned tab is not reopened as a tab; the last note is opened again.
    const QString perUser = QLatin1Char('_') + userId;
    Json tabs = Json::array();
    tabs.push_back({{"noteId", toStd(openNoteId())}, {"pinned", false}});
    store.setValue(QStringLiteral("openTabs") + perUser, fromStd(tabs.dump()));
    store.setValue(QStringLiteral("activeTabId") + perUser, openNoteId());
    store.setValue(QStringLiteral("lastNoteId") + perUser, openNoteId());
  }

  // As the sign-in screen does it: the session ends up in the preference store.
  void signIn(KeyValueStore &store) {
    const QString email = QStringLiteral("bench@example.nl");
    const QString password = QStringLiteral("secret-pass");
    userId = backend.createUser(email, password);
    BackendClient client(config(), Clock::system(), store);
    await(client.auth().signInWithPassword(email, password));
    // Someone who has used the app before has accepted the legal documents.
    Json consent = Json::object();
    consent["user_id"] = toStd(userId);
    consent["terms_version"] = currentTermsVersion;
    consent["privacy_version"] = currentPrivacyVersion;
    consent["lang"] = "en";
    await(client.functions().invoke(QStringLiteral("record-consent"), consent));
  }

  // The store the app opens for this user in instance profile 0: "velantro-" + the user's
  // identifier (percent-encoded where needed) + ".sqlite" in the documents folder.
  void fillDeviceStore() {
    const QString fileName = QStringLiteral("velantro-") +
                             QString::fromLatin1(QUrl::toPercentEncoding(userId, QByteArray(), QByteArray())) +
                             QStringLiteral(".sqlite");
    LocalDb db(QDir(documents()).filePath(fileName));
    await(db.transaction<void>([&db](SqliteConnection &conn) {
      const UtcTime base = UtcTime::fromMillis(1'700'000'000'000);
      for (int i = 0; i < noteCount; ++i) {
        const UtcTime at = base.addMillis(i * 1000LL);
        NotesCompanion row;
        row.id = noteId(i);
        row.title = QStringLiteral("Note %1").arg(i);
        row.content = fromStd(jsonText(i == noteCount / 2 ? bench::fixtureNote(openNoteBlocks).toJson() : contentOf(i)));
        row.searchText = QStringLiteral("note %1").arg(i);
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

Installation &installation() {
  static Installation one;
  return one;
}

StartupOptions optionsFor(KeyValueStore &store, Environment &environment, const QString &support,
                          const QString &documents, const BackendConfig &config) {
  StartupOptions options;
  options.store = &store;
  options.environment = &environment;
  options.appSupportDir = support;
  options.documentsDir = documents;
  options.backendConfig = config;
  return options;
}

// The process's memory as the kernel counts it, in KiB: the peak resident set so far (VmHWM), and
// what is resident now of anonymous memory (RssAnon) and of mapped files (RssFile).
void printResidentKib() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return;
  const QList<QByteArray> lines = status.readAll().split('\n');
  for (const auto &[field, name] : {std::pair{"VmHWM:", "peak_kib"}, {"RssAnon:", "anon_kib"}, {"RssFile:", "file_kib"}})
    for (const QByteArray &line : lines)
      if (line.startsWith(field))
        std::cout << name << ' ' << line.mid(int(std::strlen(field))).trimmed().split(' ').first().toLong() << std::endl;
}

void paint(QWidget *widget) {
  QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  widget->render(&painter);
}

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

// The editor page of the open note once it can be typed into; null before.
EditorPage *editableOpenNote(MarlowenApplication &application) {
  HomeShell *home = application.root() ? application.root()->home() : nullptr;
  if (!home || !home->editorPane()) return nullptr;
  auto *page = qobject_cast<EditorPage *>(home->editorPane()->editorFor(openNoteId()));
  if (!page || !page->editor() || !page->editorState() || !page->editorState()->editable()) return nullptr;
  return page;
}

// --- The child processes --------------------------------------------------------------------

int runHelloWorld(int argc, char **argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setCentralWidget(new QLabel(QStringLiteral("Hello, world")));
  window.resize(1100, 760);
  window.show();
  paint(&window);
  printResidentKib();
  return 0;
}

// Arguments: the support folder, the documents folder, the backend's address and its key.
int runColdStart(int argc, char **argv) {
  const QString support = QString::fromLocal8Bit(argv[2]);
  const QString documents = QString::fromLocal8Bit(argv[3]);
  const BackendConfig config = configOf(QUrl(QString::fromLocal8Bit(argv[4])), QString::fromLocal8Bit(argv[5]));
  QApplication app(argc, argv);
  SettingsKeyValueStore store(support + QStringLiteral("/preferences.ini"));
  MapEnvironment environment({{QStringLiteral("MARLOWEN_PROFILE"), QStringLiteral("0")}});
  MarlowenApplication application(optionsFor(store, environment, support, documents, config));
  await(application.start());
  // The home window holds its start-up cover for a minimum time on the real clock, also when all
  // is loaded sooner: that wait is a deliberate pause for the logo, not start-up work, and a user
  // who never saw the cover would have the note in front of them. So the measurement ends when
  // the note's editor page under the cover is painted and editable, not when the cover goes.
  EditorPage *page = nullptr;
  if (!runUntil([&] { return (page = editableOpenNote(application)) != nullptr; }, 30'000)) return 3;
  QApplication::processEvents();
  paint(page->editor()->viewport());
  printResidentKib();
  std::cout << "ready" << std::endl;
  // The measurement ends here; the process leaves without its exit work.
  std::_Exit(0);
}

// Runs this program with `arguments` and returns its running time in seconds, none when it failed;
// `memoryMib` gets the memory figures the child reported, by name. The event loop keeps running
// meanwhile: the child's requests to the local backend are answered from it.
std::optional<double> timeChild(const QStringList &arguments, std::map<std::string, double> *memoryMib = nullptr) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  child.setProcessEnvironment(env);
  QEventLoop loop;
  QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(&child, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) loop.quit();
  });
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
    std::cerr << "child took longer than 60 s" << std::endl;
    child.kill();
  });
  QElapsedTimer timer;
  timer.start();
  child.start(g_self, arguments);
  limit.start(60'000);
  if (child.state() != QProcess::NotRunning) loop.exec();
  const double seconds = timer.nsecsElapsed() / 1e9;
  if (child.state() != QProcess::NotRunning) child.waitForFinished(5'000);
  if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
    std::cerr << "child failed: " << child.exitCode() << "\n" << child.readAllStandardError().right(2000).toStdString()
              << std::endl;
    return std::nullopt;
  }
  if (memoryMib) {
    for (const QByteArray &line : child.readAllStandardOutput().split('\n'))
      if (const QList<QByteArray> parts = line.split(' '); parts.size() == 2 && parts[0].endsWith("_kib"))
        (*memoryMib)[parts[0].chopped(4).toStdString()] = parts[1].toDouble() / 1024.0;
  }
  return seconds;
}

const QStringList &bareWindowArguments() {
  static const QStringList arguments{QStringLiteral("--child=hello")};
  return arguments;
}

// With `againstBareWindow`, each iteration also starts the bare window (the two take turns going
// first) and the ratio of their medians is reported: on a shared machine only a ratio within one
// run is a figure to trust.
void timeChildren(benchmark::State &state, const QStringList &arguments, bool againstBareWindow = false) {
  std::vector<double> times, bareTimes;
  std::map<std::string, std::vector<double>> memory;
  bool bareFirst = false;
  for (auto _ : state) {
    std::map<std::string, double> mib;
    if (againstBareWindow && bareFirst) {
      const std::optional<double> bare = timeChild(bareWindowArguments());
      if (bare) bareTimes.push_back(*bare * 1000);
    }
    const std::optional<double> seconds = timeChild(arguments, &mib);
    if (againstBareWindow && !bareFirst) {
      const std::optional<double> bare = timeChild(bareWindowArguments());
      if (bare) bareTimes.push_back(*bare * 1000);
    }
    bareFirst = !bareFirst;
    if (!seconds || (againstBareWindow && bareTimes.empty())) {
      state.SkipWithError("the child process failed");
      break;
    }
    state.SetIterationTime(*seconds);
    times.push_back(*seconds * 1000);
    for (const auto &[name, value] : mib) memory[name].push_back(value);
  }
  if (times.empty()) return;
  std::sort(times.begin(), times.end());
  state.counters["p50_ms"] = times[times.size() / 2];
  state.counters["p99_ms"] = times.back();
  if (!bareTimes.empty()) {
    std::sort(bareTimes.begin(), bareTimes.end());
    state.counters["bare_window_p50_ms"] = bareTimes[bareTimes.size() / 2];
    state.counters["p50_over_bare_window"] = times[times.size() / 2] / bareTimes[bareTimes.size() / 2];
  }
  for (auto &[name, values] : memory) {
    std::sort(values.begin(), values.end());
    state.counters[name + "_mib_p50"] = values[values.size() / 2];
    if (name == "peak") state.counters["peak_mib_max"] = values.back();
  }
}

// --- The benchmarks -------------------------------------------------------------------------

void BM_ProcessStartHelloWorldWindow(benchmark::State &state) {
  timeChildren(state, bareWindowArguments());
}
BENCHMARK(BM_ProcessStartHelloWorldWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ColdStart10kNotesToLastNotePainted(benchmark::State &state) {
  Installation &inst = installation();
  const QStringList arguments{QStringLiteral("--child=app"), inst.support(), inst.documents(),
                              inst.backend.baseUrl().toString(), inst.backend.apiKey()};
  timeChildren(state, arguments, true);
}
BENCHMARK(BM_ColdStart10kNotesToLastNotePainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void quitWithPendingEdit(benchmark::State &state, bool hangingHook) {
  Installation &inst = installation();
  for (auto _ : state) {
    state.PauseTiming();
    SettingsKeyValueStore store(inst.preferences());
    MapEnvironment environment({{QStringLiteral("MARLOWEN_PROFILE"), QStringLiteral("0")}});
    auto application = std::make_unique<MarlowenApplication>(
        optionsFor(store, environment, inst.support(), inst.documents(), inst.config()));
    await(application->start());
    EditorPage *page = nullptr;
    if (!runUntil([&] { return (page = editableOpenNote(*application)) != nullptr; }, 30'000)) {
      state.SkipWithError("the open note did not come back");
      state.ResumeTiming();
      break;
    }
    page->editorState()->updateSelectionWithReason(Selection::single({0}, 0), SelectionUpdateReason::uiEvent);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(page->editor(), &key);
    if (hangingHook)
      application->context().beforeExit.prepend([]() -> QCoro::Task<> {
        // A hook that never finishes: the exit cuts it off.
        auto never = std::make_shared<QPromise<void>>();
        never->start();
        co_await never->future();
      });
    state.ResumeTiming();
    QElapsedTimer timer;
    timer.start();
    await(application->exit());
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    state.PauseTiming();
    application.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}

void BM_QuitWithPendingEdit(benchmark::State &state) { quitWithPendingEdit(state, false); }
BENCHMARK(BM_QuitWithPendingEdit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_QuitWithPendingEditAndAHangingExitHook(benchmark::State &state) { quitWithPendingEdit(state, true); }
BENCHMARK(BM_QuitWithPendingEditAndAHangingExitHook)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char **argv) {
  g_self = QString::fromLocal8Bit(argv[0]);
  if (argc >= 2 && std::strcmp(argv[1], "--child=hello") == 0) return runHelloWorld(argc, argv);
  if (argc >= 6 && std::strcmp(argv[1], "--child=app") == 0) return runColdStart(argc, argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

