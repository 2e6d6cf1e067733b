#pragma once
// Lays a parsed formula out on a math font's MATH table: boxes with a width, an ascent and a
// descent, flattened into glyphs and rules placed relative to the formula's left baseline point.
#include "app/math/math_ast.h"

#include <QRectF>

#include <vector>

class MathFont;

struct MathLayoutGlyph {
  quint32 glyph = 0;
  float pixelSize = 0;
  float x = 0;
  float y = 0;  // baseline, downwards from the formula's baseline
};

struct MathLayout {
  double width = 0;
  double ascent = 0;
  double descent = 0;
  std::vector<MathLayoutGlyph> glyphs;
  std::vector<QRectF> rules;  // filled rectangles, y downwards from the baseline
};

// Throws `MathSyntaxError` when a character is not in the font or the work runs over its budget.
MathLayout layoutMath(const MathList &list, const MathFont &font, double pixelSize,
                      MathStyleLevel style = MathStyleLevel::Display);
