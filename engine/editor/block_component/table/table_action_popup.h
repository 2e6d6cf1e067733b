#pragma once
// Shows the engine's row and column action menu, and its background-colour menu, on the editor's
// overlay layer: each menu sits above a barrier that closes it on a click outside, a wheel turn
// or Escape, and stays inside the overlay (it flips above or below its handle, or moves, rather
// than being cut off at an edge).
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>

#include "engine/core/document/node.h"
#include "engine/editor/block_component/table/util.h"

class EditorState;
class Overlay;
class QWidget;

class TableActionPopup {
 public:
  // Opens the action menu for a handle whose box is `handleRect` in the overlay's coordinates.
  // `onClosed` runs once when the menu goes (after an entry ran or on a click outside).
  static void showActionMenu(Overlay &overlay, const QRectF &handleRect, const NodePtr &table, EditorState &editorState,
                             int position, TableDirection direction, std::function<void()> onClosed = {});
  // Opens the colour menu, the shared colour picker titled "Highlight Color" with the highlight
  // colours, at the given top-left corner (kept inside the overlay) and next to `anchor`; the
  // chosen colour text goes to `onChosen`.
  static void showColorMenu(Overlay &overlay, const QPointF &topLeft, const QRectF &anchor,
                            const std::optional<QString> &current, std::function<void(const QString &)> onChosen);

  // Where the action menu would go for a handle: below it, moved up by 35, unless the handle's
  // centre lies within 200 of the overlay's bottom, in which case the menu ends 5 above the
  // handle's top. `showActionMenu` then keeps it inside the overlay.
  static QPointF menuTopLeft(const QRectF &handleRect, double overlayHeight, double menuHeight);
};
