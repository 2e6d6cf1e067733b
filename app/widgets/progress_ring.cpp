/*
 * Paints a share as an arc, or a turning arc while no share is set. An endless animation writes
 * `_turn` and requests a repaint; follow() runs it only with an empty value on a visible widget.
 */
#include "app/widgets/progress_ring.h"

#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

ProgressRing::ProgressRing(int diameter, double stroke, QWidget *parent)
    : QWidget(parent), _diameter(diameter), _stroke(stroke) {
  setFixedSize(diameter, diameter);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _spin = new QVariantAnimation(this);
  _spin->setStartValue(0.0);
  _spin->setEndValue(1.0);
  _spin->setDuration(1200);
  _spin->setLoopCount(-1);
  connect(_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    _turn = v.toDouble();
    update();
  });
}

void ProgressRing::setValue(std::optional<double> value) {
  if (value) value = std::clamp(*value, 0.0, 1.0);
  _value = value;
  follow();
  update();
}

bool ProgressRing::turning() const { return _spin->state() == QAbstractAnimation::Running; }

void ProgressRing::follow() {
  // A turning arc costs frames: only while it is seen.
  if (!_value && isVisible()) {
    if (_spin->state() != QAbstractAnimation::Running) _spin->start();
  } else {
    _spin->stop();
  }
}

void ProgressRing::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // A ring left without a value while hidden has started nothing, so the animation is caught up
  // here.
  follow();
}

void ProgressRing::hideEvent(QHideEvent *event) {
  QWidget::hideEvent(event);
  _spin->stop();
}

void ProgressRing::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The pen is centred on the arc, so half its width comes off each side to keep the stroke inside
  // the widget.
  const double inset = _stroke / 2;
  const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  QColor color = palette().color(QPalette::Highlight);
  p.setPen(QPen(color, _stroke, Qt::SolidLine, Qt::FlatCap));
  if (_value) {
    // Qt counts sixteenths of a degree, anticlockwise from three o'clock.
    p.drawArc(ring, 90 * 16, -int(std::lround(*_value * 360 * 16)));
    return;
  }
  // A turn of 0.25 starts at 0 degrees, three o'clock; the 270 degree span leaves a quarter open.
  p.drawArc(ring, int(std::lround((90 - _turn * 360) * 16)), -270 * 16);
}
