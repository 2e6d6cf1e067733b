#include "app/page/heading_outline.h"

#include <QApplication>
#include <QEasingCurve>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/blocks/block_actions.h"
#include "app/page/block_folding.h"
#include "app/page/editor_page.h"
#include "engine/core/location/selection.h"
#include "engine/core/transform/operation.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor/editor_component/service/scroll/editor_scroll_controller.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/clock.h"
#include "engine/toolkit_ext/editor_view_widget.h"
#include "engine/toolkit_ext/scrollable_positioned_list/item_scroll_controller.h"
#include "engine/toolkit_ext/scrollable_positioned_list/scroll_motion.h"
#include "engine/toolkit_ext/scrollable_positioned_list/scrollable_positioned_list.h"

namespace detail_heading_outline {

int depthOf(const Node &heading) { return std::clamp(int(heading.path().size()) - 1, 0, 6); }

QString entryText(const Node &heading) {
  const std::optional<Delta> delta = heading.delta();
  const QString text = delta ? delta->toPlainText().trimmed() : QString();
  return text.isEmpty() ? QStringLiteral("—") : text;
}

constexpr int headingScrollMs = 300;
constexpr double headingTopAlignment = 0.05;

double outlineBezier(double x, QPointF c1, QPointF c2) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
  return curve.valueForProgress(std::clamp(x, 0.0, 1.0));
}

double outlineEaseIn(double x) { return outlineBezier(x, QPointF(0.42, 0), QPointF(1, 1)); }
double outlineEaseOut(double x) { return outlineBezier(x, QPointF(0, 0), QPointF(0.58, 1)); }
double outlineEaseInOut(double x) { return outlineBezier(x, QPointF(0.42, 0), QPointF(0.58, 1)); }

void jumpToHeading(EditorState &state, const NodePtr &heading, EditorScrollController *scroll,
                   const std::function<void(std::function<void()>)> &afterFrame, const HeadingTopScroller &ensureTop) {
  if (!heading->parent()) return;
  const Path path = heading->path();
  state.updateSelectionWithReason(Selection::collapsed(Position(path, 0)), SelectionUpdateReason::uiEvent);
  if (scroll && scroll->itemScrollController.isAttached()) {
    scroll->itemScrollController.jumpTo(path.first(), headingTopAlignment);
    // The list places top-level blocks; a nested heading is brought up once that frame is laid out.
    if (path.size() > 1 && ensureTop) {
      if (afterFrame) afterFrame([ensureTop, heading] { ensureTop(heading); });
      else ensureTop(heading);
    }
    return;
  }
  if (ensureTop) ensureTop(heading);
}

// A load that brings more than one block may bring a long note's rest.
bool bringsManyBlocks(const Transaction &transaction) {
  qsizetype blocks = 0;
  for (const Operation &operation : transaction.operations())
    if (operation.isInsert()) blocks += operation.nodes().size();
  return blocks > 1;
}

}  // namespace detail_heading_outline

using namespace detail_heading_outline;

double outlineTickWidth(int level, int depth) {
  return std::clamp(20.0 - 4.0 * (level - 1) - 3.0 * depth, 6.0, 20.0);
}

void scrollToHeading(EditorState &state, const NodePtr &heading, EditorScrollController *scroll,
                     std::function<void(std::function<void()>)> afterFrame, HeadingTopScroller ensureTop) {
  QList<NodePtr> unfold;
  for (Node *p = heading->parent(); p && p->parent(); p = p->parent())
    if (p->type() == QLatin1String("callout") && isCollapsedBlock(*p)) unfold << p->shared_from_this();
  for (const NodePtr &node : collapsedBlocksHiding(*heading))
    if (!unfold.contains(node)) unfold << node;
  if (unfold.isEmpty()) {
    jumpToHeading(state, heading, scroll, afterFrame, ensureTop);
    return;
  }
  Transaction transaction = state.transaction();
  for (const NodePtr &node : unfold) transaction.updateNode(node, Json{{"collapsed", false}});
  state.apply(std::move(transaction));
  EditorState *target = &state;
  auto jump = [target, heading, scroll, afterFrame, ensureTop] {
    jumpToHeading(*target, heading, scroll, afterFrame, ensureTop);
  };
  if (afterFrame) afterFrame(jump);
  else jump();
}

void ensureHeadingTop(EditorViewWidget &editor, EditorState &state, const Node &heading, Clock &clock, bool animate) {
  ScrollablePositionedList *list = editor.list();
  const QRectF view = NodeExtensions::rect(heading, state);
  if (!list || view.isEmpty()) return;
  const double from = list->pixels();
  const double to = std::clamp(from + view.top() - headingTopAlignment * list->viewportHeight(), list->minScrollExtent(),
                               list->maxScrollExtent());
  easeListTo(editor, to, headingScrollMs, clock, animate, outlineEaseInOut);
}

void easeListTo(EditorViewWidget &editor, double to, int durationMs, Clock &clock, bool animate,
                std::function<double(double)> curve) {
  ScrollablePositionedList *list = editor.list();
  if (!list) return;
  const double from = list->pixels();
  if (!animate) {
    list->scrollBy(to - from);
    return;
  }
  if (!curve) curve = outlineEaseOut;
  QPointer<EditorViewWidget> host(&editor);
  auto placed = std::make_shared<double>(from);
  // Once the reader scrolls meanwhile, the rest of the motion leaves the list alone.
  auto stopped = std::make_shared<bool>(false);
  auto *motion = new ScrollMotion(clock, 0, 1, durationMs, [host, placed, stopped, from, to, curve](double t) {
    ScrollablePositionedList *scrolled = host ? host->list() : nullptr;
    if (*stopped || !scrolled || scrolled->pixels() != *placed) {
      *stopped = true;
      return;
    }
    scrolled->scrollBy(from + (to - from) * curve(t) - scrolled->pixels());
    *placed = scrolled->pixels();
  });
  motion->setParent(&editor);
  motion->start();
}

OutlineFade outlineFadeAt(double progress) {
  const double in = outlineEaseOut(progress);
  const double out = outlineEaseIn(1 - progress);
  return {in, 0.96 + 0.04 * in, out, 0.96 + 0.04 * out};
}

void OutlineHeadings::read(const Node &root) {
  _nodes.clear();
  _tops.clear();
  _inners.clear();
  if (root.hasChildren()) appendHeadingsOf(root.children(), Path{0});
  _placed = _nodes.size();
}

void OutlineHeadings::appendHeadingsOf(const QList<NodePtr> &blocks, Path at) {
  for (const NodePtr &block : blocks) {
    if (isHeadingBlock(*block)) {
      _nodes.append(block);
      _tops.push_back(at.first());
      _inners.push_back(at.size() > 1 ? Path(at.mid(1)) : Path());
    }
    if (block->hasChildren()) appendHeadingsOf(block->children(), at.child(0));
    ++at.last();
  }
}

void OutlineHeadings::appendUnplaced(QList<NodePtr> headings) {
  _nodes.append(std::move(headings));
  _tops.resize(size_t(_nodes.size()), 0);
  _inners.resize(size_t(_nodes.size()));
}

void OutlineHeadings::placeAppended() {
  for (; _placed < _nodes.size(); ++_placed) {
    const Node *node = _nodes[_placed].get();
    // Walked up by hand: a top-level heading, most of them, needs no path of its own.
    QList<int> below;
    for (; node->parent() && node->parent()->parent(); node = node->parent()) below.prepend(node->indexInParent());
    _tops[size_t(_placed)] = node->indexInParent();
    _inners[size_t(_placed)] = Path(below);
  }
}

QList<NodePtr> OutlineHeadings::take() {
  _tops.clear();
  _inners.clear();
  _placed = 0;
  return std::exchange(_nodes, {});
}

int OutlineHeadings::compare(qsizetype index, const Path &path) const {
  const int top = _tops[size_t(index)];
  if (top != path.first()) return top < path.first() ? -1 : 1;
  const Path &inner = _inners[size_t(index)];
  for (qsizetype i = 0; i < inner.size() && i + 1 < path.size(); ++i)
    if (inner[i] != path[i + 1]) return inner[i] < path[i + 1] ? -1 : 1;
  // One place within the other: the block comes before what it holds.
  return inner.size() + 1 == path.size() ? 0 : (inner.size() + 1 < path.size() ? -1 : 1);
}

qsizetype OutlineHeadings::lowerBound(const Path &path) const {
  qsizetype low = 0, high = _nodes.size();
  while (low < high) {
    const qsizetype middle = low + (high - low) / 2;
    if (compare(middle, path) < 0) low = middle + 1;
    else high = middle;
  }
  return low;
}

bool OutlineHeadings::under(qsizetype index, const Path &parent) const {
  if (parent.isEmpty()) return true;
  const Path &inner = _inners[size_t(index)];
  if (inner.size() < parent.size() || _tops[size_t(index)] != parent.first()) return false;
  for (qsizetype i = 1; i < parent.size(); ++i)
    if (inner[i - 1] != parent[i]) return false;
  return true;
}

int &OutlineHeadings::step(qsizetype index, qsizetype depth) {
  return depth == 0 ? _tops[size_t(index)] : _inners[size_t(index)][depth - 1];
}

Path OutlineHeadings::placeOf(qsizetype index) const {
  Path place{_tops[size_t(index)]};
  place.append(_inners[size_t(index)]);
  return place;
}

void OutlineHeadings::shift(qsizetype from, const Path &at, int by) {
  const qsizetype depth = at.size() - 1;
  if (depth == 0) {
    // Every heading after a top-level change is below a later top-level block.
    for (auto it = _tops.begin() + from; it != _tops.end(); ++it) *it += by;
    return;
  }
  const Path parent = at.parent();
  for (qsizetype i = from; i < _nodes.size() && under(i, parent); ++i) step(i, depth) += by;
}

bool OutlineHeadings::follow(const Transaction &transaction, const Node &root) {
  if (!placed()) return false;
  // Where the list changed: the headings there and next to them are checked against the document
  // at the end, which catches an operation that did not apply where its path says.
  std::vector<qsizetype> changed;
  QList<const Node *> added;
  auto moveChanged = [&changed](qsizetype at, qsizetype by) {
    for (qsizetype &index : changed)
      if (index >= at) index = std::max(at, index + by);
  };
  for (const Operation &operation : transaction.operations()) {
    // An attribute never makes a block a heading or not: the type is no attribute.
    if (operation.isUpdate()) continue;
    const Path &path = operation.path();
    const QList<NodePtr> &blocks = operation.nodes();
    if (path.isEmpty()) return false;
    if (blocks.isEmpty()) continue;
    const qsizetype at = lowerBound(path);
    if (operation.isInsert()) {
      shift(at, path, int(blocks.size()));
      OutlineHeadings inserted;
      inserted.appendHeadingsOf(blocks, path);
      const qsizetype count = inserted._nodes.size();
      for (const NodePtr &node : inserted._nodes) {
        // A heading listed twice: a block the transaction inserted was changed inside after it.
        if (added.contains(node.get())) return false;
        added.append(node.get());
      }
      _nodes.insert(at, count, nullptr);
      std::move(inserted._nodes.begin(), inserted._nodes.end(), _nodes.begin() + at);
      _tops.insert(_tops.begin() + at, inserted._tops.begin(), inserted._tops.end());
      _inners.insert(_inners.begin() + at, std::make_move_iterator(inserted._inners.begin()),
                     std::make_move_iterator(inserted._inners.end()));
      moveChanged(at, count);
      for (qsizetype i = 0; i < count; ++i) changed.push_back(at + i);
      changed.push_back(at + count);
    } else {
      Path end = path;
      end.last() += int(blocks.size());
      const qsizetype last = lowerBound(end);
      // The headings at the deleted blocks' places must be the deleted blocks' own.
      OutlineHeadings deleted;
      deleted.appendHeadingsOf(blocks, path);
      if (deleted._nodes.size() != last - at ||
          !std::equal(deleted._nodes.begin(), deleted._nodes.end(), _nodes.begin() + at))
        return false;
      _nodes.remove(at, last - at);
      _tops.erase(_tops.begin() + at, _tops.begin() + last);
      _inners.erase(_inners.begin() + at, _inners.begin() + last);
      shift(at, path, -int(blocks.size()));
      moveChanged(at, at - last);
      changed.push_back(at);
    }
    _placed = _nodes.size();
  }
  for (const qsizetype index : changed) {
    for (qsizetype i = std::max<qsizetype>(0, index - 1); i <= index && i < _nodes.size(); ++i)
      if (root.childAtPath(placeOf(i)).get() != _nodes[i].get()) return false;
  }
  return true;
}

HeadingOutline::HeadingOutline(EditorState &state, EditorScrollController *scroll,
                               std::function<void(std::function<void()>)> afterFrame, Clock &clock,
                               std::function<bool()> animate, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _scroll(scroll),
      _afterFrame(std::move(afterFrame)),
      _clock(clock),
      _animate(std::move(animate)) {
  _settleTimer.setSingleShot(true);
  _settleTimer.setInterval(0);
  connect(&_settleTimer, &QTimer::timeout, this, [this] {
    settle();
    if (!_headings.placed()) _headings.placeAppended();
  });
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  connect(&state, &EditorState::transactionStream, this, [this](const TransactionEvent &event) {
    if (event.time == TransactionTime::before) {
      // Headings an append brought are placed from their blocks while those blocks' indexes are
      // still the ones the append gave them, before a change moves them.
      if (!_headings.placed() && event.transaction && !onlyTextEdits(*event.transaction)) _headings.placeAppended();
      return;
    }
    // Text edits keep every heading in its place: the list holds the same nodes, and only the
    // panel, which shows their names, has to be drawn again when typing changed a heading.
    if (event.transaction && onlyTextEdits(*event.transaction)) {
      bool headingText = false;
      for (const Operation &operation : event.transaction->operations()) {
        const NodePtr node = _state.getNodeAtPath(operation.path());
        headingText = headingText || (node && isHeadingBlock(*node));
      }
      if (headingText) _listWidth = -1;
      if (headingText && _expanded) {
        place();
        update();
      }
      return;
    }
    if (event.transaction && appendOfferedHeadings(*event.transaction)) return;
    // A long note's rest joins in one transaction: unless its headings were offered, they are read
    // on a later turn of the event loop than the join and its frame (a timer's, not a posted
    // call's), so that neither holds the window for it. Whatever asks for them before that reads
    // them at once.
    const bool load = event.transaction && event.transaction->origin == EditorPage::loadOrigin;
    if (load && (_stale || bringsManyBlocks(*event.transaction))) {
      _stale = true;
      _settleTimer.start();
      return;
    }
    _listWidth = -1;
    if (_stale || !event.transaction || !_headings.follow(*event.transaction, *_state.document().root())) {
      reload();
      return;
    }
    scrollListTo(_listScroll);
    place();
    update();
  });
  reload();
}

HeadingOutline::~HeadingOutline() {
  if (_motion) _motion->cancel();
}

void HeadingOutline::offerHeadingsOf(const QList<NodePtr> &blocks, QList<NodePtr> headings) {
  _offeredFirst = blocks.isEmpty() ? nullptr : blocks.first().get();
  _offeredCount = blocks.size();
  _offered = std::move(headings);
}

QList<QList<NodePtr>> HeadingOutline::takeHeadingLists() {
  _offeredFirst = nullptr;
  _offeredCount = 0;
  return {_headings.take(), std::exchange(_offered, {})};
}

bool HeadingOutline::appendOfferedHeadings(const Transaction &transaction) {
  const Node *first = std::exchange(_offeredFirst, nullptr);
  QList<NodePtr> offered = std::exchange(_offered, {});
  // Blocks added after the last top-level block bring their headings after every heading there is.
  const std::vector<Operation> &operations = transaction.operations();
  if (!first || operations.size() != 1 || !operations.front().isInsert()) return false;
  const Operation &insert = operations.front();
  const QList<NodePtr> &blocks = insert.nodes();
  if (insert.path().size() != 1 || blocks.isEmpty() || blocks.first().get() != first ||
      blocks.size() != _offeredCount ||
      insert.path().first() + blocks.size() != _state.document().root()->childCount())
    return false;
  if (_stale) return true;
  _listWidth = -1;
  _headings.appendUnplaced(std::move(offered));
  // Their places are read from their blocks on a later turn than the join (or before a change
  // that comes first moves the blocks).
  _settleTimer.start();
  place();
  update();
  return true;
}

void HeadingOutline::settle() {
  if (_stale) reload();
}

void HeadingOutline::reload() {
  _stale = false;
  _listWidth = -1;
  _headings.read(*_state.document().root());
  scrollListTo(_listScroll);
  place();
  update();
}

QSize HeadingOutline::ticksSize() const { return QSize(36, int(_headings.nodes().size()) * 8); }

QSize HeadingOutline::listSize() const {
  return QSize(listWidth(), std::min(420, int(_headings.nodes().size()) * entryHeight() + 12));
}

namespace detail_heading_outline {
QFont entryFont(QFont font, int level) {
  font.setPixelSize(13);
  font.setBold(level <= 1);
  return font;
}

int entryIndent(const Node &heading) { return 12 + 14 * depthOf(heading) + 8 * (headingLevel(heading) - 1); }
}  // namespace detail_heading_outline

// One line of the entries' 13-px text with 5 px above and below.
int HeadingOutline::entryHeight() const {
  return QFontMetrics(detail_heading_outline::entryFont(font(), 2)).height() + 10;
}

int HeadingOutline::listWidth() const {
  using namespace detail_heading_outline;
  constexpr int widest = 260;
  if (_listWidth >= 0) return _listWidth;
  // The exact advance, rounded up: a name cut by the width it was measured with would lose its end.
  const QFontMetricsF bold(entryFont(font(), 1));
  const QFontMetricsF regular(entryFont(font(), 2));
  int width = 0;
  for (const NodePtr &heading : _headings.nodes()) {
    if (width >= widest) break;
    const QFontMetricsF &metrics = headingLevel(*heading) <= 1 ? bold : regular;
    const int text = int(std::ceil(metrics.horizontalAdvance(entryText(*heading)))) + 1;
    width = std::max(width, entryIndent(*heading) + text + 12);
  }
  _listWidth = std::min(widest, width);
  return _listWidth;
}

void HeadingOutline::scrollListTo(int offset) {
  const int content = int(_headings.nodes().size()) * entryHeight() + 12;
  const int most = std::max(0, content - listSize().height());
  const int scroll = std::clamp(offset, 0, most);
  if (scroll == _listScroll) return;
  _listScroll = scroll;
  update();
}

namespace detail_heading_outline {
// Room for the panel's shadow (0x22000000, 3 px down, blurred over 12 px); on the right the
// editor's edge is 6 px away and cuts it anyway.
constexpr QMargins panelShade(12, 9, 0, 15);
}  // namespace detail_heading_outline

QSize HeadingOutline::listFrameSize() const {
  return listSize().grownBy(detail_heading_outline::panelShade);
}

QRect HeadingOutline::listRect() const {
  const QSize frame = listFrameSize();
  const QSize list = listSize();
  return QRect(width() - list.width(), (height() - frame.height()) / 2 + detail_heading_outline::panelShade.top(),
               list.width(), list.height());
}

QSize HeadingOutline::wantedSize() const {
  if (_headings.nodes().isEmpty()) return QSize(0, 0);
  // While the two views cross-fade, the outline holds both.
  if (_fade < 1) return ticksSize().expandedTo(listFrameSize());
  return _expanded ? listFrameSize() : ticksSize();
}

QRect HeadingOutline::viewRect(QSize size) const {
  return QRect(width() - size.width(), (height() - size.height()) / 2, size.width(), size.height());
}

void HeadingOutline::place() {
  settle();
  QWidget *host = parentWidget();
  const QSize size = wantedSize();
  setVisible(!size.isEmpty());
  if (!host || size.isEmpty()) return;
  setGeometry(host->width() - size.width() - 6, (host->height() - size.height()) / 2, size.width(), size.height());
  raise();
}

void HeadingOutline::setExpanded(bool expanded) {
  settle();
  if (expanded == _expanded) return;
  _expanded = expanded;
  _listShown = false;
  // The panel opens at its first heading, as a new one would.
  if (expanded) _listScroll = 0;
  _pressed = false;
  if (_motion) _motion->cancel();
  if (_animate && !_animate()) {
    _fade = 1;
  } else {
    // A switch back before the fade ended starts from where the views stand now.
    const double start = 1 - _fade;
    _fade = start;
    auto *motion = new ScrollMotion(_clock, start, 1, std::max(1, int(fadeMs * (1 - start))), [this](double value) {
      _fade = value;
      if (_fade >= 1) place();
      update();
    });
    motion->setParent(this);
    _motion = motion;
    motion->start();
  }
  place();
  update();
}

void HeadingOutline::paintTicks(QPainter &painter, const QRect &area, const QRect &dirty) const {
  // The ticks are in the outline colour (the palette's dark role), the panel's border in the
  // outline variant.
  const QColor tick = palette().color(QPalette::Dark);
  painter.setPen(Qt::NoPen);
  painter.setBrush(tick);
  // A long note's ticks reach far past the window: only those in the part being painted are drawn.
  const QRectF shown = painter.worldTransform().inverted().mapRect(QRectF(dirty));
  const int first = std::max(0, int(std::floor((shown.top() - area.top() - 5) / 8)));
  const int last = std::min(int(_headings.nodes().size()) - 1, int(std::ceil((shown.bottom() - area.top() - 3) / 8)));
  for (int i = first; i <= last; ++i) {
    const Node &heading = *_headings.nodes()[i];
    const double w = outlineTickWidth(headingLevel(heading), depthOf(heading));
    painter.drawRoundedRect(QRectF(area.right() + 1 - 8 - w, area.top() + i * 8 + 3, w, 2), 1, 1);
  }
}

void HeadingOutline::paintList(QPainter &painter, const QRect &area) const {
  const QPalette colors = palette();
  // The shadow: 0x22000000 three pixels down, softened over 12 px by rings that fade outwards.
  painter.save();
  painter.setPen(Qt::NoPen);
  constexpr int shadeSteps = 6;
  for (int i = shadeSteps; i >= 1; --i) {
    const double spread = 12.0 * i / shadeSteps;
    painter.setBrush(QColor(0, 0, 0, 0x22 / shadeSteps));
    painter.drawRoundedRect(QRectF(area).translated(0, 3).adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2),
                            8 + spread / 2, 8 + spread / 2);
  }
  painter.restore();
  QColor border = colors.color(QPalette::Mid);
  border.setAlphaF(0.5);
  painter.setPen(QPen(border, 1));
  painter.setBrush(colors.color(QPalette::Base));
  painter.drawRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  const int h = entryHeight();
  painter.setClipRect(area.adjusted(0, 6, 0, -6), Qt::IntersectClip);
  // Only the entries the scrolled panel shows are drawn.
  const int first = _listScroll / h;
  const int shown = std::min(int(_headings.nodes().size()), first + area.height() / h + 2);
  for (int i = first; i < shown; ++i) {
    const Node &heading = *_headings.nodes()[i];
    const QFont font = detail_heading_outline::entryFont(this->font(), headingLevel(heading));
    painter.setFont(font);
    painter.setPen(colors.color(QPalette::Text));
    const int left = detail_heading_outline::entryIndent(heading);
    const QRect line(area.left() + left, area.top() + 6 + i * h - _listScroll, area.width() - left - 12, h);
    painter.drawText(line, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(entryText(heading), Qt::ElideRight, line.width()));
  }
}

void HeadingOutline::paintEvent(QPaintEvent *event) {
  if (_headings.nodes().isEmpty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRect dirty = event->rect();
  const QRect ticks = viewRect(ticksSize());
  const QRect list = listRect();
  _listShown = _listShown || _expanded;
  if (_fade >= 1) {
    if (_expanded) paintList(painter, list);
    else paintTicks(painter, ticks, dirty);
    return;
  }
  // Each view fades and grows from 96 % around the middle of its right edge.
  const OutlineFade fade = outlineFadeAt(_fade);
  auto drawScaled = [&](const QRect &area, double opacity, double scale, bool asList) {
    painter.save();
    painter.setOpacity(opacity);
    const QPointF anchor(area.right() + 1, area.center().y());
    painter.translate(anchor);
    painter.scale(scale, scale);
    painter.translate(-anchor);
    if (asList) paintList(painter, area);
    else paintTicks(painter, area, dirty);
    painter.restore();
  };
  drawScaled(_expanded ? ticks : list, fade.outOpacity, fade.outScale, !_expanded);
  drawScaled(_expanded ? list : ticks, fade.inOpacity, fade.inScale, _expanded);
}

void HeadingOutline::enterEvent(QEnterEvent *) { setExpanded(true); }

void HeadingOutline::leaveEvent(QEvent *) { setExpanded(false); }

void HeadingOutline::mousePressEvent(QMouseEvent *event) {
  settle();
  _pressed = false;
  if (!_expanded || event->button() != Qt::LeftButton) return;
  // A finger has no hover: its first tap only opens the panel, which it has not seen yet, so
  // that it does not jump to whatever entry happens to lie under it.
  const bool touch = event->source() != Qt::MouseEventNotSynthesized ||
                     (event->pointingDevice() && event->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen);
  if (touch && !_listShown) return;
  if (!listRect().contains(event->position().toPoint())) return;
  _pressed = true;
  _dragging = false;
  _pressAt = event->position().toPoint();
  _pressScroll = _listScroll;
}

void HeadingOutline::mouseMoveEvent(QMouseEvent *event) {
  if (!_pressed || !(event->buttons() & Qt::LeftButton)) return;
  const int moved = event->position().toPoint().y() - _pressAt.y();
  _dragging = _dragging || std::abs(moved) >= QApplication::startDragDistance();
  if (_dragging) scrollListTo(_pressScroll - moved);
}

void HeadingOutline::mouseReleaseEvent(QMouseEvent *event) {
  settle();
  const bool click = _pressed && !_dragging && event->button() == Qt::LeftButton;
  _pressed = false;
  if (!click || !_expanded) return;
  const QRect list = listRect();
  if (!list.contains(event->position().toPoint())) return;
  const int index = (int(event->position().y()) - list.top() - 6 + _listScroll) / entryHeight();
  if (index < 0 || index >= _headings.nodes().size()) return;
  const NodePtr heading = _headings.nodes()[index];
  runBlockAction("outline", [&] { scrollToHeading(_state, heading, _scroll, _afterFrame, _ensureTop); });
}

void HeadingOutline::wheelEvent(QWheelEvent *event) {
  settle();
  if (!_expanded) {
    event->ignore();
    return;
  }
  // Three entries a notch, or the pixels a touchpad reports.
  const int step = event->pixelDelta().y() != 0 ? event->pixelDelta().y()
                                                 : event->angleDelta().y() * 3 * entryHeight() / 120;
  scrollListTo(_listScroll - step);
  event->accept();
}
