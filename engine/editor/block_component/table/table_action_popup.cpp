/*
 * Places the table's action menu and colour menu on the overlay and links them to the table edits.
 * The action menu's colour entry opens the colour menu at the same corner, and the chosen colour
 * is then written to the row or column the handle stood for. Both menus are built inside a
 * callback that receives their parent layer and a close function, so each can end its own popup.
 */
#include "engine/editor/block_component/table/table_action_popup.h"

#include <QPointer>

#include "engine/editor/block_component/table/table_action.h"
#include "engine/editor/block_component/table/table_action_menu.h"
#include "engine/editor/color/color_option.h"
#include "engine/editor/color/color_picker.h"
#include "engine/infra/tessel_editor_log.h"
#include "engine/l10n/tessel_editor_l10n.h"
#include "engine/toolkit_ext/overlay/overlay.h"
#include "engine/toolkit_ext/overlay/overlay_popup.h"
#include "engine/toolkit_ext/overlay/popup_placement.h"

QPointF TableActionPopup::menuTopLeft(const QRectF &handleRect, double overlayHeight, double menuHeight) {
  // With an overlay 800 high and a menu 230 high, a handle centred at 712 with its top at 700
  // passes the limit of 600, so the menu starts at 465 and ends at 695. A handle whose bottom is
  // at 124 gets its menu at 94.
  if (handleRect.center().y() > overlayHeight - 200)
    return QPointF(handleRect.left() + 10, handleRect.top() - 5 - menuHeight);
  return QPointF(handleRect.left() + 10, handleRect.bottom() + 5 - 35);
}

void TableActionPopup::showActionMenu(Overlay &overlay, const QRectF &handleRect, const NodePtr &table,
                                      EditorState &editorState, int position, TableDirection direction,
                                      std::function<void()> onClosed) {
  // The colour entry runs later, from a click, when the overlay may have been destroyed; the
  // guarded pointer is then null and no colour menu opens.
  QPointer<Overlay> where(&overlay);
  const QSize size(TableActionMenu::menuWidth, TableActionMenu::menuHeight);
  const QRect anchor = handleRect.toAlignedRect();
  const QPoint topLeft = keepPopupInside(menuTopLeft(handleRect, overlay.height(), size.height()).toPoint(), size,
                                         anchor, overlay.rect());
  EditorState *state = &editorState;
  showOverlayPopup(
      overlay,
      [=](QWidget *layer, OverlayPopupClose close) -> QWidget * {
        auto openColorMenu = [=](std::optional<QString> current) {
          if (!where) return;
          showColorMenu(*where, topLeft, QRectF(anchor), current, [=](const QString &color) {
            TableActions::setBgColor(table, position, *state, color, direction);
          });
        };
        auto *menu = new TableActionMenu(tableActionMenuEntries(table, position, *state, direction, openColorMenu),
                                         layer);
        QObject::connect(menu, &TableActionMenu::closeRequested, menu, [close] { close(); });
        menu->move(topLeft);
        return menu;
      },
      std::move(onClosed));
}

void TableActionPopup::showColorMenu(Overlay &overlay, const QPointF &topLeft, const QRectF &anchor,
                                     const std::optional<QString> &current,
                                     std::function<void(const QString &)> onChosen) {
  const QSize size(ColorPicker::pickerWidth, ColorPicker::pickerHeight);
  // The corner was fitted for the action menu's size, so it is fitted again for the picker's own
  // size.
  const QPoint place = keepPopupInside(topLeft.toPoint(), size, anchor.toAlignedRect(), overlay.rect());
  showOverlayPopup(overlay, [=](QWidget *layer, OverlayPopupClose close) -> QWidget * {
    auto *picker = new ColorPicker(
        TesselEditorL10n::current().highlightColor(), current, generateHighlightColorOptions(),
        [onChosen, close](const QString &colorHex, bool) {
          try {
            if (onChosen) onChosen(colorHex);
          } catch (const std::exception &error) {
            TesselEditorLog::editor().info(QStringLiteral("table colour failed: ") + QString::fromUtf8(error.what()));
          }
          // Reached after a failed edit as well, so the picker does not stay open over the table.
          close();
        },
        layer);
    picker->move(place);
    return picker;
  });
}
