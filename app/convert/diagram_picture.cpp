#include "app/convert/diagram_picture.h"

#include "app/convert/svg_rasterizer.h"

QString diagramSourceOf(const Json &data) {
  if (!data.is_object() || jsonString(data, "language") != QLatin1String("mermaid")) return {};
  QString source;
  const auto delta = data.find("delta");
  if (delta != data.end() && delta->is_array())
    for (const Json &op : *delta)
      if (op.is_object() && op.contains("insert") && op["insert"].is_string())
        source += fromStd(op["insert"].get_ref<const std::string &>());
  return source.trimmed().isEmpty() ? QString() : source;
}

std::optional<QString> storedDiagramSvg(const Json &data) {
  const QString source = diagramSourceOf(data);
  if (source.isEmpty()) return std::nullopt;
  const QString svg = jsonString(data, "mermaid_svg");
  if (svg.isEmpty() || jsonString(data, "mermaid_svg_code") != source) return std::nullopt;
  return svg;
}

QCoro::Task<std::optional<QByteArray>> diagramPng(Json data, DiagramPngRenderer renderer) {
  const QString source = diagramSourceOf(data);
  if (source.isEmpty()) co_return std::nullopt;
  if (const std::optional<QString> svg = storedDiagramSvg(data))
    if (std::optional<QByteArray> png = rasterizeSvg(svg->toUtf8())) co_return png;
  if (!renderer) co_return std::nullopt;
  try {
    co_return co_await renderer(source);
  } catch (...) {
    co_return std::nullopt;
  }
}
