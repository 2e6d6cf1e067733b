// The editor view on large notes, offscreen, painting into an image: the first layout and paint of
// the viewport by note size, one typed character from key event to finished repaint, and a jump to
// a far block with its paint.
#include "bench/bench_editor.h"


namespace {

using bench::Editor;
using bench::fixtureNote;

void BM_FirstLayoutAndPaint(benchmark::State &state) {
  const int blocks = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto editor = std::make_unique<Editor>(fixtureNote(blocks));
    state.ResumeTiming();
    editor->frame();
    state.PauseTiming();
    editor.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstLayoutAndPaint)->Arg(10)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_KeystrokeToRepaint(benchmark::State &state) {
  Editor editor(fixtureNote(int(state.range(0))));
  editor.frame();
  const int target = int(state.range(0)) / 2 + 1;  // a paragraph in the middle
  editor.controller.jumpTo(target);
  editor.frame();
  editor.state.updateSelectionWithReason(Selection::single(Path{target}, 0), SelectionUpdateReason::uiEvent);
  editor.frame();
  std::vector<double> times;
  QElapsedTimer timer;
  for (auto _ : state) {
    timer.start();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(editor.editor.get(), &key);
    editor.frame();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    times.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
  }
  std::sort(times.begin(), times.end());
  if (!times.empty()) {
    state.counters["p50_ms"] = times[times.size() / 2];
    state.counters["p99_ms"] = times[std::min(times.size() - 1, size_t(double(times.size()) * 0.99))];
  }
}
BENCHMARK(BM_KeystrokeToRepaint)->Arg(10000)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMillisecond);

void BM_JumpToBlockAndPaint(benchmark::State &state) {
  Editor editor(fixtureNote(10000));
  editor.frame();
  for (auto _ : state) {
    state.PauseTiming();
    editor.controller.jumpTo(0);
    editor.frame();
    state.ResumeTiming();
    editor.controller.jumpTo(5000);
    editor.frame();
  }
}
BENCHMARK(BM_JumpToBlockAndPaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
