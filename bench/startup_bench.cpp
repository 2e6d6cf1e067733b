// Start-up and exit of the application.
//
// Cold start: a new process of this program starts the whole application (offscreen) over a local
// store of 10,000 notes and ends as soon as the last note is open in the editor and painted. The
// same run measures a new process that only shows and paints a Qt window with a label: the bare
// cost of starting a Qt program on this machine, the baseline.
//
// Exit: with a change typed into the open note and not yet saved, from the exit request to the
// moment the process may end (the note saved, the store closed). The worst case has a before-exit
// hook that never finishes and is cut off after 3 s.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QProcess>
#include <QPromise>
#include <qcoro/qcorofuture.h>
#include <QTemporaryDir>
#include <QTimer>
#include <cstring>
#include <iostream>

#include "app/app_context.h"
#include "app/data/local/local_db.h"
#include "app/marlowen_app.h"
#include "app/marlowen_application.h"
#include "app/page/editor_spike_page.h"
#include "app/note_home.h"
#include "app/platform/environment.h"
#include "app/platform/key_value_store.h"
#include "engine/core/location/selection.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor_state/editor_state.h"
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

// The folders of one installation whose device store holds 10,000 notes; the last one opened
// is remembered in the preferences.
struct Installation {
  QTemporaryDir dir;
  QString support() const { return dir.filePath(QStringLiteral("support")); }
  QString documents() const { return dir.filePath(QStringLiteral("documents")); }
  QString preferences() const { return dir.filePath(QStringLiteral("support/preferences.ini")); }

  Installation() {
    QDir().mkpath(support());
    QDir().mkpath(documents());
    LocalDb db(QDir(documents()).filePath(QStringLiteral("velantro-anon.sqlite")));
    await(db.transaction<void>([&db](SqliteConnection &conn) {
      const UtcTime base = UtcTime::fromMillis(1'700'000'000'000);
      for (int i = 0; i < noteCount; ++i) {
        NotesCompanion row;
        row.id = noteId(i);
        row.title = QStringLiteral("Note %1").arg(i);
        row.content = fromStd(contentOf(i).dump());
        row.searchText = QStringLiteral("note %1").arg(i);
        row.createdAt = base.addMillis(i * 1000LL);
        row.updatedAt = base.addMillis(i * 1000LL);
        db.notes().insert(conn, row);
      }
    }));
    await(db.close());
    SettingsKeyValueStore store(preferences());
    store.setValue(QStringLiteral("lastNoteId"), noteId(noteCount / 2));
  }
};

Installation &installation() {
  static Installation one;
  return one;
}

StartupOptions optionsFor(KeyValueStore &store, Environment &environment, const QString &support,
                          const QString &documents) {
  StartupOptions options;
  options.store = &store;
  options.environment = &environment;
  options.appSupportDir = support;
  options.documentsDir = documents;
  // Nobody is signed in: nothing is asked of a backend.
  options.backendConfig.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
  options.backendConfig.apiKey = QStringLiteral("bench");
  return options;
}

void paint(QWidget *widget) {
  QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  widget->render(&painter);
}

// --- The child processes --------------------------------------------------------------------

int runHelloWorld(int argc, char **argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setCentralWidget(new QLabel(QStringLiteral("Hello, world")));
  window.resize(1100, 760);
  window.show();
  paint(&window);
  return 0;
}

int runColdStart(int argc, char **argv, const QString &support, const QString &documents) {
  QApplication app(argc, argv);
  SettingsKeyValueStore store(support + QStringLiteral("/preferences.ini"));
  MapEnvironment environment({{QStringLiteral("MARLOWEN_PROFILE"), QStringLiteral("0")}});
  MarlowenApplication application(optionsFor(store, environment, support, documents));
  await(application.start());
  NoteHome *home = application.root() ? application.root()->home() : nullptr;
  if (!home) return 2;
  await(home->whenOpen());
  if (!home->editorView()) return 3;
  QApplication::processEvents();
  paint(home->editorView()->editor()->viewport());
  if (!home->editorView()->editorState().editable()) return 4;
  std::cout << "ready" << std::endl;
  // The measurement ends here; the process leaves without its exit work.
  std::_Exit(0);
}

double timeChild(const QStringList &arguments) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  child.setProcessEnvironment(env);
  QElapsedTimer timer;
  timer.start();
  child.start(g_self, arguments);
  child.waitForFinished(60'000);
  const double seconds = timer.nsecsElapsed() / 1e9;
  if (child.exitCode() != 0) std::cerr << "child failed: " << child.exitCode() << std::endl;
  return seconds;
}

// --- The benchmarks -------------------------------------------------------------------------

void BM_ProcessStartHelloWorldWindow(benchmark::State &state) {
  for (auto _ : state) state.SetIterationTime(timeChild({QStringLiteral("--child=hello")}));
}
BENCHMARK(BM_ProcessStartHelloWorldWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ColdStart10kNotesToLastNotePainted(benchmark::State &state) {
  Installation &inst = installation();
  for (auto _ : state)
    state.SetIterationTime(
        timeChild({QStringLiteral("--child=app"), inst.support(), inst.documents()}));
}
BENCHMARK(BM_ColdStart10kNotesToLastNotePainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void quitWithPendingEdit(benchmark::State &state, bool hangingHook) {
  Installation &inst = installation();
  for (auto _ : state) {
    state.PauseTiming();
    SettingsKeyValueStore store(inst.preferences());
    MapEnvironment environment({{QStringLiteral("MARLOWEN_PROFILE"), QStringLiteral("0")}});
    auto application =
        std::make_unique<MarlowenApplication>(optionsFor(store, environment, inst.support(), inst.documents()));
    await(application->start());
    NoteHome *home = application->root()->home();
    await(home->whenOpen());
    EditorSpikePage *view = home->editorView();
    view->editorState()->updateSelectionWithReason(Selection::single({0}, 0), SelectionUpdateReason::uiEvent);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(view->editor(), &key);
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
  if (argc >= 4 && std::strcmp(argv[1], "--child=app") == 0)
    return runColdStart(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
