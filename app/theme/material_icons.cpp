#include "app/theme/material_icons.h"

#include <QFontDatabase>
#include <QPainter>
#include <QTextLayout>

QFont materialIconFont(int pixelSize) {
  QFont font(QString::fromLatin1(materialIconFamily));
  font.setPixelSize(pixelSize);
  font.setStyleStrategy(QFont::NoFontMerging);
  return font;
}

bool hasMaterialIcon(const QString &name) {
  if (!QFontDatabase::families().contains(QString::fromLatin1(materialIconFamily))) return false;
  QTextLayout layout(name, materialIconFont(24));
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  int glyphs = 0;
  for (const QGlyphRun &run : layout.glyphRuns()) glyphs += static_cast<int>(run.glyphIndexes().size());
  // The ligature turns the whole name into one glyph; an unknown name stays a row of letters.
  return glyphs == 1;
}

QPixmap materialIconPixmap(const QString &name, const QColor &color, int pixelSize, qreal devicePixelRatio) {
  QPixmap pixmap(QSize(pixelSize, pixelSize) * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(materialIconFont(pixelSize));
  painter.setPen(color);
  painter.drawText(QRect(0, 0, pixelSize, pixelSize), Qt::AlignCenter, name);
  return pixmap;
}

QIcon materialIcon(const QString &name, const QColor &color, int pixelSize) {
  QIcon icon;
  icon.addPixmap(materialIconPixmap(name, color, pixelSize, 1.0));
  icon.addPixmap(materialIconPixmap(name, color, pixelSize, 2.0));
  return icon;
}
