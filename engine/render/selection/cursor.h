#pragma once
// The caret of one block: its rectangle, style and colour, and its blinking. A blinking caret
// flips between visible and invisible every 500 ms (timers from the editor's Clock), starting
// visible; show() makes it solid at once and restarts the cycle, which every selection change
// does so that a moved caret is never drawn in its invisible phase. The owner keeps one Cursor per
// block for as long as the caret stays in that block, so the phase survives repaints.
#include <QColor>
#include <QObject>
#include <QRectF>
#include <memory>

#include "engine/render/selection/cursor_style.h"

class Clock;
class ClockTimer;
class QPainter;

class Cursor : public QObject {
  Q_OBJECT
 public:
  static constexpr int blinkIntervalMs = 500;

  explicit Cursor(Clock &clock, QObject *parent = nullptr);
  ~Cursor() override;

  QRectF rect() const { return _rect; }
  void setRect(const QRectF &rect);
  CursorStyle style() const { return _style; }
  void setStyle(CursorStyle style);
  QColor color() const { return _color; }
  void setColor(const QColor &color);
  bool blinks() const { return _blinks; }
  // A caret that does not blink stays visible.
  void setBlinks(bool blinks);

  // Visible now, and the blink cycle starts again.
  void show();
  bool isVisible() const { return _visible; }
  // The colour the caret is drawn with now: fully transparent in the invisible phase.
  QColor currentColor() const;
  // Paints its rectangle (given in the painter's coordinates).
  void paint(QPainter &painter) const;

 Q_SIGNALS:
  // The caret's look changed (phase, place, colour): repaint its rectangle.
  void needsPaint();

 private:
  void _restartBlink();

  std::unique_ptr<ClockTimer> _timer;
  QRectF _rect;
  CursorStyle _style = CursorStyle::verticalLine;
  QColor _color = Qt::black;
  bool _blinks = true;
  bool _visible = true;
};
