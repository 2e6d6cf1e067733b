#pragma once
// Icon-only menu buttons ("⋮") open their menu with a click, below the button. A menu set on the
// button itself would have the style draw a drop-down arrow beside the icon, which no icon button
// of the app shows.
#include <QMenu>

class QToolButton;

// Each click of `button` opens `menu` (kept by the caller, usually as the button's child) at the
// button's bottom-left corner, until the menu is closed.
void openMenuOnClick(QToolButton *button, QMenu *menu);

// A popup menu in which an entry marked with `markWithdrawing` is written in the theme's error
// colour, its label as well as its icon (the icon is the caller's). The window's style sheet gives
// every entry the menu's one text colour, and no selector of a sheet tells one entry from another:
// the marked entries are told apart by a state no menu entry otherwise has.
class WithdrawingEntriesMenu : public QMenu {
 public:
  explicit WithdrawingEntriesMenu(QWidget *parent = nullptr);
  static void markWithdrawing(QAction *entry);

 protected:
  void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override;
};
