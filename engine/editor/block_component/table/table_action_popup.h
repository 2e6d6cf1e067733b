#pragma once
// Shows the engine's row and column action menu, and its background-colour menu, on the editor's
// overlay layer: each menu sits above a transparent barrier that closes it on a click outside.
#include <QRectF>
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
  // Opens the colour menu at the given top-left corner; the chosen colour (none: the default
  // colour) goes to `onChosen`.
  static void showColorMenu(Overlay &overlay, const QPointF &topLeft, const std::optional<QString> &current,
                            std::function<void(const std::optional<QString> &)> onChosen);

  // Where the action menu goes for a handle: below it, moved up by 35, unless the handle's centre
  // lies within 200 of the overlay's bottom, in which case the menu ends at the handle's top.
  static QPointF menuTopLeft(const QRectF &handleRect, double overlayHeight, double menuHeight);
};

// The colour menu's content: a title and one swatch per highlight colour plus the default colour.
// A click on a swatch reports its colour text (none for the default one).
QWidget *buildTableColorMenu(const std::optional<QString> &current,
                             std::function<void(const std::optional<QString> &)> onChosen, QWidget *parent);
