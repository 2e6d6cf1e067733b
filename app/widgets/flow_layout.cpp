/*
 * Wraps items into lines, with arrange() both measuring and placing them. heightForWidth() runs it
 * without touching the items and setGeometry() runs it for real, so the height promised and the
 * placement follow the same breaks. Added items belong to the layout until takeAt() gives them up.
 */
#include "app/widgets/flow_layout.h"

#include <QWidget>
#include <algorithm>

FlowLayout::FlowLayout(int gap, QWidget *parent, int lineGap)
    : QLayout(parent), _gap(gap), _lineGap(lineGap < 0 ? gap : lineGap) {}

FlowLayout::~FlowLayout() {
  while (QLayoutItem *item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem *item) { _items.append(item); }

QLayoutItem *FlowLayout::itemAt(int index) const {
  return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

// The caller takes over the item. Null for an index out of range is what ends the destructor's
// loop.
QLayoutItem *FlowLayout::takeAt(int index) {
  return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const {
  QSize size;
  // Wrapping can give each item a line of its own, so the largest single item sets the minimum.
  for (const QLayoutItem *item : _items) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
  // One line of every item: the width a caller should offer to avoid wrapping.
  int width = 0;
  int height = 0;
  for (const QLayoutItem *item : _items) {
    if (item->isEmpty()) continue;
    if (width > 0) width += _gap;
    width += item->sizeHint().width();
    height = std::max(height, item->sizeHint().height());
  }
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect &rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool apply) const {
  const QMargins m = contentsMargins();
  const QRect area = rect.marginsRemoved(m);
  int y = area.y();
  QList<QLayoutItem *> line;
  int lineWidth = 0;
  int lineHeight = 0;
  // A line is placed once it is complete: its height decides where bottom-aligned items go.
  auto place = [&] {
    int x = area.x();
    for (QLayoutItem *item : line) {
      const QSize hint = item->sizeHint();
      int top = y;
      if (item->alignment() & Qt::AlignBottom) top = y + lineHeight - hint.height();
      else if (item->alignment() & Qt::AlignVCenter) top = y + (lineHeight - hint.height()) / 2;
      item->setGeometry(QRect(QPoint(x, top), QSize(std::min(hint.width(), std::max(0, area.width())), hint.height())));
      x += hint.width() + _gap;
    }
  };
  for (QLayoutItem *item : _items) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    // QRect's right() is one less than its true edge, hence the + 1: with a gap of 8 in a width of
    // 100, items of 40 and 52 share a line and 40 and 53 do not. A line's first item never wraps,
    // however wide.
    if (!line.isEmpty() && area.x() + lineWidth + _gap + hint.width() > area.right() + 1) {
      if (apply) place();
      y += lineHeight + _lineGap;
      line.clear();
      lineWidth = 0;
      lineHeight = 0;
    }
    lineWidth += (line.isEmpty() ? 0 : _gap) + hint.width();
    lineHeight = std::max(lineHeight, hint.height());
    line.append(item);
  }
  // The loop places a line when the next one begins, so the last is still open here.
  if (apply) place();
  return y + lineHeight - rect.y() + m.bottom();
}
