#include "tests/support/menu_inspection.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QStyle>
#include <algorithm>
#include <cstdlib>

#include "app/theme/material_icons.h"

namespace menu_inspection {

namespace {

// Ink: a glyph's core is far from the row's colour. A line between groups is quieter.
constexpr int inkDistance = 40;
constexpr int lineDistance = 12;

bool differs(QRgb a, QRgb b, int distance = inkDistance) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) >
         distance;
}

// The columns of `row` (between `from` and `to`) that hold ink on the row's background, as runs.
std::vector<std::pair<int, int>> inkRuns(const QImage &image, const QRect &row, QRgb background) {
  std::vector<std::pair<int, int>> runs;
  for (int x = row.left(); x <= row.right(); ++x) {
    bool ink = false;
    for (int y = row.top(); y <= row.bottom() && !ink; ++y) ink = differs(image.pixel(x, y), background);
    if (!ink) continue;
    if (!runs.empty() && runs.back().second >= x - 3) runs.back().second = x;
    else runs.push_back({x, x});
  }
  return runs;
}

QRect inkBox(const QImage &image, const QRect &area, QRgb background, int distance = inkDistance) {
  QRect box;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (differs(image.pixel(x, y), background, distance)) box |= QRect(x, y, 1, 1);
  return box;
}

}  // namespace

std::vector<MenuRow> inspectMenu(QMenu &menu) {
  const QImage image = menu.grab().toImage();
  const int iconMetric = menu.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &menu);
  std::vector<MenuRow> rows;
  bool separator = false;
  bool separatorDrawn = false;
  for (QAction *a : menu.actions()) {
    const QRect geometry = menu.actionGeometry(a);
    // The row's background away from its label: its right end, inside the menu's frame.
    const QRgb background = image.pixel(geometry.right() - 4, geometry.center().y());
    if (a->isSeparator()) {
      // Its line runs across the middle; the menu shows through above it.
      const QRgb around = image.pixel(geometry.right() - 4, geometry.top());
      separator = true;
      separatorDrawn =
          inkBox(image, geometry.adjusted(4, 0, -4, 0), around, lineDistance).width() > geometry.width() / 2;
      continue;
    }
    MenuRow row;
    row.text = a->text();
    row.value = a->data().toString();
    row.geometry = geometry;
    row.dividerBefore = separator;
    row.dividerDrawn = separatorDrawn;
    separator = separatorDrawn = false;
    row.iconName = materialIconName(a->icon());
    const QRect inside = geometry.adjusted(1, 2, -1, -2);
    const std::vector<std::pair<int, int>> runs = inkRuns(image, inside, background);
    int labelFrom = geometry.left();
    std::size_t label = 0;
    if (!a->icon().isNull() && !runs.empty()) {
      const QRect glyph = inkBox(image, QRect(QPoint(runs[0].first, inside.top()), QPoint(runs[0].second, inside.bottom())),
                                 background);
      row.iconInkExtent = std::max(glyph.width(), glyph.height());
      // What the style draws: the icon at the small icon size, never larger than it was made.
      const int iconSide = a->icon().actualSize(QSize(iconMetric, iconMetric)).width();
      row.iconBox = QRect(0, 0, iconSide, iconSide);
      row.iconBox.moveCenter(glyph.center());
      labelFrom = row.iconBox.right() + 1;
      label = 1;
    }
    if (label < runs.size()) row.gapBeforeLabel = runs[label].first - labelFrom;
    rows.push_back(row);
  }
  return rows;
}

}  // namespace menu_inspection
