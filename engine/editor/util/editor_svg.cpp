#include "engine/editor/util/editor_svg.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <memory>

namespace detail_editor_svg {

// One parsed picture per name for the life of the process; null for a name without a picture.
QSvgRenderer *renderer(const QString &name) {
  static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
  auto it = cache.constFind(name);
  if (it == cache.constEnd()) {
    std::shared_ptr<QSvgRenderer> parsed;
    const QString file = EditorSvg::path(name);
    if (!name.isEmpty() && QFile::exists(file)) {
      parsed = std::make_shared<QSvgRenderer>(file);
      if (!parsed->isValid()) parsed.reset();
    }
    it = cache.insert(name, parsed);
  }
  return it.value().get();
}

// How many device pixels one logical pixel of `painter` covers, so the tinted picture is drawn
// sharp whatever the screen and the painter's scale.
qreal deviceScale(const QPainter &painter) {
  const QTransform t = painter.deviceTransform();
  const qreal scale = std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
  return scale > 0 ? scale : 1.0;
}

}  // namespace detail_editor_svg

QString EditorSvg::path(const QString &name) {
  return QStringLiteral(":/tessel_editor/assets/images/") + name + QStringLiteral(".svg");
}

bool EditorSvg::has(const QString &name) { return detail_editor_svg::renderer(name) != nullptr; }

void EditorSvg::paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color) {
  QSvgRenderer *svg = detail_editor_svg::renderer(name);
  if (!svg || rect.isEmpty()) return;
  const qreal scale = detail_editor_svg::deviceScale(painter);
  const QSize pixels = (rect.size() * scale).toSize().expandedTo(QSize(1, 1));
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter tint(&image);
    tint.setRenderHint(QPainter::Antialiasing);
    svg->render(&tint, QRectF(QPointF(0, 0), QSizeF(pixels)));
    // Without a colour the picture keeps its own colours (the to-do checkbox).
    if (color.isValid()) {
      tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
      tint.fillRect(image.rect(), color);
    }
  }
  painter.drawImage(rect, image);
}

QPixmap EditorSvg::pixmap(const QString &name, const QSize &size, const QColor &color, qreal devicePixelRatio) {
  QPixmap pixmap(size * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  paint(painter, QRectF(QPointF(0, 0), QSizeF(size)), name, color);
  return pixmap;
}

QIcon EditorSvg::icon(const QString &name, int size, const QColor &color) {
  if (!has(name) || size <= 0) return {};
  QIcon icon;
  for (const qreal ratio : {1.0, 2.0}) icon.addPixmap(pixmap(name, QSize(size, size), color, ratio));
  return icon;
}
