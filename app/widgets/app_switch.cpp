#include "app/widgets/app_switch.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/theme/theme_style.h"

namespace detail_app_switch {

constexpr int trackWidth = 52;
constexpr int trackHeight = 32;
// Room around the track for the focus ring and the hover halo of the thumb (40 across).
constexpr int margin = 4;

QColor withAlpha(QRgb rgb, double alpha) {
  QColor c = QColor::fromRgba(rgb);
  c.setAlphaF(float(alpha));
  return c;
}

}  // namespace detail_app_switch

AppSwitch::AppSwitch(QWidget *parent) : QAbstractButton(parent) {
  setCheckable(true);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Hovering changes the thumb's colour and shows its halo.
  setAttribute(Qt::WA_Hover);
}

QSize AppSwitch::sizeHint() const {
  using namespace detail_app_switch;
  return {trackWidth + 2 * margin, trackHeight + 2 * margin};
}

bool AppSwitch::hitButton(const QPoint &pos) const {
  return rect().contains(pos);
}

void AppSwitch::focusInEvent(QFocusEvent *event) {
  const Qt::FocusReason reason = event->reason();
  _keyboardFocus =
      reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
  QAbstractButton::focusInEvent(event);
}

void AppSwitch::focusOutEvent(QFocusEvent *event) {
  _keyboardFocus = false;
  QAbstractButton::focusOutEvent(event);
}

void AppSwitch::paintEvent(QPaintEvent *) {
  using namespace detail_app_switch;
  const ColorScheme &s = schemeOfPalette(palette());
  const bool on = isChecked();
  const bool enabled = isEnabled();
  const bool keyboardFocus = hasKeyboardFocus();
  // Hovered, pressed or reached with the keyboard (a focus that came with a click or a dialog's
  // opening shows nothing).
  const bool active = enabled && (underMouse() || isDown() || keyboardFocus);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track(margin, margin, trackWidth, trackHeight);
  const double radius = trackHeight / 2.0;

  if (keyboardFocus) {
    p.setPen(QPen(QColor::fromRgba(s.secondary), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(track.adjusted(-3, -3, 3, 3), radius + 3, radius + 3);
  }

  // The track: the primary colour when on; when off the highest container ringed by the outline.
  QColor fill, border = Qt::transparent;
  if (on) {
    fill = enabled ? QColor::fromRgba(s.primary) : withAlpha(s.onSurface, 0.12);
  } else {
    fill = enabled ? QColor::fromRgba(s.surfaceContainerHighest) : withAlpha(s.surfaceContainerHighest, 0.12);
    border = enabled ? QColor::fromRgba(s.outline) : withAlpha(s.onSurface, 0.12);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(track, radius, radius);
  if (border.alpha() > 0) {
    p.setPen(QPen(border, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(track.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
  }

  // The thumb: 24 across when on, 16 when off, 28 while pressed; a halo of 40 while hovered,
  // pressed or focused.
  const QPointF centre(on ? track.right() - radius : track.left() + radius, track.center().y());
  if (active) {
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(on ? s.primary : s.onSurface, isDown() ? 0.12 : 0.08));
    p.drawEllipse(centre, 20, 20);
  }
  const double diameter = isDown() && enabled ? 28 : on ? 24 : 16;
  const QColor thumb = !enabled ? (on ? QColor::fromRgba(s.surface) : withAlpha(s.onSurface, 0.38))
                       : on     ? QColor::fromRgba(active ? s.primaryContainer : s.onPrimary)
                                : QColor::fromRgba(active ? s.onSurfaceVariant : s.outline);
  p.setPen(Qt::NoPen);
  p.setBrush(thumb);
  p.drawEllipse(centre, diameter / 2, diameter / 2);
}
