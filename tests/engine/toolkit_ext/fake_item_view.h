/*
 * The list asks the harness's item builder for views, which are created on first request and then
 * kept by index. Builds and layouts are logged in `built` and `measured`, and offset changes in
 * `offsetChanges`. A test changes something, calls frame() to have it laid out and reported, and
 * then reads the logs or the position helpers.
 */
#pragma once
// Item views of given heights for list tests, with a harness that shows them in an editor view
// widget on the offscreen platform and counts every build and measure.
#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "engine/toolkit_ext/editor_view_widget.h"
#include "engine/toolkit_ext/scrollable_positioned_list/item_positions_notifier.h"
#include "engine/toolkit_ext/scrollable_positioned_list/item_scroll_controller.h"
#include "engine/toolkit_ext/scrollable_positioned_list/item_view.h"
#include "engine/toolkit_ext/scrollable_positioned_list/scroll_offset_controller.h"
#include "engine/toolkit_ext/scrollable_positioned_list/scroll_offset_notifier.h"
#include "engine/toolkit_ext/scrollable_positioned_list/scrollable_positioned_list.h"
#include "tests/support/fake_clock.h"

// Holds a plain pointer to the measure log, so the log must outlive the view.
class FakeItemView : public ItemView {
 public:
  FakeItemView(int index, double height, std::multiset<int> *measured,
               std::function<double(double width)> heightAtWidth = nullptr)
      : _index(index), _height(height), _measured(measured), _heightAtWidth(std::move(heightAtWidth)) {}
  qreal layout(qreal width) override {
    // Logged on every call, so an index that occurs twice was laid out twice.
    _measured->insert(_index);
    // A width function takes precedence over the fixed height; setHeight() then only triggers
    // another layout.
    return _heightAtWidth ? _heightAtWidth(width) : _height;
  }
  void paint(QPainter &painter, const QRectF &) override {
    // Neighbours alternate in colour, so a pixel test can find the border between two items.
    painter.fillRect(QRectF(0, 0, width(), height()), _index % 2 ? Qt::darkBlue : Qt::darkGreen);
  }
  void setHeight(double height) {
    _height = height;
    // Asks for a new layout, through which the list learns the changed height.
    markNeedsLayout();
  }

 private:
  int _index;
  double _height;
  std::multiset<int> *_measured;
  std::function<double(double)> _heightAtWidth;
};

struct ListHarness {
  explicit ListHarness(int count, std::function<double(int)> heightOf = [](int) { return 50.0; },
                       QSize size = QSize(400, 1000))
      : ListHarness(count, std::move(heightOf), nullptr, Qt::ScrollBarAlwaysOff, size) {}
  // Items whose height depends on the width they are laid out for, with the given scroll bar.
  ListHarness(int count, std::function<double(int index, double width)> heightAtWidth, Qt::ScrollBarPolicy barPolicy)
      : ListHarness(count, nullptr, std::move(heightAtWidth), barPolicy, QSize(400, 1000)) {}
  // The other constructors end here. At least one of the two height functions must be set, as the
  // item builder calls heightOf when heightAtWidth is empty.
  ListHarness(int count, std::function<double(int)> heightOf, std::function<double(int, double)> heightAtWidth,
              Qt::ScrollBarPolicy barPolicy, QSize size)
      : heightOf(std::move(heightOf)), heightAtWidth(std::move(heightAtWidth)), widget(clock) {
    // Policy and size are set before the list is installed and shown, so the first layout already
    // has the intended viewport.
    widget.setVerticalScrollBarPolicy(barPolicy);
    widget.resize(size);
    widget.setList(std::make_unique<ScrollablePositionedList>(configuration(count), widget.postLayoutQueue(), clock));
    QObject::connect(&offsetNotifier, &ScrollOffsetNotifier::offsetChanged,
                     [this](double change) { offsetChanges.push_back(change); });
    widget.show();
  }

  ScrollablePositionedList::Configuration configuration(int count) {
    ScrollablePositionedList::Configuration c;
    c.itemCount = count;
    // The builder captures `this`, so the harness must stay where it was constructed while the
    // list uses it.
    c.itemBuilder = [this](int index) -> std::shared_ptr<ItemView> {
      built.insert(index);
      // A first request creates an empty slot that is filled below. Later requests return the same
      // view, so a height set by a test survives a rebuild.
      auto &view = views[index];
      if (!view && heightAtWidth)
        view = std::make_shared<FakeItemView>(index, 0, &measured, [this, index](double width) {
          return heightAtWidth(index, width);
        });
      if (!view) view = std::make_shared<FakeItemView>(index, heightOf(index), &measured);
      return view;
    };
    // These point to the harness's own members; a test that wants others replaces them in the
    // returned configuration.
    c.itemScrollController = &itemScroll;
    c.itemPositionsNotifier = &positions;
    c.scrollOffsetController = &offsetScroll;
    c.scrollOffsetNotifier = &offsetNotifier;
    return c;
  }

  // Must not be called once the widget's list has been set to null.
  ScrollablePositionedList &list() { return *widget.list(); }

  // One frame: layout and paint, then what runs after it from the event loop.
  void frame() {
    widget.grab();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
  }

  // Keeps the order of the report, which need not be ascending: after a jump the positioned item
  // comes first.
  std::vector<int> visibleIndexes() const {
    std::vector<int> result;
    for (const auto &p : positions.itemPositions()) result.push_back(p.index());
    return result;
  }
  // Null means that the item was not reported as visible.
  const ItemPosition *position(int index) const {
    for (const auto &p : positions.itemPositions())
      if (p.index() == index) return &p;
    return nullptr;
  }
  // Jumps count too: scrolling by 30 and then jumping back to offset 0 logs 30 and -30, which add
  // up to 0.
  double offsetSum() const {
    double sum = 0;
    for (double c : offsetChanges) sum += c;
    return sum;
  }

  std::function<double(int)> heightOf;
  // When set, an item's height at the width it is laid out for.
  std::function<double(int index, double width)> heightAtWidth;
  FakeClock clock;
  ItemScrollController itemScroll;
  ScrollOffsetController offsetScroll;
  ItemPositionsNotifier positions;
  ScrollOffsetNotifier offsetNotifier;
  std::vector<double> offsetChanges;
  std::map<int, std::shared_ptr<FakeItemView>> views;
  // A multiset, to count repeated layouts of an item; `built` only tells which indexes were
  // requested.
  std::multiset<int> measured;
  std::set<int> built;
  // Declared last: it is constructed with the clock, and is destroyed before the controllers,
  // notifiers and logs that its list and views point to.
  EditorViewWidget widget;
};
