/*
 * Turns a pick in the colour dialog into the stored hex text. The current text is parsed into a
 * colour to mark, then a detached coroutine shows the dialog and passes the result to the callback
 * as text, or as none for the standard choice.
 */
#include "app/blocks/cell_color_picker.h"

#include <QPointer>
#include <algorithm>
#include <QWidget>

#include "app/widgets/color_picker_dialog.h"
#include "engine/editor/color/color_extension.h"
#include "engine/infra/detached_task.h"
#include "engine/infra/log.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

namespace detail_cell_color_picker {

// The parameters are taken by value because the coroutine outlives the call that started it; the
// QPointer turns null if the widget is destroyed while the dialog is open.
QCoro::Task<> pickCellColor(QPointer<QWidget> context, QString title, std::optional<QRgb> current,
                            CellColorPresets presets, std::function<void(const std::optional<QString> &)> onChosen) {
  ColorPresetList &list = presets == CellColorPresets::text ? ColorPresets::text() : ColorPresets::background();
  const std::optional<ColorChoice> choice = co_await showColorPickerDialog(context.data(), current, list, title);
  if (!choice || !context) co_return;
  std::optional<QString> chosen;
  if (!choice->isStandard && choice->color) chosen = cellColorToHex(QColor::fromRgba(*choice->color));
  // The coroutine runs detached, so a standard exception from the callback is logged here and goes
  // no further.
  try {
    if (onChosen) onChosen(chosen);
  } catch (const std::exception &e) {
    qCWarning(lcUi) << "storing a colour failed:" << e.what();
  }
}

}  // namespace detail_cell_color_picker

bool isHexDigits(const QString &text) {
  const auto hex = [](QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
  };
  // The empty check is needed because all_of is true for an empty range.
  return !text.isEmpty() && std::all_of(text.begin(), text.end(), hex);
}

QString cellColorToHex(const QColor &color) {
  // Padding to eight digits keeps leading zeros: opaque red gives "0xFFFF0000", fully transparent
  // black "0x00000000". Only the digits are upper-cased, so the "x" stays small.
  return QStringLiteral("0x") + QStringLiteral("%1").arg(color.rgba(), 8, 16, QLatin1Char('0')).toUpper();
}

void showCellColorPicker(QWidget *context, const QString &title, const std::optional<QString> &current,
                         CellColorPresets presets, std::function<void(const std::optional<QString> &)> onChosen) {
  if (!context) return;
  std::optional<QRgb> shown;
  // Text that does not parse leaves `shown` empty, and the dialog opens without a current colour.
  if (current)
    if (const std::optional<QColor> color = tryToColor(*current)) shown = color->rgba();
  runDetached(detail_cell_color_picker::pickCellColor(QPointer<QWidget>(context), title, shown, presets, std::move(onChosen)),
              lcUi(), QStringLiteral("colour picker"));
}
