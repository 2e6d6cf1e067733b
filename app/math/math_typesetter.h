#pragma once
// One entry for every place that shows a formula (the block, its preview, the PDF export):
// parse, lay out and paint, with every failure turned into an error result.
#include "app/math/math_layout.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <memory>

class MathFont;
class QPainter;

struct MathTypesetResult {
  bool ok = false;
  QString error;  // why the formula could not be typeset (for logs; the views show their own text)
  MathLayout layout;
};

// Typesets `formula` at `pixelSize` in display style with the packaged math font.
MathTypesetResult typesetMath(const QString &formula, double pixelSize);
MathTypesetResult typesetMath(const QString &formula, double pixelSize, const MathFont &font,
                              MathStyleLevel style = MathStyleLevel::Display);

// Paints a laid-out formula with its left baseline point at `origin`.
void paintMath(QPainter &painter, const MathLayout &layout, const MathFont &font, QPointF origin, const QColor &color);
