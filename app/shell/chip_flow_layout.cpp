/*
 * Flows items left to right and starts a new line when the next one would cross the right edge.
 * One pass, arrange, serves both measuring and placing: heightForWidth runs it dry, setGeometry
 * runs it for real, so the announced height and the drawn lines agree. The layout owns its items
 * until takeAt hands them out.
 */
#include "app/shell/chip_flow_layout.h"

#include <QWidget>
#include <algorithm>

ChipFlowLayout::ChipFlowLayout(int spacing, QWidget *parent) : QLayout(parent), _gap(spacing) {}

// takeAt returns null once the list is empty, which ends the loop.
ChipFlowLayout::~ChipFlowLayout() {
  while (QLayoutItem *item = takeAt(0)) delete item;
}

void ChipFlowLayout::addItem(QLayoutItem *item) { _items.append(item); }

QLayoutItem *ChipFlowLayout::itemAt(int index) const {
  return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem *ChipFlowLayout::takeAt(int index) {
  return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

int ChipFlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

// The widest and the tallest single item, since at worst each item stands on a line of its own.
QSize ChipFlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem *item : _items) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize ChipFlowLayout::sizeHint() const {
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

void ChipFlowLayout::setGeometry(const QRect &rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int ChipFlowLayout::arrange(const QRect &rect, bool apply) const {
  const QMargins m = contentsMargins();
  const QRect area = rect.marginsRemoved(m);
  int x = area.x();
  int y = area.y();
  int lineHeight = 0;
  for (QLayoutItem *item : _items) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    // right() is x + width - 1, hence the + 1. The first test keeps an item wider than the area
    // from leaving an empty line above it. With width 100, gap 8 and items 40, 40 and 30 wide, the
    // third would start at 96 and end at 126, so it wraps.
    if (x > area.x() && x + hint.width() > area.right() + 1) {
      x = area.x();
      y += lineHeight + _gap;
      lineHeight = 0;
    }
    // An item wider than the area is cut to the area's width.
    if (apply) item->setGeometry(QRect(QPoint(x, y), QSize(std::min(hint.width(), std::max(0, area.width())), hint.height())));
    x += hint.width() + _gap;
    lineHeight = std::max(lineHeight, hint.height());
  }
  // y started below the top margin, so only the bottom one is still to add.
  return y + lineHeight - rect.y() + m.bottom();
}
