#include "app/blocks/cell_color_picker.h"

#include <QWidget>
#include <algorithm>

#include "engine/editor/color/color_extension.h"
#include "engine/editor/color/color_option.h"
#include "engine/editor/color/color_picker.h"
#include "engine/infra/log.h"
#include "engine/l10n/tessel_editor_l10n.h"
#include "engine/toolkit_ext/overlay/overlay.h"
#include "engine/toolkit_ext/overlay/overlay_popup.h"
#include "engine/toolkit_ext/overlay/root_overlay.h"

namespace detail_cell_color_picker {

QList<ColorOption> presetOptions(CellColorPresets presets) {
  const TesselEditorL10n &l10n = TesselEditorL10n::current();
  // The standard choice carries no colour text: choosing it removes the colour.
  QList<ColorOption> options{{QString(), l10n.clearHighlightColor()}};
  if (presets == CellColorPresets::background) {
    options << generateHighlightColorOptions();
  } else {
    for (const ColorOption &option : generateHighlightColorOptions()) {
      QColor solid = tryToColor(option.colorHex).value_or(Qt::black);
      solid.setAlpha(255);
      options << ColorOption{toHex(solid), option.name};
    }
  }
  return options;
}

}  // namespace detail_cell_color_picker

QString cellColorToHex(const QColor &color) {
  return QStringLiteral("0x") + QStringLiteral("%1").arg(color.rgba(), 8, 16, QLatin1Char('0')).toUpper();
}

void showCellColorPicker(QWidget *viewport, const QRectF &anchor, const QString &title,
                         const std::optional<QString> &current, CellColorPresets presets,
                         std::function<void(const std::optional<QString> &)> onChosen) {
  Overlay *overlay = viewport ? rootOverlayOf(viewport) : nullptr;
  if (!overlay) return;
  QList<ColorOption> options = detail_cell_color_picker::presetOptions(presets);
  // The picker marks the option equal to the current text, and its options are in its own form.
  std::optional<QString> shown;
  if (current) {
    if (const std::optional<QColor> color = tryToColor(*current)) shown = toHex(*color);
  }
  showOverlayPopup(*overlay, [viewport, anchor, title, shown, options, onChosen](QWidget *layer, OverlayPopupClose close) {
    auto *picker = new ColorPicker(
        title, shown, options,
        [onChosen, close](const QString &hex, bool) {
          close();
          std::optional<QString> chosen;
          if (!hex.isEmpty()) {
            const std::optional<QColor> color = tryToColor(hex);
            if (!color) return;
            chosen = cellColorToHex(*color);
          }
          try {
            if (onChosen) onChosen(chosen);
          } catch (const std::exception &e) {
            qCWarning(lcUi) << "storing a colour failed:" << e.what();
          }
        },
        layer);
    const QPoint below = viewport->mapTo(layer->window(), QPointF(anchor.left(), anchor.bottom() + 4).toPoint());
    QPoint at = layer->mapFrom(layer->window(), below);
    at.setX(std::clamp(at.x(), 0, std::max(0, layer->width() - picker->width())));
    at.setY(std::clamp(at.y(), 0, std::max(0, layer->height() - picker->height())));
    picker->move(at);
    picker->show();
    return picker;
  });
}
