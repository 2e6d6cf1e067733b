#pragma once
// The slash menu's popup: the groups under (or above) the caret, filtered as the user types. While
// it is open it owns the keyboard: typed characters (input-method text too) go into the document
// and into the filter at once, arrows and Tab move the highlight, Enter chooses, Escape, a click
// outside or a filter without a match closes it. One menu at most in the process.
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/editing/slash_menu_items.h"

class EditorState;
class QWidget;

struct SlashMenuPlacement {
  double left = 0;
  std::optional<double> top;
  std::optional<double> bottom;  // distance of the card's bottom edge from the area's bottom
  double maxHeight = 0;
  bool operator==(const SlashMenuPlacement &) const = default;
};
// Where the 260 px wide card goes for a caret rectangle in an area of `size`.
SlashMenuPlacement slashMenuPlacement(const QSizeF &size, const QRectF &caret);
// The groups keeping the entries whose keywords or label contain the filter (any case).
QList<SlashGroup> filterSlashGroups(const QList<SlashGroup> &groups, const QString &filter);

// Types "/" at the caret and shows the menu; false when it could not be shown.
QCoro::Task<bool> showSlashMenu(QWidget *context, EditorState &state, QList<SlashGroup> groups);
void closeSlashMenu();
// The open menu's card (tests drive it with keys), or null.
QWidget *openSlashMenuCard();
