// The page list must cost the same whatever the length of the note: a first layout and paint of
// the viewport for 10,000 blocks against 100 blocks, and a jump into the middle of 10,000 blocks
// with its paint, which must fit in one 60 Hz frame.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "engine/infra/clock.h"
#include "engine/toolkit_ext/post_layout_queue.h"
#include "engine/toolkit_ext/scrollable_positioned_list/item_positions_notifier.h"
#include "engine/toolkit_ext/scrollable_positioned_list/item_scroll_controller.h"
#include "engine/toolkit_ext/scrollable_positioned_list/item_view.h"
#include "engine/toolkit_ext/scrollable_positioned_list/scroll_offset_controller.h"
#include "engine/toolkit_ext/scrollable_positioned_list/scroll_offset_notifier.h"
#include "engine/toolkit_ext/scrollable_positioned_list/scrollable_positioned_list.h"

namespace {

const QSize viewportSize(800, 1000);

// An item that costs almost nothing: two filled rectangles and no text, so that the measured time
// is mostly the list's own work.
class BenchItemView final : public ItemView {
 public:
  explicit BenchItemView(int index) : _index(index) {}
  // Ignores the width. Heights cycle through 24, 36, 48, 60 and 72, so item 7 is 48 high. The
  // average is 48, and a viewport of 1000 shows about 21 items.
  qreal layout(qreal) override { return 24 + (_index % 5) * 12; }
  void paint(QPainter &painter, const QRectF &) override {
    painter.fillRect(QRectF(0, 0, width(), height()), _index % 2 ? QColor(250, 250, 250) : QColor(240, 240, 245));
    painter.fillRect(QRectF(40, 6, width() - 80, 12), QColor(60, 60, 60));
  }

 private:
  int _index;
};

struct Page {
  explicit Page(int count) {
    ScrollablePositionedList::Configuration c;
    c.itemCount = count;
    // Views are made per index when the list asks for one; the page itself stores nothing per
    // item, only the count.
    c.itemBuilder = [](int index) { return std::make_shared<BenchItemView>(index); };
    c.itemScrollController = &itemScroll;
    c.itemPositionsNotifier = &positions;
    c.scrollOffsetController = &offsetScroll;
    c.scrollOffsetNotifier = &offsets;
    list = std::make_unique<ScrollablePositionedList>(c, queue, Clock::system());
  }
  void frame(QImage &image) {
    list->layout(viewportSize);
    QPainter painter(&image);
    list->paint(painter, QRectF(QPointF(0, 0), viewportSize));
    painter.end();
    queue.run();
  }

  // Declared before the list, which holds on to them by address or reference, so that they are
  // destroyed after it.
  PostLayoutQueue queue;
  ItemScrollController itemScroll;
  ScrollOffsetController offsetScroll;
  ItemPositionsNotifier positions;
  ScrollOffsetNotifier offsets;
  std::unique_ptr<ScrollablePositionedList> list;
};

// The page is made and destroyed inside the timed loop, so each iteration starts with a list that
// has no layout yet, and its construction counts too.
void BM_FirstLayoutAndPaint(benchmark::State &state) {
  QImage image(viewportSize, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    Page page(int(state.range(0)));
    page.frame(image);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_FirstLayoutAndPaint)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_JumpToMiddleAndPaint(benchmark::State &state) {
  QImage image(viewportSize, QImage::Format_ARGB32_Premultiplied);
  Page page(10000);
  // The first layout is done before timing, so the loop measures only jumps in a list already
  // shown.
  page.frame(image);
  for (auto _ : state) {
    page.itemScroll.jumpTo(5000, 0);
    page.frame(image);
    benchmark::DoNotOptimize(image.constBits());
    // Goes back to the top with the clock paused. Without this, every jump after the first would
    // lead to where the list already is.
    state.PauseTiming();
    page.itemScroll.jumpTo(0, 0);
    page.frame(image);
    state.ResumeTiming();
  }
}
// A 60 Hz frame lasts about 16,667 microseconds, the unit reported here.
BENCHMARK(BM_JumpToMiddleAndPaint)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  // Set before the application object, which picks its platform when made; a value already given
  // from outside is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
