/*
 * Turns a picture name into an icon by stroking simple shapes instead of loading image data.
 * editorIcon() checks the name and size, prepares one pixmap per pixel ratio and has drawPicture()
 * stroke the shape in grid coordinates. The painter carries colour, stroke width and scale, so the
 * shapes stay free of them.
 */
#include "engine/editor/popup/editor_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Draws on a 24 x 24 grid.
void drawPicture(QPainter &p, const QString &name) {
  if (name == QLatin1String("link")) {
    p.drawRoundedRect(QRectF(3, 8.5, 10, 7), 3.5, 3.5);
    p.drawRoundedRect(QRectF(11, 8.5, 10, 7), 3.5, 3.5);
  } else if (name == QLatin1String("copy")) {
    p.drawRoundedRect(QRectF(8, 8, 12, 13), 2, 2);
    QPainterPath back;
    back.moveTo(5, 16);
    back.lineTo(4, 16);
    back.lineTo(4, 3);
    back.lineTo(16, 3);
    back.lineTo(16, 5);
    p.drawPath(back);
  } else if (name == QLatin1String("delete")) {
    p.drawLine(QPointF(4, 6), QPointF(20, 6));
    p.drawLine(QPointF(9, 6), QPointF(10, 3));
    p.drawLine(QPointF(10, 3), QPointF(14, 3));
    p.drawLine(QPointF(14, 3), QPointF(15, 6));
    QPainterPath bin;
    bin.moveTo(6, 6);
    bin.lineTo(7, 21);
    bin.lineTo(17, 21);
    bin.lineTo(18, 6);
    p.drawPath(bin);
    p.drawLine(QPointF(10, 10), QPointF(10, 17));
    p.drawLine(QPointF(14, 10), QPointF(14, 17));
  } else if (name == QLatin1String("clear")) {
    p.drawEllipse(QRectF(3, 3, 18, 18));
    p.drawLine(QPointF(9, 9), QPointF(15, 15));
    p.drawLine(QPointF(15, 9), QPointF(9, 15));
  } else if (name == QLatin1String("checkmark")) {
    QPainterPath tick;
    tick.moveTo(5, 12.5);
    tick.lineTo(10, 17.5);
    tick.lineTo(19, 7);
    p.drawPath(tick);
  }
}

}  // namespace

QIcon editorIcon(const QString &name, int size, const QColor &color) {
  // Each name here needs a branch in drawPicture(): one listed without it would give a fully
  // transparent icon instead of an empty one.
  static const QStringList known = {QStringLiteral("link"), QStringLiteral("copy"), QStringLiteral("delete"),
                                    QStringLiteral("clear"), QStringLiteral("checkmark")};
  if (!known.contains(name) || size <= 0) return {};
  QIcon icon;
  for (const qreal ratio : {1.0, 2.0}) {
    // A size of 18 gives pixmaps 18 and 36 pixels wide. With its ratio set, the second is also
    // painted in 18 logical units, so the scale 18 / 24 = 0.75 serves both.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 24.0, size / 24.0);
    painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    drawPicture(painter, name);
    // Painting has to end before the pixmap is copied into the icon.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}
