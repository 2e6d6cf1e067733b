// Real block views in the page list: a frame (layout and paint of the viewport) and a scroll step
// must cost the same for a 10-block and a 10,000-block note, because only the blocks near the
// viewport are built and laid out.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/block_component/page_block_component/page_block_component.h"
#include "engine/editor/block_component/standard_block_components.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/clock.h"
#include "engine/toolkit_ext/post_layout_queue.h"
#include "engine/toolkit_ext/scrollable_positioned_list/item_positions_notifier.h"
#include "engine/toolkit_ext/scrollable_positioned_list/item_scroll_controller.h"
#include "engine/toolkit_ext/scrollable_positioned_list/scroll_offset_controller.h"
#include "engine/toolkit_ext/scrollable_positioned_list/scroll_offset_notifier.h"
#include "engine/toolkit_ext/scrollable_positioned_list/scrollable_positioned_list.h"

namespace {

const QSize viewportSize(900, 1000);

Document note(int blocks) {
  QList<NodePtr> children;
  for (int i = 0; i < blocks; ++i) {
    const QString text = QStringLiteral("Block %1: some words that fill a line of the note, and a few more.").arg(i);
    Delta delta;
    delta.insert(text);
    // Five kinds in turn, so any stretch of the note holds the same mix whatever its length.
    // To-dos fall on 3, 8, 13 and so on, and the even ones are checked: 3 is open, 8 is done.
    switch (i % 5) {
      case 0: children.append(headingNode(2, delta)); break;
      case 1: children.append(bulletedListNode(delta)); break;
      case 2: children.append(numberedListNode(std::nullopt, delta)); break;
      case 3: children.append(todoListNode(i % 2 == 0, delta)); break;
      default: children.append(paragraphNode(text)); break;
    }
  }
  return Document(pageNode(children));
}

struct Editor {
  // Wires the parts in order of need: the renderer gets its context and the state gets the
  // renderer before the page is built from the root node. The page then supplies the item count
  // and builder for the list, and learns of the list last.
  explicit Editor(int blocks)
      : state(std::make_unique<EditorState>(note(blocks))), renderer(standardBlockComponentBuilderMap()) {
    context.editorState = state.get();
    renderer.setViewContext(&context);
    state->setRenderer(&renderer);
    // The cast is unchecked. It relies on the root being a page node and on the standard builders
    // making a PageBlockComponent for it.
    page = std::static_pointer_cast<PageBlockComponent>(renderer.build(state->document().root()));
    ScrollablePositionedList::Configuration c;
    c.itemCount = page->itemCount();
    c.itemBuilder = page->itemBuilder();
    c.itemScrollController = &itemScroll;
    c.itemPositionsNotifier = &positions;
    c.scrollOffsetController = &offsetScroll;
    c.scrollOffsetNotifier = &offsets;
    list = std::make_unique<ScrollablePositionedList>(c, queue, Clock::system());
    page->setList(list.get());
  }
  // The list goes before the page, whose item builder it uses. The state outlives the renderer,
  // which is declared after it, so its pointer to the renderer is cleared here.
  ~Editor() {
    list.reset();
    page.reset();
    state->setRenderer(nullptr);
  }
  // One full frame: layout must precede paint, and the work queued for after the layout runs last,
  // so that its cost counts in the frame and is not left for the next one.
  void frame(QImage &image) {
    list->layout(viewportSize);
    QPainter painter(&image);
    list->paint(painter, QRectF(QPointF(0, 0), viewportSize));
    painter.end();
    queue.run();
  }

  std::unique_ptr<EditorState> state;
  BlockComponentRenderer renderer;
  BlockViewContext context;
  std::shared_ptr<PageBlockComponent> page;
  // The list is given this queue and the addresses of the controllers and notifiers below. They
  // are declared before it so that they outlive it.
  PostLayoutQueue queue;
  ItemScrollController itemScroll;
  ScrollOffsetController offsetScroll;
  ItemPositionsNotifier positions;
  ScrollOffsetNotifier offsets;
  std::unique_ptr<ScrollablePositionedList> list;
};

// Only the first layout and paint are timed. Building the document and the editor grows with the
// number of blocks, so it happens while the clock is paused.
void BM_OpenNoteFirstFrame(benchmark::State &state) {
  QImage image(viewportSize, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    state.PauseTiming();
    auto editor = std::make_unique<Editor>(int(state.range(0)));
    state.ResumeTiming();
    editor->frame(image);
    benchmark::DoNotOptimize(image.constBits());
    state.PauseTiming();
    // Destroyed here by hand, as at the end of the scope the clock would be running again.
    editor.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenNoteFirstFrame)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One wheel step down and its frame, in the middle of the note.
void BM_ScrollStepFrame(benchmark::State &state) {
  QImage image(viewportSize, QImage::Format_ARGB32_Premultiplied);
  Editor editor(int(state.range(0)));
  // Goes to block 5 of 10 or block 5000 of 10,000. The frame after it lays out the new place
  // before timing starts.
  editor.itemScroll.jumpTo(int(state.range(0)) / 2, 0);
  editor.frame(image);
  double direction = 1;
  for (auto _ : state) {
    editor.list->scrollBy(60 * direction);
    editor.frame(image);
    // Steps alternate between 60 down and 60 up, so the list stays around the middle however many
    // iterations the library chooses, and does not drift to the end of the note.
    direction = -direction;
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_ScrollStepFrame)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  // Applies only when the variable is unset or empty, so another platform can be chosen from
  // outside. It must come before the application object.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
