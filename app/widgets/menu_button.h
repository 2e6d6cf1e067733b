#pragma once
// Icon-only menu buttons ("⋮") open their menu with a click, below the button. A menu set on the
// button itself would have the style draw a drop-down arrow beside the icon, which no icon button
// of the app shows.
class QMenu;
class QToolButton;

// Each click of `button` opens `menu` (kept by the caller, usually as the button's child) at the
// button's bottom-left corner, until the menu is closed.
void openMenuOnClick(QToolButton *button, QMenu *menu);
