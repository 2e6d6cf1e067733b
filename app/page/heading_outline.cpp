#include "app/page/heading_outline.h"

#include <QEasingCurve>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QPainter>
#include <QPainterPath>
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
  connect(&_settleTimer, &QTimer::timeout, this, [this] { settle(); });
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  connect(&state, &EditorState::transactionStream, this, [this](const TransactionEvent &event) {
    if (event.time != TransactionTime::after) return;
    // Text edits keep every heading in its place: the list holds the same nodes, and only the
    // panel, which shows their names, has to be drawn again when typing changed a heading.
    if (event.transaction && onlyTextEdits(*event.transaction)) {
      bool headingText = false;
      for (const Operation &operation : event.transaction->operations()) {
        const NodePtr node = _state.getNodeAtPath(operation.path());
        headingText = headingText || (node && isHeadingBlock(*node));
      }
      if (headingText && _expanded) update(viewRect(listSize()));
      return;
    }
    const bool load = event.transaction && event.transaction->origin == EditorPage::loadOrigin;
    if (event.transaction && appendHeadingsOf(*event.transaction, load)) return;
    // A long note's rest joins in one transaction: unless its headings were offered, they are read
    // on a later turn of the event loop than the join and its frame (a timer's, not a posted
    // call's), so that neither holds the window for it. Whatever asks for them before that reads
    // them at once.
    if (load) {
      _stale = true;
      _settleTimer.start();
      return;
    }
    reload();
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
  return {std::exchange(_headings, {}), std::exchange(_offered, {})};
}

bool HeadingOutline::appendHeadingsOf(const Transaction &transaction, bool load) {
  const Node *first = std::exchange(_offeredFirst, nullptr);
  QList<NodePtr> offered = std::exchange(_offered, {});
  // Blocks added after the last top-level block bring their headings after every heading there is.
  const std::vector<Operation> &operations = transaction.operations();
  if (operations.size() != 1 || !operations.front().isInsert()) return false;
  const Operation &insert = operations.front();
  const QList<NodePtr> &blocks = insert.nodes();
  if (insert.path().size() != 1 || blocks.isEmpty() ||
      insert.path().first() + blocks.size() != _state.document().root()->childCount())
    return false;
  if (_stale) return true;
  if (blocks.first().get() == first && blocks.size() == _offeredCount) {
    _headings.append(std::move(offered));
  } else {
    // What a load appends unannounced may be long: it is left for the settle timer.
    if (load && blocks.size() > 1) return false;
    for (const NodePtr &block : blocks) {
      if (isHeadingBlock(*block)) _headings.append(block);
      _headings.append(documentHeadings(*block));
    }
  }
  place();
  update();
  return true;
}

void HeadingOutline::settle() {
  if (_stale) reload();
}

void HeadingOutline::reload() {
  _stale = false;
  _headings = documentHeadings(*_state.document().root());
  place();
  update();
}

int HeadingOutline::entryHeight() const { return QFontMetrics(font()).height() + 10; }

QSize HeadingOutline::ticksSize() const { return QSize(36, int(_headings.size()) * 8); }

QSize HeadingOutline::listSize() const {
  return QSize(260, std::min(420, int(_headings.size()) * entryHeight() + 12));
}

QSize HeadingOutline::wantedSize() const {
  if (_headings.isEmpty()) return QSize(0, 0);
  // While the two views cross-fade, the outline holds both.
  if (_fade < 1) return ticksSize().expandedTo(listSize());
  return _expanded ? listSize() : ticksSize();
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
  const QColor tick = palette().color(QPalette::Mid);
  painter.setPen(Qt::NoPen);
  painter.setBrush(tick);
  // A long note's ticks reach far past the window: only those in the part being painted are drawn.
  const QRectF shown = painter.worldTransform().inverted().mapRect(QRectF(dirty));
  const int first = std::max(0, int(std::floor((shown.top() - area.top() - 5) / 8)));
  const int last = std::min(int(_headings.size()) - 1, int(std::ceil((shown.bottom() - area.top() - 3) / 8)));
  for (int i = first; i <= last; ++i) {
    const Node &heading = *_headings[i];
    const double w = outlineTickWidth(headingLevel(heading), depthOf(heading));
    painter.drawRoundedRect(QRectF(area.right() + 1 - 8 - w, area.top() + i * 8 + 3, w, 2), 1, 1);
  }
}

void HeadingOutline::paintList(QPainter &painter, const QRect &area) const {
  const QPalette colors = palette();
  QColor border = colors.color(QPalette::Mid);
  border.setAlphaF(0.5);
  painter.setPen(QPen(border, 1));
  painter.setBrush(colors.color(QPalette::Base));
  painter.drawRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  const int h = entryHeight();
  painter.setClipRect(area.adjusted(0, 6, 0, -6), Qt::IntersectClip);
  // Entries below the panel's height are clipped away: they are not drawn at all.
  const int shown = std::min(int(_headings.size()), area.height() / h + 1);
  for (int i = 0; i < shown; ++i) {
    const Node &heading = *_headings[i];
    const int level = headingLevel(heading);
    QFont font = this->font();
    font.setPixelSize(13);
    font.setBold(level <= 1);
    painter.setFont(font);
    painter.setPen(colors.color(QPalette::Text));
    const int left = 12 + 14 * depthOf(heading) + 8 * (level - 1);
    const QRect line(area.left() + left, area.top() + 6 + i * h, area.width() - left - 12, h);
    painter.drawText(line, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(entryText(heading), Qt::ElideRight, line.width()));
  }
}

void HeadingOutline::paintEvent(QPaintEvent *event) {
  if (_headings.isEmpty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRect dirty = event->rect();
  const QRect ticks = viewRect(ticksSize());
  const QRect list = viewRect(listSize());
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
  if (!_expanded) return;
  // A finger has no hover: its first tap only opens the panel, which it has not seen yet, so
  // that it does not jump to whatever entry happens to lie under it.
  const bool touch = event->source() != Qt::MouseEventNotSynthesized ||
                     (event->pointingDevice() && event->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen);
  if (touch && !_listShown) return;
  const QRect list = viewRect(listSize());
  if (!list.contains(event->position().toPoint())) return;
  const int index = (int(event->position().y()) - list.top() - 6) / entryHeight();
  if (index < 0 || index >= _headings.size()) return;
  const NodePtr heading = _headings[index];
  runBlockAction("outline", [&] { scrollToHeading(_state, heading, _scroll, _afterFrame, _ensureTop); });
}
