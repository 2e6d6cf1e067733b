#pragma once
// Contrast as a person reads it off the rendered pixels of a widget: the relative luminance and
// contrast ratio of two colours, and the contrast of what is drawn in an area against what lies
// behind it.
#include <QHash>
#include <QImage>
#include <QRect>
#include <algorithm>
#include <cmath>

namespace pixel_contrast {

inline double channel(int value) {
  const double c = value / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

inline double luminance(QRgb c) {
  return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

inline double contrast(QRgb a, QRgb b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The most frequent colour in `area`: what lies behind a text or a mark drawn there.
inline QRgb background(const QImage &image, const QRect &area) {
  const QRect r = area.intersected(image.rect());
  QHash<QRgb, int> counts;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000];
  QRgb most = 0;
  int highest = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > highest) {
      highest = it.value();
      most = it.key();
    }
  return most;
}

// The contrast of the text in `area`: its background is the most frequent colour there, its ink
// the pixel that differs most from that background (the core of a glyph). Gives 0 for an area
// without any ink, which is not text then.
inline double textContrast(const QImage &image, const QRect &area) {
  const QRect r = area.intersected(image.rect());
  if (r.width() < 4 || r.height() < 4) return 0;
  const QRgb behind = background(image, r);
  double best = 1.0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) best = std::max(best, contrast(behind, image.pixel(x, y) | 0xFF000000));
  return best == 1.0 ? 0 : best;
}

}  // namespace pixel_contrast
