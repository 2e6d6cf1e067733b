#pragma once
// The picture of a diagram block ("code" with the language "mermaid") as every export shows it:
// the drawing stored with the block while it belongs to the block's source, else what the
// backend's renderer makes of the source.
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "engine/infra/json.h"

// Diagram source -> PNG bytes; none on any failure.
using DiagramPngRenderer = std::function<QCoro::Task<std::optional<QByteArray>>(QString source)>;

// The diagram source of a block's data: its text when the language is "mermaid" and the text is
// not blank, else empty.
QString diagramSourceOf(const Json &data);
// The stored drawing (SVG text) when it was made from the block's current source; none otherwise.
std::optional<QString> storedDiagramSvg(const Json &data);
// The diagram as PNG bytes: the stored drawing rasterised, else the renderer's answer (a failing
// or absent renderer gives none).
QCoro::Task<std::optional<QByteArray>> diagramPng(Json data, DiagramPngRenderer renderer);
