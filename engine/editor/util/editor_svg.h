#pragma once
// The editor's icon set: small line pictures looked up by name ("toolbar/bold", "link", ...) and
// drawn in one colour at any size. Names without a picture draw nothing.
#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;

class EditorSvg {
 public:
  static bool has(const QString &name);
  // Draws the picture scaled into `rect`.
  static void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color);
  // The picture on a transparent pixmap of `size` logical pixels.
  static QPixmap pixmap(const QString &name, const QSize &size, const QColor &color, qreal devicePixelRatio = 1.0);
};
