#pragma once
// The look of one editor: built once by the note editor page, handed to the editor view, held by
// the editor state and never changed afterwards. Every field is set by its builder; blocks,
// rich text, carets and highlights read it.
#include <QColor>
#include <QMarginsF>
#include <functional>
#include <optional>

#include "engine/editor/editor_component/style/text_span.h"
#include "engine/editor/editor_component/style/text_style_configuration.h"

class Node;
class QWidget;
class TextInsert;

// The editor-wide hook through which every text run is shown: given the editor view, the block's
// node, the offset of the insert's first character in the block's text (UTF-16 code units), the
// insert, the span the renderer built from the insert's attributes (`before`) and that span after
// the block's own decorator (`after`), it returns the span to show.
using TextSpanDecorator = std::function<TextSpan(QWidget *editor, const Node &node, int index,
                                                 const TextInsert &text, const TextSpan &before,
                                                 const TextSpan &after)>;

class EditorStyle {
 public:
  // Space around the document column.
  QMarginsF padding;
  // Largest width of the document column; none: as wide as the editor.
  std::optional<double> maxWidth;
  QColor cursorColor;
  double cursorWidth = 2;
  QColor dragHandleColor;
  // Text selection rectangles, and the whole-block highlight of image blocks.
  QColor selectionColor;
  TextStyleConfiguration textStyleConfiguration;
  TextSpanDecorator textSpanDecorator;
  // Applied to all rich text and to the engine's icons.
  double textScaleFactor = 1;
};
