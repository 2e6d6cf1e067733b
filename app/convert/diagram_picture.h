#pragma once
// The picture of a diagram block ("code" with the language "mermaid") in an export: the picture
// the note editor shows, which the backend's renderer draws from the block's source. The drawing
// stored with the block does not stand in: its labels are HTML inside the SVG and its arrows are
// markers and style-sheet rules, which the toolkit's SVG renderer leaves out, so drawn here it
// would be boxes without words or arrows.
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
// The renderer's picture of `source`; none when there is no renderer, it fails, or what it gives
// is no picture.
QCoro::Task<std::optional<QByteArray>> diagramPicture(QString source, DiagramPngRenderer renderer);
