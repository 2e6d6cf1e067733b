// Editing on large notes, offscreen, painting into an image: Arrow Down from key event to finished
// repaint through one paragraph wrapped over some 5,000 lines and through a note of 10,000 blocks,
// and pasting 10,000 lines of plain text (one transaction) with the keystroke that follows it.
#include "bench/bench_editor.h"

#include "engine/editor/clipboard/tessel_clipboard.h"

namespace {

using bench::Editor;
using bench::fixtureNote;
using bench::reportPercentiles;

// About one line of the 680 pixel wide column per sentence.
QString longParagraphText(int lines) {
  QString text;
  text.reserve(lines * 80);
  for (int i = 0; i < lines; ++i) {
    text += QStringLiteral("Zin ") + QString::number(i) +
            QStringLiteral(" van een heel lange alinea, die over vele regels doorloopt tot het einde. ");
  }
  return text;
}

// Arrow Down through the whole paragraph, line by line; back to its start when the caret
// reaches the end.
void BM_ArrowDownLongParagraph(benchmark::State &state) {
  Editor editor(Document(pageNode({paragraphNode(longParagraphText(int(state.range(0))))})));
  editor.frame();
  editor.caretAt(Position({0}, 0));
  std::vector<double> times;
  int lines = 1;
  int maxLines = 0;
  for (auto _ : state) {
    const Position before = editor.state.selection()->end();
    const double ms = editor.press(Qt::Key_Down);
    times.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
    if (editor.state.selection()->end() == before) {
      maxLines = std::max(maxLines, lines);
      lines = 1;
      editor.caretAt(Position({0}, 0));
    } else {
      ++lines;
    }
  }
  state.counters["lines_walked"] = std::max(maxLines, lines);
  reportPercentiles(state, times);
}
BENCHMARK(BM_ArrowDownLongParagraph)->Arg(5000)->UseManualTime()->Iterations(5500)->Unit(benchmark::kMillisecond);

void BM_ArrowDownManyBlocks(benchmark::State &state) {
  Editor editor(fixtureNote(int(state.range(0))));
  editor.frame();
  editor.caretAt(Position({0}, 0));
  std::vector<double> times;
  for (auto _ : state) {
    const double ms = editor.press(Qt::Key_Down);
    times.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
  }
  state.counters["block_reached"] = editor.state.selection()->end().path().first();
  reportPercentiles(state, times);
}
BENCHMARK(BM_ArrowDownManyBlocks)->Arg(10000)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMillisecond);

class FakeClipboard final : public ClipboardPlatform {
 public:
  std::optional<QString> text() const override { return _text; }
  void setText(const QString &text) override { _text = text; }

 private:
  std::optional<QString> _text;
};

// Ctrl+V of 10,000 lines into an empty paragraph, to finished repaint; then one typed character.
void BM_PasteTenThousandLines(benchmark::State &state) {
  auto clipboard = std::make_shared<FakeClipboard>();
  QStringList lines;
  for (int i = 0; i < int(state.range(0)); ++i)
    lines << QStringLiteral("Geplakte regel ") + QString::number(i) + QStringLiteral(" met wat tekst erachter.");
  clipboard->setText(lines.join(QLatin1Char('\n')));
  const auto previous = TesselClipboard::setPlatform(clipboard);
  std::vector<double> nextKey;
  double transactions = 0;
  double blocks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto editor = std::make_unique<Editor>(Document(pageNode({paragraphNode()})));
    editor->frame();
    editor->caretAt(Position({0}, 0));
    int count = 0;
    QObject::connect(&editor->state, &EditorState::transactionStream, [&count](const TransactionEvent &event) {
      if (event.time == TransactionTime::before) ++count;
    });
    state.ResumeTiming();
    const double ms = editor->press(Qt::Key_V, Qt::ControlModifier);
    state.SetIterationTime(ms / 1000.0);
    state.PauseTiming();
    transactions = count;
    blocks = double(editor->state.document().root()->childCount());
    nextKey.push_back(editor->press(Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
    editor.reset();
    state.ResumeTiming();
  }
  TesselClipboard::setPlatform(previous);
  state.counters["transactions"] = transactions;
  state.counters["blocks"] = blocks;
  std::sort(nextKey.begin(), nextKey.end());
  if (!nextKey.empty()) state.counters["next_key_max_ms"] = nextKey.back();
}
BENCHMARK(BM_PasteTenThousandLines)->Arg(10000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
