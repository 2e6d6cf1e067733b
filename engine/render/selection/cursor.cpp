/*
 * Keeps a caret's look and blink phase and draws it on request. The timer flips the phase, while
 * the setters ignore an unchanged value and otherwise emit needsPaint. Nothing here paints on its
 * own: drawing waits for a call of paint().
 */
#include "engine/render/selection/cursor.h"

#include <QPainter>

#include "engine/infra/clock.h"

Cursor::Cursor(Clock &clock, QObject *parent) : QObject(parent), _timer(clock.createTimer()) {
  _timer->setSingleShot(false);
  connect(_timer.get(), &ClockTimer::timeout, this, [this] {
    _visible = !_visible;
    Q_EMIT needsPaint();
  });
  _restartBlink();
}

Cursor::~Cursor() = default;

// Emits nothing, so callers that need a repaint signal it themselves.
void Cursor::_restartBlink() {
  _visible = true;
  if (_blinks) _timer->start(blinkIntervalMs);
  else _timer->stop();
}

void Cursor::setRect(const QRectF &rect) {
  if (rect == _rect) return;
  _rect = rect;
  Q_EMIT needsPaint();
}

void Cursor::setStyle(CursorStyle style) {
  if (style == _style) return;
  _style = style;
  Q_EMIT needsPaint();
}

void Cursor::setColor(const QColor &color) {
  if (color == _color) return;
  _color = color;
  Q_EMIT needsPaint();
}

void Cursor::setBlinks(bool blinks) {
  if (blinks == _blinks) return;
  _blinks = blinks;
  _restartBlink();
  Q_EMIT needsPaint();
}

void Cursor::show() {
  _restartBlink();
  Q_EMIT needsPaint();
}

QColor Cursor::currentColor() const { return _blinks && !_visible ? QColor(Qt::transparent) : _color; }

void Cursor::paint(QPainter &painter) const {
  const QColor color = currentColor();
  if (color.alpha() == 0 || _rect.isEmpty()) return;
  switch (_style) {
    case CursorStyle::verticalLine:
      painter.fillRect(_rect, color);
      break;
    case CursorStyle::outline: {
      // The border lies inside the rectangle, like the rectangle's own edge.
      constexpr double width = 2;
      painter.save();
      painter.setPen(QPen(color, width));
      painter.setBrush(Qt::NoBrush);
      // The pen straddles its path, so a 100 by 40 rectangle is stroked along 98 by 38 and the
      // border's outer edge meets the original.
      painter.drawRect(_rect.adjusted(width / 2, width / 2, -width / 2, -width / 2));
      painter.restore();
      break;
    }
    case CursorStyle::cover: {
      QColor cover = color;
      // Replaces the colour's own alpha, so a half-transparent caret colour also covers at 0.2.
      cover.setAlphaF(0.2f);
      painter.fillRect(_rect, cover);
      break;
    }
  }
}
