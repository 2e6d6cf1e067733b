#pragma once
// Reading what a delegate paints, off a grabbed picture: colours laid over a ground, where a
// Material glyph is drawn (and in which face), the first ink after a point, the box of a tint,
// and the radius a rounded box's corner is cut by.
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "app/theme/material_icons.h"

namespace painted_pixels {

inline bool near(QRgb a, QRgb b, int tolerance) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

inline QRgb over(QRgb top, QRgb below) {
  const int a = qAlpha(top);
  auto mix = [a](int t, int b) { return (t * a + b * (255 - a) + 127) / 255; };
  return qRgb(mix(qRed(top), qRed(below)), mix(qGreen(top), qGreen(below)), mix(qBlue(top), qBlue(below)));
}

inline QRgb tinted(const QColor &colour, double alpha, QRgb ground) {
  QColor c = colour;
  c.setAlphaF(alpha);
  return over(c.rgba(), ground);
}

// Where `image` shows the icon `name` at `size` in `colour` inside `area`: the icon's box, empty
// when it is not drawn there. The glyph is laid over `ground` (by default what lies at its box's
// corner, where no glyph has ink) and must match pixel for pixel (a filled and an outlined glyph
// differ inside).
inline QRect glyphIn(const QImage &image, const QRect &area, const QString &name, const QColor &colour, int size,
                     std::optional<QRgb> ground = std::nullopt) {
  const QImage glyph = materialIconPixmap(name, colour, size).toImage().convertToFormat(QImage::Format_ARGB32);
  int inked = 0;
  for (int y = 0; y < glyph.height(); ++y)
    for (int x = 0; x < glyph.width(); ++x) inked += qAlpha(glyph.pixel(x, y)) > 128;
  if (inked == 0) return {};
  const QRect room = area.intersected(image.rect());
  for (int top = room.top(); top + glyph.height() - 1 <= room.bottom(); ++top)
    for (int left = room.left(); left + glyph.width() - 1 <= room.right(); ++left) {
      const QRgb below = ground.value_or(image.pixel(left, top));
      // A pixel or two where the glyph's edge meets another antialiased edge may differ; a filled
      // and an outlined glyph differ in many more.
      int differing = 0;
      const int allowed = glyph.width() * glyph.height() / 50;
      for (int y = 0; y < glyph.height() && differing <= allowed; ++y)
        for (int x = 0; x < glyph.width() && differing <= allowed; ++x)
          differing += !near(image.pixel(left + x, top + y), over(glyph.pixel(x, y), below), 10);
      if (differing <= allowed) return QRect(left, top, glyph.width(), glyph.height());
    }
  return {};
}

// The first column from `fromX` rightwards between `top` and `bottom` that has a pixel far from
// `ground`; -1 when there is none.
inline int firstInkFrom(const QImage &image, int fromX, int top, int bottom, QRgb ground) {
  for (int x = std::max(0, fromX); x < image.width(); ++x)
    for (int y = std::max(0, top); y <= std::min(bottom, image.height() - 1); ++y)
      if (!near(image.pixel(x, y), ground, 40)) return x;
  return -1;
}

// The bounding box of the pixels near `colour` inside `area`.
inline QRect boxOf(const QImage &image, const QRect &area, QRgb colour, int tolerance = 3) {
  QRect box;
  const QRect room = area.intersected(image.rect());
  for (int y = room.top(); y <= room.bottom(); ++y)
    for (int x = room.left(); x <= room.right(); ++x)
      if (near(image.pixel(x, y), colour, tolerance)) box |= QRect(x, y, 1, 1);
  return box;
}

// The box of a tinted shape inside `area` (a badge, a pill): the pixels near `colour` joined to
// the longest straight run of them, so that stray antialiased pixels of a glyph or a label that
// happen to match the tint stay out. Empty when there is no run of at least 4.
inline QRect tintedBox(const QImage &image, const QRect &area, QRgb colour, int tolerance = 3) {
  const QRect room = area.intersected(image.rect());
  QPoint seed;
  int longest = 0;
  for (int y = room.top(); y <= room.bottom(); ++y)
    for (int x = room.left(), run = 0; x <= room.right(); ++x) {
      run = near(image.pixel(x, y), colour, tolerance) ? run + 1 : 0;
      if (run > longest) {
        longest = run;
        seed = QPoint(x, y);
      }
    }
  if (longest < 4) return {};
  QRect box;
  QVector<bool> seen(room.width() * room.height(), false);
  QVector<QPoint> todo{seed};
  while (!todo.isEmpty()) {
    const QPoint p = todo.takeLast();
    if (!room.contains(p)) continue;
    const int at = (p.y() - room.top()) * room.width() + (p.x() - room.left());
    if (seen[at] || !near(image.pixel(p), colour, tolerance)) continue;
    seen[at] = true;
    box |= QRect(p, QSize(1, 1));
    todo << p + QPoint(1, 0) << p - QPoint(1, 0) << p + QPoint(0, 1) << p - QPoint(0, 1);
  }
  return box;
}

// The radius by which the top-left corner of `box` (a fill of `fill` on `ground`) is rounded,
// read from how much of the fill the corner misses: a quarter circle of radius r leaves out
// r² (1 − π/4) of its square. Rounded to whole pixels; -1 when the two colours cannot be told
// apart.
inline int cornerRadius(const QImage &image, const QRect &box, QRgb fill, QRgb ground) {
  auto channel = [](QRgb c, int i) { return i == 0 ? qRed(c) : i == 1 ? qGreen(c) : qBlue(c); };
  int strongest = 0;
  for (int i = 1; i < 3; ++i)
    if (std::abs(channel(fill, i) - channel(ground, i)) > std::abs(channel(fill, strongest) - channel(ground, strongest)))
      strongest = i;
  const int span = channel(fill, strongest) - channel(ground, strongest);
  if (std::abs(span) < 8) return -1;
  const int reach = std::min(box.width(), box.height()) / 2;
  double missing = 0;
  for (int y = box.top(); y < box.top() + reach; ++y)
    for (int x = box.left(); x < box.left() + reach; ++x) {
      const double covered = double(channel(image.pixel(x, y), strongest) - channel(ground, strongest)) / span;
      missing += 1.0 - std::clamp(covered, 0.0, 1.0);
    }
  return int(std::lround(std::sqrt(missing / (1.0 - M_PI / 4.0))));
}

}  // namespace painted_pixels
