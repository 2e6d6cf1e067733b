/*
 * Turns the kinds of rows present, the collapsed keys and the window height into section specs,
 * then divides the column's height among them. The available height is what headers, splitters,
 * the folder area and the footer leave over; the fit test and the height functions work from it.
 * Nothing is kept between calls, so one layout pass must hand the same specs to each step.
 */
#include "app/shell/sidebar/sidebar_sections.h"

#include <algorithm>

QList<SectionSpec> sidebarSectionSpecs(bool hasShortcuts, bool hasRecent, bool hasTags, bool hasShares,
                                       double windowHeight, const QList<QString> &collapsed) {
  QList<SectionSpec> specs;
  auto add = [&](const char *key, double minimum, double defaultHeight) {
    const QString k = QString::fromLatin1(key);
    specs.append(SectionSpec{k, !collapsed.contains(k), minimum, defaultHeight});
  };
  // A third of the window, but at least 96: a window of 900 gives 300, one of 240 gives 96.
  if (hasShortcuts) add("shortcuts", 64, std::max(windowHeight / 3, 96.0));
  if (hasRecent) add("recent", 64, 160);
  if (hasTags) add("tags", 80, 200);
  if (hasShares) add("shared", 112, 160);
  return specs;
}

// 17 plus 48 for each row: 65 folded, 209 unfolded (summary row and three entries), 161 for three
// entries alone.
double sidebarFooterHeight(bool compact, bool expanded) { return compact ? 17 + 48 * (expanded ? 4 : 1) : 161; }

double sidebarAvailableHeight(const QList<SectionSpec> &sections, bool foldersExpanded, double height,
                              double footerHeight) {
  const auto expanded = std::count_if(sections.begin(), sections.end(), [](const SectionSpec &s) { return s.expanded; });
  double fixed = sidebarSectionHeaderHeight * sections.size() + sidebarSplitterHeight * expanded +
                 sidebarFolderHeaderHeight;
  if (foldersExpanded) fixed += sidebarFolderTreeRoom;
  return height - (fixed + footerHeight);
}

bool sidebarFitsFixed(const QList<SectionSpec> &sections, double available) {
  double minimums = 0;
  for (const SectionSpec &s : sections)
    if (s.expanded) minimums += s.minimum;
  return available >= minimums;
}

QMap<QString, double> sidebarSectionHeights(const QList<SectionSpec> &sections, const QMap<QString, double> &stored,
                                            const QMap<QString, double> &dragging, double available) {
  QMap<QString, double> heights;
  QList<const SectionSpec *> expanded;
  double sum = 0;
  for (const SectionSpec &s : sections) {
    if (!s.expanded) continue;
    const double wanted = dragging.contains(s.key) ? dragging.value(s.key)
                          : stored.contains(s.key) ? stored.value(s.key)
                                                   : s.defaultHeight;
    const double h = std::max(s.minimum, wanted);
    heights.insert(s.key, h);
    expanded.append(&s);
    sum += h;
  }
  double overflow = sum - available;
  // With heights 200 and 160, both minimums 64 and 250 available, the overflow is 110: the last
  // section gives 96, the first 14.
  for (auto it = expanded.rbegin(); it != expanded.rend() && overflow > 0; ++it) {
    const SectionSpec &s = **it;
    const double d = std::min(overflow, heights.value(s.key) - s.minimum);
    heights[s.key] -= d;
    overflow -= d;
  }
  return heights;
}

double sidebarDraggedHeight(const SectionSpec &section, const QMap<QString, double> &heights, double base,
                            double delta, double available) {
  double others = 0;
  for (auto it = heights.cbegin(); it != heights.cend(); ++it)
    if (it.key() != section.key) others += it.value();
  // std::clamp needs its upper bound at or above the lower one, even when the other sections leave
  // less than the minimum.
  const double upper = std::max(section.minimum, available - others);
  return std::clamp(base + delta, section.minimum, upper);
}
