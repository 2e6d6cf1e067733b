// The application's shortcut set on large notes, offscreen: Arrow Down from key event to finished
// repaint through a paragraph wrapped over some 5,000 lines and through 10,000 blocks, each next to
// the engine's own movement as the baseline; and pasting 2 MB of Markdown (about 40,000 lines) as
// blocks, next to the decoder alone, with the keystroke that follows; and the same text pasted as a
// person does it, Ctrl+V with the Markdown detection and the answer "as Markdown", its p50 over the
// decoder's p50 of the same run printed as the ratio.
#include "bench/bench_editor.h"

#include "app/convert/md_note_codec.h"
#include "app/editing/editor_shortcut_set.h"
#include "app/editing/rich_clipboard.h"
#include "engine/editor/clipboard/tessel_clipboard.h"

namespace {

using bench::reportPercentiles;

// The editor with the application's keyboard lists, or the engine's own.
struct ShortcutEditor : bench::Editor {
  ShortcutEditor(Document document, bool appCommands)
      : bench::Editor(std::move(document), {},
                      appCommands ? std::optional(noteEditorCommands(standardCommandShortcutEvents())) : std::nullopt,
                      appCommands ? std::optional(buildCharacterShortcutEvents(false)) : std::nullopt) {
    // Shown like a window on screen, so that scrolling and the view's box behave as in the app.
    editor->show();
  }
};

QString longParagraphText(int lines) {
  QString text;
  for (int i = 0; i < lines; ++i)
    text += QStringLiteral("Zin ") + QString::number(i) +
            QStringLiteral(" van een heel lange alinea, die over vele regels doorloopt tot het einde. ");
  return text;
}

void arrowDown(benchmark::State &state, Document document, bool appCommands, bool wrapToStart) {
  ShortcutEditor editor(std::move(document), appCommands);
  editor.frame();
  editor.caretAt(Position({0}, 0));
  std::vector<double> times;
  for (auto _ : state) {
    const Position before = editor.state.selection()->end();
    const double ms = editor.press(Qt::Key_Down);
    times.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
    if (wrapToStart && editor.state.selection()->end() == before) editor.caretAt(Position({0}, 0));
  }
  state.counters["offset_or_block"] = wrapToStart ? editor.state.selection()->end().offset()
                                                  : editor.state.selection()->end().path().first();
  reportPercentiles(state, times);
}

void BM_ArrowDownParagraph_App(benchmark::State &state) {
  arrowDown(state, Document(pageNode({paragraphNode(longParagraphText(int(state.range(0))))})), true, true);
}
void BM_ArrowDownParagraph_Engine(benchmark::State &state) {
  arrowDown(state, Document(pageNode({paragraphNode(longParagraphText(int(state.range(0))))})), false, true);
}
void BM_ArrowDownBlocks_App(benchmark::State &state) { arrowDown(state, bench::fixtureNote(int(state.range(0))), true, false); }
void BM_ArrowDownBlocks_Engine(benchmark::State &state) {
  arrowDown(state, bench::fixtureNote(int(state.range(0))), false, false);
}
BENCHMARK(BM_ArrowDownParagraph_App)->Arg(5000)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrowDownParagraph_Engine)->Arg(5000)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrowDownBlocks_App)->Arg(10000)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrowDownBlocks_Engine)->Arg(10000)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMillisecond);

QString markdownText(int lines) {
  QString text;
  for (int i = 0; i < lines; ++i) {
    switch (i % 5) {
      case 0: text += QStringLiteral("## Kop ") + QString::number(i); break;
      case 1: text += QStringLiteral("- punt ") + QString::number(i) + QStringLiteral(" met **vet** en `code` erin"); break;
      case 2: text += QStringLiteral("- [ ] taak ") + QString::number(i) + QStringLiteral(" nog te doen"); break;
      case 3: text += QStringLiteral("Een gewone alinea ") + QString::number(i) + QStringLiteral(" met wat tekst."); break;
      default: break;  // a blank line between groups
    }
    text += QLatin1Char('\n');
  }
  return text;
}

void BM_DecodeMarkdown(benchmark::State &state) {
  const QString text = markdownText(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(MdNoteCodec::decode(text));
  state.counters["bytes"] = double(text.toUtf8().size());
}
BENCHMARK(BM_DecodeMarkdown)->Arg(40000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PasteMarkdown(benchmark::State &state) {
  const QString text = markdownText(int(state.range(0)));
  double transactions = 0;
  std::vector<double> nextKey;
  for (auto _ : state) {
    state.PauseTiming();
    auto editor = std::make_unique<ShortcutEditor>(Document(pageNode({paragraphNode()})), true);
    editor->frame();
    editor->caretAt(Position({0}, 0));
    int count = 0;
    QObject::connect(&editor->state, &EditorState::transactionStream, [&count](const TransactionEvent &event) {
      if (event.time == TransactionTime::before) ++count;
    });
    state.ResumeTiming();
    auto paste = pasteMarkdown(editor->state, text);
    editor->frame();
    state.PauseTiming();
    transactions = count;
    nextKey.push_back(editor->press(Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
    editor.reset();
    state.ResumeTiming();
  }
  state.counters["transactions"] = transactions;
  std::sort(nextKey.begin(), nextKey.end());
  if (!nextKey.empty()) state.counters["next_key_max_ms"] = nextKey.back();
}
BENCHMARK(BM_PasteMarkdown)->Arg(40000)->Iterations(3)->Unit(benchmark::kMillisecond);

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Ctrl+V on the clipboard's Markdown, from the key to the painted frame after the paste, with the
// decoder alone timed in the same run (alternating, so a busy machine weighs on both alike).
void BM_PasteMarkdownThroughClipboard(benchmark::State &state) {
  const QString text = markdownText(int(state.range(0)));
  TesselClipboard::setData(text);
  QWidget context;
  activeEditorContext() = &context;
  PasteFormatAsker previous = pasteFormatAsker();
  // The person answers "as Markdown" at once; the dialog's own time is not the paste's.
  pasteFormatAsker() = [](QWidget *) -> QCoro::Task<std::optional<PasteChoice>> { co_return PasteChoice::formatted; };
  std::vector<double> pastes, decodes;
  qsizetype blocks = 0;
  for (auto _ : state) {
    auto editor = std::make_unique<ShortcutEditor>(Document(pageNode({paragraphNode()})), true);
    editor->frame();
    editor->caretAt(Position({0}, 0));
    const double paste = editor->press(Qt::Key_V, Qt::ControlModifier);
    blocks = editor->state.document().root()->childCount();
    QElapsedTimer timer;
    timer.start();
    benchmark::DoNotOptimize(MdNoteCodec::decode(text));
    const double decode = double(timer.nsecsElapsed()) / 1e6;
    pastes.push_back(paste);
    decodes.push_back(decode);
    state.SetIterationTime(paste / 1000);
    editor.reset();
  }
  pasteFormatAsker() = previous;
  activeEditorContext() = nullptr;
  if (blocks < 1000) state.SkipWithError("the paste made no blocks");
  reportPercentiles(state, pastes);
  state.counters["decoder_p50_ms"] = median(decodes);
  state.counters["paste_over_decoder"] = median(pastes) / median(decodes);
  state.counters["blocks"] = double(blocks);
}
BENCHMARK(BM_PasteMarkdownThroughClipboard)->Arg(40000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
