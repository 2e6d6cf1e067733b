#include "app/convert/svg_rasterizer.h"

#include <QBuffer>
#include <QPainter>
#include <QSvgRenderer>
#include <QThreadPool>
#include <cmath>
#include <future>
#include <memory>

namespace detail_svg_rasterizer {

std::optional<QImage> draw(const QByteArray &svgBytes, double scale) {
  try {
    QSvgRenderer renderer(svgBytes);
    if (!renderer.isValid()) return std::nullopt;
    // The intrinsic size: the width and height (whole units here), kept fractional where the
    // view box says the same size more precisely.
    QSizeF size = QSizeF(renderer.defaultSize());
    const QSizeF box = renderer.viewBoxF().size();
    if (std::abs(box.width() - size.width()) < 1 && std::abs(box.height() - size.height()) < 1) size = box;
    if (!(size.width() > 0) || !(size.height() > 0)) return std::nullopt;
    double width = std::ceil(scale * size.width());
    double height = std::ceil(scale * size.height());
    // Outside input: a drawing that claims an enormous size is drawn smaller, not allocated.
    const double shrink = std::min(1.0, kSvgRasterMaxSide / std::max(width, height));
    width = std::max(1.0, std::floor(width * shrink));
    height = std::max(1.0, std::floor(height * shrink));
    QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return std::nullopt;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, width, height));
    painter.end();
    return image;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace detail_svg_rasterizer

std::optional<QImage> rasterizeSvgImage(const QByteArray &svgBytes, double scale, std::chrono::milliseconds limit) {
  // Drawn on a worker of the shared pool, so a drawing that takes too long is given up on: the
  // worker finishes on its own and drops the picture (the application waits for it on exit).
  auto promise = std::make_shared<std::promise<std::optional<QImage>>>();
  std::future<std::optional<QImage>> result = promise->get_future();
  QThreadPool::globalInstance()->start([promise, svgBytes, scale] {
    try {
      promise->set_value(detail_svg_rasterizer::draw(svgBytes, scale));
    } catch (...) {
      promise->set_value(std::nullopt);
    }
  });
  if (result.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return result.get();
}

std::optional<QByteArray> rasterizeSvg(const QByteArray &svgBytes) {
  const std::optional<QImage> image = rasterizeSvgImage(svgBytes);
  if (!image) return std::nullopt;
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !image->save(&buffer, "PNG") || png.isEmpty()) return std::nullopt;
  return png;
}
