/*
 * Paints a menu entry's icon, choosing between a text glyph and a named picture at paint time. The
 * selected state and the optional ink are kept as fields, and their setters only request a
 * repaint.
 */
#include "engine/editor/selection_menu/selection_menu_icon_widget.h"

#include <QPainter>

#include "engine/editor/util/editor_svg.h"

SelectionMenuIconWidget::SelectionMenuIconWidget(QString name, QString iconData, bool isSelected, QWidget *parent)
    : QWidget(parent), _name(std::move(name)), _iconData(std::move(iconData)), _isSelected(isSelected) {
  setFixedSize(size, size);
  // Clicks and pointer moves pass through to the widget below, so the icon does not block the row
  // that holds it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SelectionMenuIconWidget::setSelected(bool selected) {
  if (_isSelected == selected) return;
  _isSelected = selected;
  update();
}

QColor SelectionMenuIconWidget::colorFor(bool isSelected) {
  return isSelected ? QColor(0xFF00BCF0u) : QColor(0xFF333333u);
}

void SelectionMenuIconWidget::setInk(const QColor &ink) {
  _ink = ink;
  update();
}

void SelectionMenuIconWidget::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // An ink that was never set is an invalid colour, which leaves the choice to the selected state.
  const QColor color = _ink.isValid() ? _ink : colorFor(_isSelected);
  // The glyph wins over the picture; the name is used for drawing only when there is no glyph.
  if (!_iconData.isEmpty()) {
    QFont font = painter.font();
    font.setPixelSize(size);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect(), Qt::AlignCenter, _iconData);
    return;
  }
  EditorSvg::paint(painter, QRectF(rect()), QStringLiteral("selection_menu/") + _name, color);
}
