/*
 * Collects the mermaid source of a block and has a renderer supplied by the caller turn it into
 * PNG bytes, giving none when that fails.
 */
#include "app/convert/diagram_picture.h"

#include <QBuffer>
#include <QImageReader>

QString diagramSourceOf(const Json &data) {
  if (!data.is_object() || jsonString(data, "language") != QLatin1String("mermaid")) return {};
  QString source;
  const auto delta = data.find("delta");
  if (delta != data.end() && delta->is_array())
    for (const Json &op : *delta)
      if (op.is_object() && op.contains("insert") && op["insert"].is_string())
        source += fromStd(op["insert"].get_ref<const std::string &>());
  // Trimming only decides whether there is anything to draw; the source itself is returned with
  // its white space.
  return source.trimmed().isEmpty() ? QString() : source;
}

// Both parameters are taken by value so that the coroutine owns them while it is suspended, even
// if the caller's own are gone by then.
QCoro::Task<std::optional<QByteArray>> diagramPicture(QString source, DiagramPngRenderer renderer) {
  if (source.trimmed().isEmpty() || !renderer) co_return std::nullopt;
  std::optional<QByteArray> png;
  try {
    png = co_await renderer(source);
  } catch (...) {
    co_return std::nullopt;
  }
  if (!png || png->isEmpty()) co_return std::nullopt;
  // The editor shows nothing for bytes that do not read as a picture; neither does an export.
  QBuffer buffer(&*png);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // Only the format and the size are asked for; the picture is not read in full.
  if (!reader.canRead() || !reader.size().isValid() || reader.size().isEmpty()) co_return std::nullopt;
  co_return png;
}
