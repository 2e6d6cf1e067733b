#pragma once
// Popup menus whose entries show their icons at a size of their own: the toolkit's style draws
// every menu icon at its small icon size (16 px), whatever size the icon was made for.
class QMenu;

// From now on `menu` draws its entries' icons `pixelSize` pixels square.
void setMenuIconSize(QMenu &menu, int pixelSize);
// From now on each of `menu`'s entries is `height` pixels high (the dense rows of a list).
void setMenuRowHeight(QMenu &menu, int height);
// From now on each of `menu`'s entries is `height` pixels high, with its icon (made `iconSize`
// pixels square) at the start of its content and `gapBeforeLabel` pixels from the icon to the label.
void setMenuIconRows(QMenu &menu, int height, int iconSize, int gapBeforeLabel);
