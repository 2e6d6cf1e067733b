#pragma once
// Paints a block's share of a selection in the block's own coordinates, behind its content: the
// highlight of selected text (one filled rectangle per line part) and the highlight of a whole
// selected block.
#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QRectF>

class QPainter;

class SelectionAreaPainter {
 public:
  // A rectangle of no width (a selection that ends at the start of a line) is drawn this wide.
  static constexpr double emptyRectWidth = 8;

  SelectionAreaPainter(QList<QRectF> rects, QColor color) : _rects(std::move(rects)), _color(color) {}

  const QList<QRectF> &rects() const { return _rects; }
  QColor color() const { return _color; }
  // Whether a block with these measured rectangles shows a text highlight at all: not for none,
  // and not for a lone empty rectangle (a range that merely ends at offset 0 of the block).
  static bool showsHighlight(const QList<QRectF> &rects);
  bool shouldRepaint(const SelectionAreaPainter &old) const { return old._color != _color || old._rects != _rects; }
  void paint(QPainter &painter) const;

 private:
  QList<QRectF> _rects;
  QColor _color;
};

// Radius of the corners of a whole-block highlight.
constexpr double blockHighlightRadius = 4;
// Fills the block's rectangle, inset by `padding`, with rounded corners.
void paintBlockHighlight(QPainter &painter, const QRectF &blockRect, const QColor &color,
                         const QMarginsF &padding = QMarginsF());
