/*
 * Draws a progress ring and lends it to buttons. follow decides whether the animation runs, and is
 * asked when the value changes and when the ring is shown; hiding simply stops it. The animation
 * only writes _turn and requests a repaint, and paintEvent draws either the known share or a
 * turning arc. For setButtonBusy the presence of a named child ring is itself the busy state,
 * while the label and icon wait in dynamic properties of the button.
 */
#include "app/widgets/busy_ring.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "app/widgets/marlowen_logo.h"

// With no stroke given, a diameter of 40 gets a line of 5, and 12 would give 1.5 and is raised to
// 2.
BusyRing::BusyRing(int diameter, QWidget *parent, double stroke)
    : QWidget(parent), _diameter(diameter), _stroke(stroke > 0 ? stroke : std::max(2.0, diameter / 8.0)) {
  setFixedSize(diameter, diameter);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize BusyRing::sizeHint() const { return QSize(_diameter, _diameter); }

void BusyRing::setValue(std::optional<double> value) {
  if (value) value = std::clamp(*value, 0.0, 1.0);
  _value = value;
  follow();
  update();
}

bool BusyRing::turning() const { return _animation && _animation->state() == QAbstractAnimation::Running; }

void BusyRing::follow() {
  // A turning ring costs frames: only while it is seen and nothing tells how far the work is.
  if (_value || !isVisible() || MarlowenLogo::animationsDisabled()) {
    if (_animation) _animation->stop();
    return;
  }
  // Created on first need, so a ring that only shows a share never has one. 0 and 360 degrees look
  // alike, so the endless loop of one turn a second has no visible jump.
  if (!_animation) {
    _animation = new QVariantAnimation(this);
    _animation->setStartValue(0.0);
    _animation->setEndValue(360.0);
    _animation->setDuration(1000);
    _animation->setLoopCount(-1);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
      _turn = value.toDouble();
      update();
    });
  }
  // A running animation is left alone; starting it again would throw the ring back to its first
  // angle.
  if (_animation->state() != QAbstractAnimation::Running) _animation->start();
}

void BusyRing::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  follow();
}

void BusyRing::hideEvent(QHideEvent *event) {
  QWidget::hideEvent(event);
  if (_animation) _animation->stop();
}

void BusyRing::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double stroke = _stroke;
  p.setPen(QPen(palette().color(QPalette::Highlight), stroke, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // The pen straddles its path, so the path is drawn in by half the stroke to keep the outer half
  // inside the widget.
  const QRectF ring = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  // A share of 0.25 gives a span of -1440, the quarter from twelve to three o'clock.
  if (_value) {
    // Sixteenths of a degree, anticlockwise from three o'clock: from the top, clockwise.
    p.drawArc(ring, 90 * 16, -int(std::lround(*_value * 360 * 16)));
    return;
  }
  // Three quarters of a circle; the start angle falls as _turn grows, so the arc moves clockwise.
  p.drawArc(ring, int((90 - _turn) * 16), 270 * 16);
}

// The button must not have a layout yet. The ring gets no object name, so setButtonBusy does not
// take it for its own.
BusyRing *addIconRing(QPushButton *button, int diameter, int left) {
  auto *row = new QHBoxLayout(button);
  row->setContentsMargins(left, 0, 0, 0);
  auto *ring = new BusyRing(diameter, button);
  ring->hide();
  row->addWidget(ring, 0, Qt::AlignVCenter);
  row->addStretch(1);
  return ring;
}

void setButtonBusy(QAbstractButton *button, bool busy, const QColor &colour) {
  auto *ring = button->findChild<BusyRing *>(QStringLiteral("buttonBusyRing"), Qt::FindDirectChildrenOnly);
  // A repeated call changes nothing; without this a second busy call would save the blank label
  // over the real one.
  if (busy == bool(ring)) return;
  if (busy) {
    button->setProperty("idleText", button->text());
    button->setProperty("idleIcon", button->icon());
    button->setText(QString());
    button->setIcon(QIcon());
    // The ring keeps to the middle of the button however it is sized.
    auto *centre = button->layout() ? nullptr : new QHBoxLayout(button);
    if (centre) centre->setContentsMargins(0, 0, 0, 0);
    // A button 28 high gets a ring of 16; the size stays between 12 and 20.
    ring = new BusyRing(std::max(12, std::min(20, button->height() - 12)), button, 2.5);
    ring->setObjectName(QStringLiteral("buttonBusyRing"));
    // The ring paints in its Highlight role, so the colour is set on its own palette and the
    // button's stays as it is.
    QPalette p = ring->palette();
    p.setColor(QPalette::Highlight, colour);
    ring->setPalette(p);
    // The layout outlives the ring and is used again the next time the button is busy.
    if (button->layout()) button->layout()->addWidget(ring);
    button->layout()->setAlignment(ring, Qt::AlignCenter);
    ring->show();
    button->setEnabled(false);
    return;
  }
  // Deleted at once, so that the next call no longer finds it.
  delete ring;
  button->setText(button->property("idleText").toString());
  button->setIcon(button->property("idleIcon").value<QIcon>());
  button->setEnabled(true);
}
