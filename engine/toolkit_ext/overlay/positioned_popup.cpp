/*
 * Covers an area of the layer with a box, moves its content by the given edge distances, and takes
 * the presses and wheel turns that reach the box.
 */
#include "engine/toolkit_ext/overlay/positioned_popup.h"

#include <QMouseEvent>
#include <QWheelEvent>

PositionedPopup::PositionedPopup(QWidget *layer, const QRect &area, std::function<void()> onTapOutside)
    : QWidget(layer), _onTapOutside(std::move(onTapOutside)) {
  setGeometry(area);
}

void PositionedPopup::setContent(QWidget *content, Distances distances) {
  _content = content;
  _distances = distances;
  if (_content) _content->setParent(this);
  place();
}

void PositionedPopup::place() {
  if (!_content) return;
  const QSize size = _content->size();
  double x = 0;
  double y = 0;
  // Left wins over right and top over bottom; with neither, the coordinate is 0. In a box 400
  // wide, right 10 and content width 100 give x 290.
  if (_distances.left)
    x = *_distances.left;
  else if (_distances.right)
    x = width() - *_distances.right - size.width();
  if (_distances.top)
    y = *_distances.top;
  else if (_distances.bottom)
    y = height() - *_distances.bottom - size.height();
  _content->move(qRound(x), qRound(y));
}

void PositionedPopup::mousePressEvent(QMouseEvent *event) {
  // Accepting keeps the press from passing on to the parent widget, even without an action.
  event->accept();
  if (_onTapOutside) {
    // The action usually removes this box; run it from a copy.
    const std::function<void()> action = _onTapOutside;
    action();
  }
}

void PositionedPopup::wheelEvent(QWheelEvent *event) { event->accept(); }
