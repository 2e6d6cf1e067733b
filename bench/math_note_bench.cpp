// A note of 200 formulas opens like a note of 200 paragraphs: the editor is made and its first
// frame painted, once with math blocks and once with paragraphs in their place. The first paint
// of the formula note must stay within 1.3 times that of the paragraph note.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "app/blocks/app_block_builders.h"
#include "app/blocks/math_block.h"
#include "app/math/math_font.h"
#include "bench/bench_editor.h"

namespace {

const char *const formulas[] = {
    "x=\\frac{-b\\pm\\sqrt{b^2-4ac}}{2a}", "\\sum_{i=1}^{n} i = \\frac{n(n+1)}{2}", "e^{i\\pi}+1=0",
    "\\int_0^\\infty e^{-x^2}\\,dx=\\frac{\\sqrt{\\pi}}{2}", "\\begin{pmatrix}a&b\\\\c&d\\end{pmatrix}",
    "\\lim_{x\\to 0}\\frac{\\sin x}{x}=1", "\\left(\\frac{a}{b}\\right)^2", "\\alpha+\\beta\\leq\\gamma"};

Document formulaNote(bool math) {
  QList<NodePtr> children;
  for (int i = 0; i < 200; ++i) {
    if (math) {
      children << Node::create(QStringLiteral("math"), Json{{"formula", formulas[i % 8]}});
    } else {
      Delta text;
      text.insert(QString::fromUtf8(formulas[i % 8]));
      children << paragraphNode(ParagraphNodeArgs{{}, text});
    }
  }
  return Document(pageNode(children));
}

void openAndPaint(benchmark::State &state, bool math) {
  // The font is loaded once per process, before the note is opened.
  MathFont::packaged();
  std::vector<double> times;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    // The application's builders, as the note page registers them.
    bench::Editor editor(formulaNote(math), appBlockBuilders());
    editor.frame();
    times.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  bench::reportPercentiles(state, times);
}

// Both notes opened in turns in one run; the ratio of the medians is the figure (goal: 1.3).
void BM_OpenFormulasVersusParagraphs(benchmark::State &state) {
  MathFont::packaged();
  std::vector<double> formulasTimes, paragraphTimes;
  for (auto _ : state) {
    for (const bool math : {true, false}) {
      QElapsedTimer timer;
      timer.start();
      bench::Editor editor(formulaNote(math), appBlockBuilders());
      editor.frame();
      (math ? formulasTimes : paragraphTimes).push_back(double(timer.nsecsElapsed()) / 1e6);
    }
  }
  std::sort(formulasTimes.begin(), formulasTimes.end());
  std::sort(paragraphTimes.begin(), paragraphTimes.end());
  const double formulasP50 = formulasTimes[formulasTimes.size() / 2], paragraphsP50 = paragraphTimes[paragraphTimes.size() / 2];
  state.counters["formulas_p50_ms"] = formulasP50;
  state.counters["paragraphs_p50_ms"] = paragraphsP50;
  state.counters["formulas_p99_ms"] = formulasTimes.back();
  state.counters["paragraphs_p99_ms"] = paragraphTimes.back();
  state.counters["p50_ratio"] = formulasP50 / paragraphsP50;
}
BENCHMARK(BM_OpenFormulasVersusParagraphs)->Iterations(60)->Unit(benchmark::kMillisecond);

void BM_OpenNoteOf200Formulas(benchmark::State &state) { openAndPaint(state, true); }
void BM_OpenNoteOf200Paragraphs(benchmark::State &state) { openAndPaint(state, false); }
BENCHMARK(BM_OpenNoteOf200Formulas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenNoteOf200Paragraphs)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
