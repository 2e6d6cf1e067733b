#pragma once
// The geometry rules of the home window as plain functions: which layout a width gets, how wide
// the two side columns are, and how the tab strip lays out its tabs.

namespace shell_layout {

inline constexpr double phoneBelow = 720;
inline constexpr double sidebarMin = 260;
inline constexpr double notesMin = 320;
inline constexpr double editorMin = 360;
inline constexpr double splitterWidth = 9;
inline constexpr double desktopBarHeight = 64;
inline constexpr double phoneBarHeight = 56;
// The top bar's wordmark: 30 on the desktop, 20 at the phone's editor level, 24 at its others.
inline constexpr double wordmarkSize(bool phone, int phoneLevel) { return !phone ? 30 : phoneLevel == 2 ? 20 : 24; }
inline constexpr double menuPopupFrom = 600;
// A popup menu's row, the icon at its start and the space from the icon to the label.
inline constexpr int menuRowHeight = 48;
inline constexpr int menuIconSize = 18;
inline constexpr int menuIconGap = 10;

// The phone layout applies below 720 and wherever the three columns at their minimum widths
// with their splitters do not fit.
bool isPhoneLayout(double windowWidth, bool notesColumnVisible);

struct ColumnWidths {
  double sidebar = sidebarMin;
  double sidebarMax = sidebarMin;
  double notes = notesMin;
  double notesMax = notesMin;
};

// Widths for a content row `rowWidth` wide: a live drag width first, else the stored width, else
// the default, each clamped to its minimum and to what leaves the editor its minimum.
ColumnWidths columnWidths(double rowWidth, bool notesVisible, const double *sidebarDrag, const double *storedSidebar,
                          const double *notesDrag, const double *storedNotes);

enum class TabStripMode { singleRow, twoRows, dropdown };

struct TabStripLayout {
  TabStripMode mode = TabStripMode::singleRow;
  double tabWidth = 0;
  double height = 40;
};

inline constexpr double tabMinWidth = 72;
inline constexpr double tabMaxWidth = 200;
inline constexpr double tabHeight = 40;

// The strip `width` wide with `tabs` tabs; `leading` reserves room for the button before the tabs.
TabStripLayout tabStripLayout(double width, int tabs, bool leading);

// Where a drop at `newIndex` of the tab at `oldIndex` puts it; -1 when it stays.
int tabDropTarget(int oldIndex, int newIndex);

}  // namespace shell_layout
