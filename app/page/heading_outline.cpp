#include "app/page/heading_outline.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "app/blocks/block_actions.h"
#include "app/page/block_folding.h"
#include "engine/core/location/selection.h"
#include "engine/core/transform/operation.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor/editor_component/service/scroll/editor_scroll_controller.h"
#include "engine/editor_state/editor_state.h"
#include "engine/toolkit_ext/scrollable_positioned_list/item_scroll_controller.h"

namespace detail_heading_outline {

int depthOf(const Node &heading) { return std::clamp(int(heading.path().size()) - 1, 0, 6); }

QString entryText(const Node &heading) {
  const std::optional<Delta> delta = heading.delta();
  const QString text = delta ? delta->toPlainText().trimmed() : QString();
  return text.isEmpty() ? QStringLiteral("—") : text;
}

void jumpToHeading(EditorState &state, const NodePtr &heading, EditorScrollController *scroll) {
  if (!heading->parent()) return;
  const Path path = heading->path();
  state.updateSelectionWithReason(Selection::collapsed(Position(path, 0)), SelectionUpdateReason::uiEvent);
  if (scroll && scroll->itemScrollController.isAttached()) scroll->itemScrollController.jumpTo(path.first(), 0.05);
}

}  // namespace detail_heading_outline

using namespace detail_heading_outline;

double outlineTickWidth(int level, int depth) {
  return std::clamp(20.0 - 4.0 * (level - 1) - 3.0 * depth, 6.0, 20.0);
}

void scrollToHeading(EditorState &state, const NodePtr &heading, EditorScrollController *scroll,
                     std::function<void(std::function<void()>)> afterFrame) {
  QList<NodePtr> unfold;
  for (Node *p = heading->parent(); p && p->parent(); p = p->parent())
    if (p->type() == QLatin1String("callout") && isCollapsedBlock(*p)) unfold << p->shared_from_this();
  for (const NodePtr &node : collapsedBlocksHiding(*heading))
    if (!unfold.contains(node)) unfold << node;
  if (unfold.isEmpty()) {
    jumpToHeading(state, heading, scroll);
    return;
  }
  Transaction transaction = state.transaction();
  for (const NodePtr &node : unfold) transaction.updateNode(node, Json{{"collapsed", false}});
  state.apply(std::move(transaction));
  EditorState *target = &state;
  auto jump = [target, heading, scroll] { jumpToHeading(*target, heading, scroll); };
  if (afterFrame) afterFrame(jump);
  else jump();
}

HeadingOutline::HeadingOutline(EditorState &state, EditorScrollController *scroll,
                               std::function<void(std::function<void()>)> afterFrame, QWidget *parent)
    : QWidget(parent), _state(state), _scroll(scroll), _afterFrame(std::move(afterFrame)) {
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  connect(&state, &EditorState::transactionStream, this, [this](const TransactionEvent &event) {
    if (event.time != TransactionTime::after) return;
    // Typing outside headings leaves the list as it is.
    if (event.transaction && onlyTextEdits(*event.transaction)) {
      bool headingText = false;
      for (const Operation &operation : event.transaction->operations()) {
        const NodePtr node = _state.getNodeAtPath(operation.path());
        headingText = headingText || (node && isHeadingBlock(*node));
      }
      if (!headingText) return;
    }
    reload();
  });
  reload();
}

void HeadingOutline::reload() {
  _headings = documentHeadings(*_state.document().root());
  place();
  update();
}

int HeadingOutline::entryHeight() const { return QFontMetrics(font()).height() + 10; }

QSize HeadingOutline::wantedSize() const {
  if (_headings.isEmpty()) return QSize(0, 0);
  if (!_expanded) return QSize(36, int(_headings.size()) * 8);
  const int height = std::min(420, int(_headings.size()) * entryHeight() + 12);
  return QSize(260, height);
}

void HeadingOutline::place() {
  QWidget *host = parentWidget();
  const QSize size = wantedSize();
  setVisible(!size.isEmpty());
  if (!host || size.isEmpty()) return;
  setGeometry(host->width() - size.width() - 6, (host->height() - size.height()) / 2, size.width(), size.height());
  raise();
}

void HeadingOutline::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPalette colors = palette();
  if (!_expanded) {
    QColor tick = colors.color(QPalette::Mid);
    for (int i = 0; i < _headings.size(); ++i) {
      const Node &heading = *_headings[i];
      const double w = outlineTickWidth(headingLevel(heading), depthOf(heading));
      painter.setPen(Qt::NoPen);
      painter.setBrush(tick);
      painter.drawRoundedRect(QRectF(width() - 8 - w, i * 8 + 3, w, 2), 1, 1);
    }
    return;
  }
  QColor border = colors.color(QPalette::Mid);
  border.setAlphaF(0.5);
  painter.setPen(QPen(border, 1));
  painter.setBrush(colors.color(QPalette::Base));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  const int h = entryHeight();
  for (int i = 0; i < _headings.size(); ++i) {
    const Node &heading = *_headings[i];
    const int level = headingLevel(heading);
    QFont font = this->font();
    font.setPixelSize(13);
    font.setBold(level <= 1);
    painter.setFont(font);
    painter.setPen(colors.color(QPalette::Text));
    const int left = 12 + 14 * depthOf(heading) + 8 * (level - 1);
    const QRect line(left, 6 + i * h, width() - left - 12, h);
    painter.drawText(line, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(entryText(heading), Qt::ElideRight, line.width()));
  }
}

void HeadingOutline::enterEvent(QEnterEvent *) {
  _expanded = true;
  place();
  update();
}

void HeadingOutline::leaveEvent(QEvent *) {
  _expanded = false;
  place();
  update();
}

void HeadingOutline::mousePressEvent(QMouseEvent *event) {
  if (!_expanded) return;
  const int index = (int(event->position().y()) - 6) / entryHeight();
  if (index < 0 || index >= _headings.size()) return;
  const NodePtr heading = _headings[index];
  runBlockAction("outline", [&] { scrollToHeading(_state, heading, _scroll, _afterFrame); });
}
