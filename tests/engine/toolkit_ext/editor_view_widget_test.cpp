#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollBar>
#include <QSemaphore>
#include <QThreadPool>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engine/toolkit_ext/editor_input_adapter.h"
#include "engine/toolkit_ext/overlay/overlay.h"
#include "engine/toolkit_ext/overlay/overlay_entry.h"
#include "engine/toolkit_ext/scrollable_helpers/edge_dragging_auto_scroller.h"
#include "tests/engine/toolkit_ext/fake_item_view.h"

TEST(EditorViewWidget, PaintsTheVisibleItemsAtTheirPlaces) {
  ListHarness h(100);
  h.itemScroll.jumpTo(3, 0.1);
  h.frame();
  const QImage image = h.widget.viewport()->grab().toImage();
  // Item 3 (odd: dark blue) starts 100 px down, item 2 (even: dark green) ends there.
  EXPECT_EQ(image.pixelColor(10, 101), QColor(Qt::darkBlue));
  EXPECT_EQ(image.pixelColor(10, 99), QColor(Qt::darkGreen));
}

TEST(EditorViewWidget, PostLayoutCallbacksRunOnceAfterTheNextFrame) {
  ListHarness h(10);
  int runs = 0;
  h.widget.addPostLayoutCallback([&] { ++runs; });
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(runs, 0);
  h.frame();
  EXPECT_EQ(runs, 1);
  h.frame();
  EXPECT_EQ(runs, 1);
}

TEST(EditorViewWidget, WheelScrollsTheListWithinItsExtents) {
  ListHarness h(100);
  h.frame();
  struct Case {
    QPoint pixelDelta;
    QPoint angleDelta;
    double expectedPixels;
  };
  const double notch = QApplication::wheelScrollLines() * EditorViewWidget::lineStep;
  const Case cases[] = {
      {QPoint(0, -30), QPoint(0, 0), 30},                  // trackpad: exact pixels
      {QPoint(0, 0), QPoint(0, -120), 30 + notch},         // one wheel notch down
      {QPoint(0, 0), QPoint(0, 120 * 100), 0},             // far up: stops at the first item
  };
  for (const Case &c : cases) {
    QWheelEvent event(QPointF(50, 50), h.widget.mapToGlobal(QPointF(50, 50)), c.pixelDelta, c.angleDelta,
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(h.widget.viewport(), &event);
    h.frame();
    EXPECT_DOUBLE_EQ(h.list().pixels(), c.expectedPixels);
  }
}

TEST(EditorViewWidget, ScrollBarFollowsTheListAndFarDragsJumpWithoutMeasuringTheWayThere) {
  ListHarness h(10000);
  h.widget.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  h.frame();
  QScrollBar *bar = h.widget.verticalScrollBar();
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_GT(bar->maximum(), 400000);  // estimated: 10,000 items of about 50 px

  h.list().scrollBy(70);
  h.frame();
  EXPECT_EQ(bar->value(), 70);

  h.measured.clear();
  bar->setValue(250000);  // a drag to about item 5,000
  h.frame();
  EXPECT_NEAR(h.list().target(), 5000, 2);
  EXPECT_LE(h.measured.size(), 102u);
}

TEST(Overlay, LayersFillTheOverlayAndReportMounting) {
  ListHarness h(10);
  Overlay *overlay = h.widget.overlay();
  EXPECT_EQ(overlay->geometry(), h.widget.rect());
  std::vector<bool> mounted;
  OverlayEntry entry([](QWidget *) {});
  QObject::connect(&entry, &OverlayEntry::mountedChanged, [&](bool m) { mounted.push_back(m); });
  h.widget.setLayoutDirection(Qt::RightToLeft);
  overlay->insertAll({&entry});
  overlay->insertAll({});
  EXPECT_EQ(overlay->entries().size(), 1);
  EXPECT_EQ(overlay->layerOf(&entry)->geometry(), overlay->rect());
  h.widget.resize(300, 600);
  EXPECT_EQ(overlay->layerOf(&entry)->geometry(), QRect(0, 0, 300, 600));
  overlay->remove(&entry);
  EXPECT_EQ(mounted, (std::vector<bool>{true, false}));
  EXPECT_TRUE(entry.toString().endsWith(QStringLiteral("(opaque: false; maintainState: false)")));
  EXPECT_TRUE(entry.toString().startsWith(QStringLiteral("OverlayEntry#")));
}

TEST(Overlay, OnlyWhatTheLayersShowTakesPointerInput) {
  ListHarness h(10);
  Overlay *overlay = h.widget.overlay();
  EXPECT_EQ(h.widget.childAt(200, 200), h.widget.viewport());
  QPushButton *button = nullptr;
  OverlayEntry entry([&](QWidget *layer) {
    button = new QPushButton(QStringLiteral("menu"), layer);
    button->setGeometry(10, 10, 80, 30);
  });
  overlay->insertAll({&entry});
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(h.widget.childAt(20, 20), button);
  EXPECT_EQ(h.widget.childAt(200, 200), h.widget.viewport());
  button->hide();
  EXPECT_EQ(h.widget.childAt(20, 20), h.widget.viewport());
}

TEST(EditorViewWidget, AutoScrollerBringsATargetBelowTheViewportIntoView) {
  ListHarness h(100, [](int) { return 50.0; }, QSize(400, 500));
  h.frame();
  int steps = 0;
  EdgeDraggingAutoScroller scroller(h.widget.autoScrollable(), [&] { ++steps; });
  const QRectF viewport(h.widget.viewport()->mapToGlobal(QPointF(0, 0)), QSizeF(400, 500));
  // An 8 × 8 square around a caret 30 px below the bottom edge.
  const QRectF target(QPointF(100, viewport.bottom() + 30 - 4), QSizeF(8, 8));
  scroller.startAutoScrollIfNecessary(target, 0);
  // Zero-duration steps run on without waiting for frames until the target is in view.
  EXPECT_FALSE(scroller.scrolling());
  EXPECT_GT(steps, 5);
  EXPECT_GE(h.list().pixels(), 34);
  EXPECT_LT(h.list().pixels(), 34 + 3.5);
}

TEST(EditorViewWidget, AutoScrollerStopsQuietlyWhenTheListIsGone) {
  ListHarness h(100);
  h.frame();
  int steps = 0;
  EdgeDraggingAutoScroller scroller(h.widget.autoScrollable(), [&] { ++steps; });
  h.widget.setList(nullptr);
  scroller.startAutoScrollIfNecessary(QRectF(0, -500, 8, 8), 0);
  EXPECT_FALSE(scroller.scrolling());
  EXPECT_EQ(steps, 0);
}

namespace {

class RecordingAdapter final : public EditorInputAdapter {
 public:
  bool keyPress(QKeyEvent *event) override {
    if (throws) throw std::runtime_error("broken service");
    keys.push_back(event->key());
    return true;
  }
  bool mousePress(QMouseEvent *event) override {
    presses.push_back(event->position());
    return true;
  }
  std::optional<QVariant> inputMethodQuery(Qt::InputMethodQuery query) const override {
    if (query == Qt::ImCursorRectangle) return QVariant(QRectF(1, 2, 3, 4));
    return std::nullopt;
  }
  bool throws = false;
  std::vector<int> keys;
  std::vector<QPointF> presses;
};

}  // namespace

TEST(EditorViewWidget, HandsInputToTheAdapter) {
  ListHarness h(10);
  RecordingAdapter adapter;
  h.widget.setInputAdapter(&adapter);
  EXPECT_TRUE(h.widget.testAttribute(Qt::WA_InputMethodEnabled));

  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QCoreApplication::sendEvent(&h.widget, &key);
  EXPECT_EQ(adapter.keys, std::vector<int>{Qt::Key_A});

  QMouseEvent press(QEvent::MouseButtonPress, QPointF(30, 40), h.widget.viewport()->mapToGlobal(QPointF(30, 40)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(h.widget.viewport(), &press);
  ASSERT_EQ(adapter.presses.size(), 1u);
  EXPECT_EQ(adapter.presses[0], QPointF(30, 40));

  QInputMethodQueryEvent query(Qt::ImCursorRectangle);
  QCoreApplication::sendEvent(&h.widget, &query);
  EXPECT_EQ(query.value(Qt::ImCursorRectangle).toRectF(), QRectF(1, 2, 3, 4));

  // A failing service is logged; the event goes no further.
  adapter.throws = true;
  QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
  EXPECT_NO_THROW(QCoreApplication::sendEvent(&h.widget, &down));
  h.frame();
  EXPECT_DOUBLE_EQ(h.list().pixels(), 0);
}

// The first frame lays a note out once, at the width it keeps: the scroll bar is shown before the
// items beyond the first screen are laid out when the content overflows (so they are not laid out
// again for the narrower viewport), and stays hidden, as before, when the content fits at the full
// width, also content that would overflow only at the narrower one. Where the items sit is what a
// plain layout at that width gives.
TEST(EditorViewWidget, FirstFrameLaysTheNoteOutAtTheWidthItKeeps) {
  const auto lines = [](double width, double characters) { return 20 * std::ceil(characters * 7 / width); };
  struct Case {
    const char *name;
    int count;
    std::function<double(int, double)> heightAtWidth;
    bool barShown;
  };
  const Case cases[] = {
      {"long", 10000, [](int, double) { return 50.0; }, true},
      {"long, wrapping", 10000, [&](int i, double w) { return lines(w, 60 + 10 * (i % 13)); }, true},
      {"short", 3, [](int, double) { return 50.0; }, false},
      {"fits at the full width only", 1, [](int, double w) { return w >= 400 ? 990.0 : 1010.0; }, false},
      {"wraps past the screen", 8, [&](int, double w) { return lines(w, 370); }, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ListHarness h(c.count, c.heightAtWidth, Qt::ScrollBarAsNeeded);
    for (int i = 0; i < 3; ++i) h.frame();
    const double width = h.widget.viewport()->width();
    EXPECT_EQ(h.widget.verticalScrollBar()->isVisibleTo(&h.widget), c.barShown);
    EXPECT_EQ(width, c.barShown ? 400 - h.widget.verticalScrollBar()->sizeHint().width() : 400);

    ListHarness plain(c.count, c.heightAtWidth, c.barShown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    plain.frame();
    ASSERT_EQ(plain.widget.viewport()->width(), width);
    const auto &children = h.list().viewport().children();
    ASSERT_EQ(children.size(), plain.list().viewport().children().size());
    ASSERT_EQ(children.front().index, 0);
    double topAtFullWidth = 0;
    for (const auto &child : children) {
      EXPECT_EQ(child.view->width(), width) << child.index;
      EXPECT_EQ(h.list().itemRect(child.index), plain.list().itemRect(child.index)) << child.index;
      // Laid out once; twice when it met the first screen at the full width and the bar then came.
      const bool firstScreen = topAtFullWidth < h.widget.viewport()->height();
      EXPECT_LE(int(h.measured.count(child.index)), firstScreen && c.barShown ? 2 : 1) << child.index;
      topAtFullWidth += c.heightAtWidth(child.index, 400);
    }
  }
}

// A note that grows past the screen gets its scroll bar, and its items the narrower width.
TEST(EditorViewWidget, NoteGrowingPastTheScreenGetsItsScrollBar) {
  ListHarness h(3, [](int) { return 50.0; }, nullptr, Qt::ScrollBarAsNeeded, QSize(400, 1000));
  h.frame();
  ASSERT_FALSE(h.widget.verticalScrollBar()->isVisibleTo(&h.widget));
  h.views.at(1)->setHeight(2000);
  for (int i = 0; i < 3; ++i) h.frame();
  EXPECT_TRUE(h.widget.verticalScrollBar()->isVisibleTo(&h.widget));
  for (const auto &child : h.list().viewport().children())
    EXPECT_EQ(child.view->width(), h.widget.viewport()->width()) << child.index;
  EXPECT_EQ(h.widget.viewport()->width(), 400 - h.widget.verticalScrollBar()->sizeHint().width());
}

// The editor's scroll bar, painted in bands, looks exactly as the application's style paints a
// plain one: short and tall, at the start, middle and end, with the slider held, and disabled.
TEST(EditorViewWidget, ScrollBarLooksAsThePlainStylesScrollBar) {
  FakeClock clock;
  EditorViewWidget widget(clock);
  widget.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  widget.show();
  QScrollBar *editorBar = widget.verticalScrollBar();
  QScrollBar plainBar(Qt::Vertical);
  struct Case {
    int height;
    int maximum;
    int value;
    bool sliderDown;
    bool enabled;
  };
  const Case cases[] = {
      {30, 100, 0, false, true},         {200, 1000, 500, false, true},    {800, 100000, 0, false, true},
      {800, 100000, 50000, true, true},  {800, 2000, 2000, false, true},   {1500, 300, 150, false, true},
      {800, 100000, 700, false, false},
  };
  for (const Case &c : cases) {
    widget.resize(400, c.height);
    plainBar.resize(editorBar->size());
    for (QScrollBar *bar : {editorBar, &plainBar}) {
      bar->setRange(0, c.maximum);
      bar->setPageStep(c.height);
      bar->setValue(c.value);
      bar->setSliderDown(c.sliderDown);
      bar->setEnabled(c.enabled);
    }
    EXPECT_EQ(editorBar->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              plainBar.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied))
        << c.height << " " << c.value;
  }
}

// A long note is read and freed on the global thread pool. The editor's scroll bar paints without
// waiting for that pool: here every one of its threads is held until the paint is over (or, if the
// paint waits for the pool, until a guard gives up after seconds).
TEST(EditorViewWidget, PaintsItsScrollBarWhileEveryPoolThreadIsBusy) {
  FakeClock clock;
  EditorViewWidget widget(clock);
  QScrollBar *bar = widget.verticalScrollBar();
  bar->resize(bar->sizeHint().width(), 800);
  bar->setRange(0, 100000);
  bar->setPageStep(800);
  QThreadPool &pool = *QThreadPool::globalInstance();
  const int threads = pool.maxThreadCount();
  QSemaphore running, held;
  for (int i = 0; i < threads; ++i)
    pool.start([&] {
      running.release();
      held.acquire();
    });
  running.acquire(threads);
  std::mutex mutex;
  std::condition_variable paintedChanged;
  bool painted = false, gaveUp = false;
  std::thread guard([&] {
    std::unique_lock lock(mutex);
    gaveUp = !paintedChanged.wait_for(lock, std::chrono::seconds(5), [&] { return painted; });
    held.release(threads);
  });
  bar->grab();
  {
    std::lock_guard lock(mutex);
    painted = true;
  }
  paintedChanged.notify_one();
  guard.join();
  pool.waitForDone();
  EXPECT_FALSE(gaveUp);
}
