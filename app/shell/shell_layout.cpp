/*
 * Turns widths and tab counts into layout decisions by plain arithmetic. No state is kept, so the
 * same input gives the same result. The phone test and the column widths count the same minimums
 * and splitters, so they have to change together.
 */
#include "app/shell/shell_layout.h"

#include <algorithm>
#include <cmath>

namespace shell_layout {

bool isPhoneLayout(double windowWidth, bool notesColumnVisible) {
  if (windowWidth < phoneBelow) return true;
  // With the notes column this is 260 + 9 + 320 + 9 + 360 = 958. Without it the sum is 629, under
  // the 720 already tested.
  const double needed = sidebarMin + splitterWidth + (notesColumnVisible ? notesMin + splitterWidth : 0) + editorMin;
  return windowWidth < needed;
}

ColumnWidths columnWidths(double rowWidth, bool notesVisible, const double *sidebarDrag, const double *storedSidebar,
                          const double *notesDrag, const double *storedNotes) {
  ColumnWidths w;
  // The sidebar goes first and leaves the notes column its minimum; the notes column gets what
  // remains. std::max keeps each upper bound from falling below the minimum, which std::clamp does
  // not allow.
  w.sidebarMax = std::max(sidebarMin, rowWidth - splitterWidth - (notesVisible ? notesMin + splitterWidth : 0) - editorMin);
  const double sidebarWanted = sidebarDrag ? *sidebarDrag : storedSidebar ? *storedSidebar : sidebarMin;
  w.sidebar = std::clamp(sidebarWanted, sidebarMin, w.sidebarMax);
  w.notesMax = std::max(notesMin, rowWidth - w.sidebar - 2 * splitterWidth - editorMin);
  const double notesWanted = notesDrag ? *notesDrag : storedNotes ? *storedNotes : notesMin;
  w.notes = std::clamp(notesWanted, notesMin, w.notesMax);
  return w;
}

TabStripLayout tabStripLayout(double width, int tabs, bool leading) {
  const double reserve = (leading ? 44 : 0) + 40;
  const double space = std::max(0.0, width - reserve);
  // A width of 500 with the leading button leaves 416, so 5 tabs per row: 5 tabs fill one row at
  // 83.2 each, 8 take two rows at 104, and 11 become a dropdown.
  const int perRow = tabs == 0 ? 1 : std::clamp(static_cast<int>(std::floor(space / tabMinWidth)), 1, tabs);
  TabStripLayout layout;
  if (perRow >= tabs) {
    layout.mode = TabStripMode::singleRow;
    layout.tabWidth = tabs == 0 ? 0 : std::clamp(space / tabs, tabMinWidth, tabMaxWidth);
    layout.height = tabHeight;
  } else if (2 * perRow >= tabs) {
    layout.mode = TabStripMode::twoRows;
    layout.tabWidth = std::clamp(space / std::ceil(tabs / 2.0), tabMinWidth, tabMaxWidth);
    layout.height = 2 * tabHeight;
  } else {
    layout.mode = TabStripMode::dropdown;
    layout.height = tabHeight;
  }
  return layout;
}

int tabDropTarget(int oldIndex, int newIndex) {
  // `newIndex` counts places before the tab is taken out, so a move to the right loses one: from 1
  // to 4 ends at 3, and from 1 to 2 stays.
  const int target = oldIndex < newIndex ? newIndex - 1 : newIndex;
  return target == oldIndex ? -1 : target;
}

}  // namespace shell_layout
