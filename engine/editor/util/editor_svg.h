#pragma once
// The editor's icon set: small line pictures shipped inside the engine as Qt resources
// (":/tessel_editor/assets/images/" + name + ".svg", for example "toolbar/bold" or "clear"),
// looked up by name and drawn in one colour at any size: the colour replaces every drawn pixel's
// colour and keeps its coverage. Nothing is read from the working directory; names without a
// picture draw nothing.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;

class EditorSvg {
 public:
  // The resource path of a picture.
  static QString path(const QString &name);
  static bool has(const QString &name);
  // Draws the picture scaled into `rect`, tinted with `color` when it is valid.
  static void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color);
  // The picture on a transparent pixmap of `size` logical pixels.
  static QPixmap pixmap(const QString &name, const QSize &size, const QColor &color, qreal devicePixelRatio = 1.0);
  // The picture as a button icon of `size` logical pixels, sharp on normal and double-density
  // screens; an empty icon for an unknown name.
  static QIcon icon(const QString &name, int size, const QColor &color);
};
