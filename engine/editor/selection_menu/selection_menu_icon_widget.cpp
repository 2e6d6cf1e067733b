#include "engine/editor/selection_menu/selection_menu_icon_widget.h"

#include <QPainter>
#include <QPainterPath>

SelectionMenuIconWidget::SelectionMenuIconWidget(QString name, QString iconData, bool isSelected, QWidget *parent)
    : QWidget(parent), _name(std::move(name)), _iconData(std::move(iconData)), _isSelected(isSelected) {
  setFixedSize(size, size);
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

void SelectionMenuIconWidget::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor color = colorFor(_isSelected);
  if (!_iconData.isEmpty()) {
    QFont font = painter.font();
    font.setPixelSize(size);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect(), Qt::AlignCenter, _iconData);
    return;
  }
  paintSelectionMenuPicture(painter, _name, QRectF(rect()), color);
}

namespace {

void drawLabel(QPainter &painter, const QRectF &rect, const QString &text, const QColor &color, int pixelSize) {
  QFont font = painter.font();
  font.setPixelSize(pixelSize);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(rect, Qt::AlignCenter, text);
}

}  // namespace

void paintSelectionMenuPicture(QPainter &painter, const QString &name, const QRectF &rect, const QColor &color) {
  painter.save();
  QPen pen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  const QRectF r = rect.adjusted(2, 2, -2, -2);
  const double x0 = r.left(), y0 = r.top(), w = r.width(), h = r.height();
  auto line = [&](double ax, double ay, double bx, double by) {
    painter.drawLine(QPointF(x0 + ax * w, y0 + ay * h), QPointF(x0 + bx * w, y0 + by * h));
  };
  if (name == QLatin1String("text")) {
    drawLabel(painter, rect, QStringLiteral("T"), color, 15);
  } else if (name.size() == 2 && name.startsWith(QLatin1Char('h'))) {
    drawLabel(painter, rect, QStringLiteral("H") + name.mid(1), color, 11);
  } else if (name == QLatin1String("image")) {
    painter.drawRoundedRect(r, 2, 2);
    painter.drawEllipse(QPointF(x0 + 0.7 * w, y0 + 0.3 * h), 1.5, 1.5);
    QPainterPath hills;
    hills.moveTo(x0, y0 + 0.85 * h);
    hills.lineTo(x0 + 0.35 * w, y0 + 0.45 * h);
    hills.lineTo(x0 + 0.6 * w, y0 + 0.7 * h);
    hills.lineTo(x0 + 0.75 * w, y0 + 0.55 * h);
    hills.lineTo(x0 + w, y0 + 0.85 * h);
    painter.drawPath(hills);
  } else if (name == QLatin1String("bulleted_list") || name == QLatin1String("number") ||
             name == QLatin1String("checkbox")) {
    for (int i = 0; i < 3; ++i) {
      const double y = 0.15 + i * 0.35;
      if (name == QLatin1String("bulleted_list")) {
        painter.save();
        painter.setBrush(color);
        painter.drawEllipse(QPointF(x0 + 0.08 * w, y0 + y * h), 1.2, 1.2);
        painter.restore();
        line(0.35, y, 1.0, y);
      } else if (name == QLatin1String("number")) {
        QFont font = painter.font();
        font.setPixelSize(6);
        painter.setFont(font);
        painter.drawText(QRectF(x0 - 1, y0 + y * h - 4, 6, 8), Qt::AlignCenter, QString::number(i + 1));
        line(0.35, y, 1.0, y);
      }
    }
    if (name == QLatin1String("checkbox")) {
      painter.drawRoundedRect(r, 2, 2);
      line(0.22, 0.52, 0.42, 0.72);
      line(0.42, 0.72, 0.78, 0.3);
    }
  } else if (name == QLatin1String("quote")) {
    painter.setPen(QPen(color, 2.5, Qt::SolidLine, Qt::FlatCap));
    line(0.08, 0.1, 0.08, 0.9);
    painter.setPen(pen);
    line(0.35, 0.25, 1.0, 0.25);
    line(0.35, 0.5, 1.0, 0.5);
    line(0.35, 0.75, 0.8, 0.75);
  }
  painter.restore();
}
