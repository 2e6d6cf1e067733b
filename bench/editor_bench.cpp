// The editor view on large notes, offscreen, painting into an image: the first layout and paint of
// the viewport by note size, one typed character from key event to finished repaint, and a jump to
// a far block with its paint.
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
#include "engine/editor/editor_component/service/focus_node.h"
#include "engine/editor/editor_component/service/scroll/editor_scroll_controller.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor_state/editor_state.h"

namespace {

// A fixture note of `blocks` top-level blocks: headings, paragraphs, lists, to-dos, quotes and
// dividers in a fixed rotation, with text of ordinary length.
Document fixtureNote(int blocks) {
  QList<NodePtr> children;
  children.reserve(blocks);
  for (int i = 0; i < blocks; ++i) {
    const QString n = QString::number(i);
    Delta text;
    text.insert(QStringLiteral("Regel ") + n +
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

  explicit Editor(int blocks) : state(fixtureNote(blocks)) {
    TesselEditorSettings settings;
    settings.editorState = &state;
    settings.editorScrollController = &controller;
    settings.focusNode = &focus;
    settings.blockBuilders = standardBlockComponentBuilderMap();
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
};

void BM_FirstLayoutAndPaint(benchmark::State &state) {
  const int blocks = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto editor = std::make_unique<Editor>(blocks);
    state.ResumeTiming();
    editor->frame();
    state.PauseTiming();
    editor.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstLayoutAndPaint)->Arg(10)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_KeystrokeToRepaint(benchmark::State &state) {
  Editor editor(int(state.range(0)));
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
  Editor editor(10000);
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
