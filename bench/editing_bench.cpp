// Editing on large notes, offscreen, painting into an image: Arrow Down from key event to finished
// repaint through one paragraph wrapped over some 5,000 lines and through a note of 10,000 blocks,
// and pasting 10,000 lines of plain text (one transaction) with the keystroke that follows it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <vector>

#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/block_component/standard_block_components.h"
#include "engine/editor/clipboard/tessel_clipboard.h"
#include "engine/editor/editor_component/service/focus_node.h"
#include "engine/editor/editor_component/service/scroll/editor_scroll_controller.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor_state/editor_state.h"

namespace {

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

// Headings, paragraphs, lists, to-dos, quotes and dividers in a fixed rotation.
Document blocksNote(int blocks) {
  QList<NodePtr> children;
  children.reserve(blocks);
  for (int i = 0; i < blocks; ++i) {
    Delta text;
    text.insert(QStringLiteral("Regel ") + QString::number(i) +
                QStringLiteral(" van de testnotitie, met genoeg woorden om de breedte van het venster te vullen en "
                               "soms een tweede regel te beginnen."));
    switch (i % 8) {
      case 0: children << headingNode(1 + i % 3, text); break;
      case 1:
      case 2: children << paragraphNode(ParagraphNodeArgs{{}, text}); break;
      case 3: children << bulletedListNode(text); break;
      case 4: children << numberedListNode(std::nullopt, text); break;
      case 5: children << todoListNode(i % 3 == 0, text); break;
      case 6: children << quoteNode(text); break;
      default: children << dividerNode(); break;
    }
  }
  return Document(pageNode(children));
}

struct Editor {
  EditorState state;
  EditorScrollController controller{state};
  FocusNode focus;
  std::unique_ptr<TesselEditor> editor;
  QImage image{1000, 800, QImage::Format_ARGB32_Premultiplied};

  explicit Editor(Document document) : state(std::move(document)) {
    TesselEditorSettings settings;
    settings.editorState = &state;
    settings.editorScrollController = &controller;
    settings.focusNode = &focus;
    settings.blockBuilders = standardBlockComponentBuilderMap();
    settings.characterShortcutEvents = standardCharacterShortcutEvents();
    settings.commandShortcutEvents = standardCommandShortcutEvents();
    auto style = std::make_shared<EditorStyle>();
    style->padding = QMarginsF(40, 0, 40, 0);
    style->maxWidth = 760;
    style->cursorColor = Qt::blue;
    style->selectionColor = QColor(0, 0, 255, 60);
    settings.editorStyle = style;
    editor = std::make_unique<TesselEditor>(std::move(settings));
    editor->resize(image.size());
  }

  // One frame: lay out what is needed, paint the viewport, run the after-frame work.
  void frame() {
    QPainter painter(&image);
    editor->viewport()->render(&painter);
    painter.end();
    QCoreApplication::processEvents();
  }
  void caretAt(const Position &position) {
    state.updateSelectionWithReason(Selection::collapsed(position), SelectionUpdateReason::uiEvent);
    frame();
  }
  // One key from event to finished repaint, in milliseconds.
  double press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {}) {
    QElapsedTimer timer;
    timer.start();
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(editor.get(), &event);
    frame();
    return double(timer.nsecsElapsed()) / 1e6;
  }
};

void reportPercentiles(benchmark::State &state, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  if (times.empty()) return;
  state.counters["p50_ms"] = times[times.size() / 2];
  state.counters["p99_ms"] = times[std::min(times.size() - 1, size_t(double(times.size()) * 0.99))];
  state.counters["max_ms"] = times.back();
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
  Editor editor(blocksNote(int(state.range(0))));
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
