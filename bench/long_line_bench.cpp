// A code block holding one unbroken line (no space, no other place to wrap) against a code block of
// as many characters of ordinary text (words and spaces), each opened in the editor with the app's
// builders and painted once, then exported as a PDF. Goal: the unbroken line costs about what the
// ordinary text does (`open_ratio`, `pdf_ratio`: unbroken ÷ ordinary medians, at most about 1.5),
// at 300 KB and 1 MB.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "app/blocks/app_block_builders.h"
#include "app/blocks/code_block.h"
#include "app/convert/pdf_layout.h"
#include "app/convert/pdf_writer.h"
#include "bench/bench_editor.h"

namespace {

// `size` characters: letters and digits without a break between them, or words of 2 to 9 letters
// with a space after each.
QString codeText(int size, bool unbroken) {
  QString text;
  text.reserve(size);
  int word = 0;
  for (int i = 0; text.size() < size; ++i) {
    if (!unbroken && word >= 2 + i % 8) {
      text += QLatin1Char(' ');
      word = 0;
      continue;
    }
    text += QLatin1Char("abcdefghijklmnopqrstuvwxyz0123456789"[i % 36]);
    ++word;
  }
  return text;
}

Document codeNote(int size, bool unbroken) {
  Delta delta;
  delta.insert(codeText(size, unbroken));
  return Document(pageNode({paragraphNode(QStringLiteral("Above")), codeBlockNode(delta)}));
}

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Arg: the line's size in KB. Both notes opened in turns in one run.
void BM_OpenUnbrokenLineVersusOrdinaryText(benchmark::State &state) {
  const int size = int(state.range(0)) * 1024;
  std::vector<double> times[2];
  for (auto _ : state) {
    for (const int arm : {0, 1}) {
      QElapsedTimer timer;
      timer.start();
      bench::Editor editor(codeNote(size, arm == 0), appBlockBuilders());
      editor.frame();
      times[arm].push_back(double(timer.nsecsElapsed()) / 1e6);
    }
  }
  state.counters["unbroken_p50_ms"] = median(times[0]);
  state.counters["ordinary_p50_ms"] = median(times[1]);
  state.counters["open_ratio"] = median(times[0]) / median(times[1]);
}
BENCHMARK(BM_OpenUnbrokenLineVersusOrdinaryText)->Arg(300)->Arg(1024)->Iterations(10)->Unit(benchmark::kMillisecond);

// Arg: the line's size in KB. Both notes laid out on pages and written, in turns in one run.
void BM_PdfOfUnbrokenLineVersusOrdinaryText(benchmark::State &state) {
  const int size = int(state.range(0)) * 1024;
  const Json notes[2] = {codeNote(size, true).toJson()["document"], codeNote(size, false).toJson()["document"]};
  std::vector<double> times[2];
  qsizetype pages[2] = {0, 0};
  for (auto _ : state) {
    for (const int arm : {0, 1}) {
      QElapsedTimer timer;
      timer.start();
      const PdfDocumentLayout layout = layoutNotePdf(notes[arm], QStringLiteral("Code"), PdfExportStyle());
      const QByteArray pdf = writePdf(layout);
      times[arm].push_back(double(timer.nsecsElapsed()) / 1e6);
      pages[arm] = layout.pages.size();
      benchmark::DoNotOptimize(pdf.data());
    }
  }
  state.counters["unbroken_p50_ms"] = median(times[0]);
  state.counters["ordinary_p50_ms"] = median(times[1]);
  state.counters["pdf_ratio"] = median(times[0]) / median(times[1]);
  state.counters["unbroken_pages"] = double(pages[0]);
  state.counters["ordinary_pages"] = double(pages[1]);
}
BENCHMARK(BM_PdfOfUnbrokenLineVersusOrdinaryText)->Arg(300)->Arg(1024)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
