#pragma once
// The arithmetic of the sidebar column: which optional sections show, how high each expanded
// one is, and whether the column fits or must scroll. Pure functions of the data and settings.
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

struct SectionSpec {
  QString key;
  bool expanded = true;
  double minimum = 0;
  double defaultHeight = 0;
};

inline constexpr double sidebarSectionHeaderHeight = 52;
inline constexpr double sidebarSplitterHeight = 9;
inline constexpr double sidebarFolderHeaderHeight = 52;
inline constexpr double sidebarFolderTreeRoom = 64;

// The optional sections in their order, each only when it has rows.
QList<SectionSpec> sidebarSectionSpecs(bool hasShortcuts, bool hasRecent, bool hasTags, bool hasShares,
                                       double windowHeight, const QList<QString> &collapsed);
// The footer's height: compact (phone layout below 760 px) or the three full entries.
double sidebarFooterHeight(bool compact, bool expanded);
// The room left for the optional sections in a column of `height`.
double sidebarAvailableHeight(const QList<SectionSpec> &sections, bool foldersExpanded, double height,
                              double footerHeight);
// Whether the sections fit at their minimums (else the column scrolls).
bool sidebarFitsFixed(const QList<SectionSpec> &sections, double available);
// The height of each expanded section: live drag height, else stored, else default, at least the
// minimum; an overflow is taken from the lowest sections first, never below their minimums.
QMap<QString, double> sidebarSectionHeights(const QList<SectionSpec> &sections, const QMap<QString, double> &stored,
                                            const QMap<QString, double> &dragging, double available);
// The live height of a section being dragged `delta` pixels from `base`.
double sidebarDraggedHeight(const SectionSpec &section, const QMap<QString, double> &heights, double base,
                            double delta, double available);
