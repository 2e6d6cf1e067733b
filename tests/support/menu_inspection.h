#pragma once
// What a person sees of a shown popup menu, row by row, read off its drawn pixels: each row's
// height, whether a line divides it from the row before, the icon at its start and the space from
// that icon to the label. A menu's entries are not widgets, so the window inspector cannot walk
// them.
#include <QRect>
#include <QString>
#include <vector>

class QMenu;

namespace menu_inspection {

struct MenuRow {
  QString text;
  QString value;   // the entry's data
  QRect geometry;  // in the menu
  // A separator before it, with a line drawn across it.
  bool dividerBefore = false;
  bool dividerDrawn = false;
  QString iconName;
  // The icon's box: the side the menu draws icons at, placed about the centre of its glyph's ink;
  // empty without an icon.
  QRect iconBox;
  int iconInkExtent = 0;  // the larger side of the glyph's ink
  // From the icon box's right edge (the row's left edge without an icon) to the label's first ink.
  int gapBeforeLabel = 0;
};

std::vector<MenuRow> inspectMenu(QMenu &menu);

}  // namespace menu_inspection
