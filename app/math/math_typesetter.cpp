/*
 * Takes a formula from source to painted glyphs: parse, lay out, then draw. The first overload
 * finds the packaged font and hands over to the second, which turns exceptions into an error text.
 * Painting is a separate call on the finished layout and needs the font that layout was made with,
 * because glyph indexes have meaning only within their own font.
 */
#include "app/math/math_typesetter.h"

#include "app/math/math_font.h"
#include "app/math/math_parser.h"

#include <QGlyphRun>
#include <QPainter>
#include <QVector>

#include <exception>
#include <map>

MathTypesetResult typesetMath(const QString &formula, double pixelSize) {
  const std::shared_ptr<const MathFont> font = MathFont::packaged();
  if (!font) {
    MathTypesetResult result;
    result.error = QStringLiteral("no math font installed");
    return result;
  }
  return typesetMath(formula, pixelSize, *font);
}

MathTypesetResult typesetMath(const QString &formula, double pixelSize, const MathFont &font, MathStyleLevel style) {
  MathTypesetResult result;
  try {
    const MathList list = parseMath(formula);
    result.layout = layoutMath(list, font, pixelSize, style);
    // Set last, so an exception from parsing or layout leaves `ok` false.
    result.ok = true;
  } catch (const std::exception &e) {
    result.error = QString::fromStdString(e.what());
  } catch (...) {
    result.error = QStringLiteral("formula could not be typeset");
  }
  return result;
}

void paintMath(QPainter &painter, const MathLayout &layout, const MathFont &font, QPointF origin, const QColor &color) {
  // One glyph run per pixel size: scripts and the main line differ only in size.
  std::map<float, std::pair<QVector<quint32>, QVector<QPointF>>> runs;
  for (const MathLayoutGlyph &g : layout.glyphs) {
    auto &run = runs[g.pixelSize];
    run.first.push_back(g.glyph);
    run.second.push_back(QPointF(g.x, g.y));
  }
  painter.save();
  painter.setPen(color);
  for (auto &[size, run] : runs) {
    QGlyphRun glyphRun;
    glyphRun.setRawFont(font.rawFont(size));
    glyphRun.setGlyphIndexes(run.first);
    glyphRun.setPositions(run.second);
    painter.drawGlyphRun(origin, glyphRun);
  }
  // Rules are shifted by the same origin as the glyph runs, which keeps bars and glyphs aligned.
  for (const QRectF &rule : layout.rules) painter.fillRect(rule.translated(origin), color);
  painter.restore();
}
