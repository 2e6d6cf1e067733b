/*
 * Draws a clickable row of icon and label itself and leaves the clicking to QAbstractButton. The
 * size hints and paintEvent add up the same insets, icon size and gap, so a change to one must be
 * made in the others. The enter, leave and focus handlers keep two flags and request a repaint,
 * and paintEvent combines these with the pressed state into one wash behind the content.
 */
#include "app/widgets/choice_row.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

#include "app/theme/material_icons.h"

namespace {
// Room left and right of the row's content, so the wash does not end at the icon.
constexpr int sideInset = 12;
}  // namespace

ChoiceRow::ChoiceRow(const QString &icon, const QString &label, QWidget *parent, int padding)
    : QAbstractButton(parent), _icon(icon), _padding(padding) {
  setText(label);
  setAccessibleName(label);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ChoiceRow::sizeHint() const {
  // The taller of icon and text line sets the height, so a large font is not cut off.
  const int line = std::max(iconSize, fontMetrics().height());
  return QSize(2 * sideInset + iconSize + gap + fontMetrics().horizontalAdvance(text()), line + 2 * _padding);
}

// The row may shrink until only an ellipsis fits beside the icon; paintEvent shortens the label to
// match.
QSize ChoiceRow::minimumSizeHint() const {
  const QSize hint = sizeHint();
  return QSize(2 * sideInset + iconSize + gap + fontMetrics().horizontalAdvance(QStringLiteral("…")), hint.height());
}

void ChoiceRow::changeEvent(QEvent *event) {
  QAbstractButton::changeEvent(event);
  // The hints are measured from the font, so the layout has to ask for them again.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) updateGeometry();
}

void ChoiceRow::enterEvent(QEnterEvent *event) {
  QAbstractButton::enterEvent(event);
  _hovered = true;
  update();
}

void ChoiceRow::leaveEvent(QEvent *event) {
  QAbstractButton::leaveEvent(event);
  _hovered = false;
  update();
}

void ChoiceRow::focusInEvent(QFocusEvent *event) {
  QAbstractButton::focusInEvent(event);
  // Focus from a click or set by code leaves no wash behind.
  _keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  update();
}

void ChoiceRow::focusOutEvent(QFocusEvent *event) {
  QAbstractButton::focusOutEvent(event);
  _keyboardFocus = false;
  update();
}

void ChoiceRow::keyPressEvent(QKeyEvent *event) {
  // Enter takes the row the keyboard is on, as Space does.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    click();
    // Without the base call the key event stays accepted and does not travel on to the parent.
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void ChoiceRow::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The active group is named outright, so the ink stays the same when the window loses focus.
  QColor ink = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
  if (isDown() || _hovered || _keyboardFocus) {
    QColor wash = palette().color(QPalette::WindowText);
    // Pressed wins over hovered or focused; the washes do not add up.
    wash.setAlphaF(isDown() ? 0.12 : 0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(wash);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
  const int top = (height() - iconSize) / 2;
  p.drawPixmap(sideInset, top, materialIconPixmap(_icon, ink, iconSize, devicePixelRatioF()));
  const int x = sideInset + iconSize + gap;
  // In a row narrower than its insets and icon the width would turn negative, so it stops at 0.
  const QRect textBox(x, 0, std::max(0, width() - x - sideInset), height());
  p.setPen(ink);
  p.setFont(font());
  // Cut only what does not fit: the eliding measure can run a pixel past the advance the size
  // hint was made from.
  const bool fits = fontMetrics().horizontalAdvance(text()) <= textBox.width();
  p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
             fits ? text() : fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
}
