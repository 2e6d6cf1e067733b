#pragma once
// What a slash-menu entry may ask of the menu that runs it: show it, close it, and where it stands
// (so that an entry can close the menu and open its own popup in the same place). The engine's
// popup and the application's own menus implement it.
#include <QColor>
#include <array>
#include <optional>
#include <qcoro/qcorotask.h>

// The popup's distances from the edges of its overlay area; the two that do not place it are none.
struct SelectionMenuPosition {
  std::optional<double> left;
  std::optional<double> top;
  std::optional<double> right;
  std::optional<double> bottom;

  friend bool operator==(const SelectionMenuPosition &, const SelectionMenuPosition &) = default;
};

// The colours handed to the icon builders. The engine's views draw with fixed colours; the record
// exists for the application's icon builders.
struct SelectionMenuStyle {
  QColor selectionMenuBackgroundColor;
  QColor selectionMenuItemTextColor;
  QColor selectionMenuItemIconColor;
  QColor selectionMenuItemSelectedTextColor;
  QColor selectionMenuItemSelectedIconColor;
  QColor selectionMenuItemSelectedColor;
  QColor selectionMenuUnselectedLabelColor;
  QColor selectionMenuDividerColor;
  QColor selectionMenuLinkBorderColor;
  QColor selectionMenuInvalidLinkColor;
  QColor selectionMenuButtonColor;
  QColor selectionMenuButtonTextColor;
  QColor selectionMenuButtonIconColor;
  QColor selectionMenuButtonBorderColor;
  QColor selectionMenuTabIndicatorColor;

  static const SelectionMenuStyle &light();
};

class SelectionMenuService {
 public:
  virtual ~SelectionMenuService() = default;
  virtual QCoro::Task<> show() = 0;
  // Closes the menu; any number of calls.
  virtual void dismiss() = 0;
  // Keeps answering after `dismiss`. All four none when the menu does not place a popup.
  virtual SelectionMenuPosition getPosition() const = 0;
  virtual const SelectionMenuStyle &style() const = 0;
};
