/*
 * Turns Base64 text into bytes and picture bytes into an image, refusing oversized input before
 * the costly work.
 */
#include "engine/editor/block_component/image/image_bytes.h"

#include <QBuffer>
#include <QImageReader>

#include "engine/editor/block_component/image/image_source_validator.h"

std::optional<QByteArray> decodeBase64ImageSource(const QString &source, qint64 maxBytes) {
  // Four characters carry three bytes, so 8 characters count as 6; this cheap estimate runs before
  // the pattern scans the whole text.
  if (qint64(source.size()) / 4 * 3 > maxBytes || !ImageSourceValidator::isBase64(source)) return std::nullopt;
  return QByteArray::fromBase64(source.toLatin1());
}

std::optional<QImage> decodeImageBytes(const QByteArray &bytes, int width) {
  QByteArray data = bytes;
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAllocationLimit(256);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (width > 0 && size.isValid() && size.width() > width) {
    // A 4000x3000 picture at width 800 is decoded as 800x600. The 64-bit product cannot overflow,
    // and qMax keeps a very flat picture at least one pixel high.
    reader.setScaledSize(QSize(width, qMax(1, int(qint64(size.height()) * width / size.width()))));
  }
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  return image;
}
