#include "app/blocks/menu_icon_size.h"

#include <QMenu>
#include <QProxyStyle>
#include <algorithm>

#include "app/theme/theme_style.h"

namespace detail_menu_icon_size {

// The application's style with another small icon size; the style sheet of the window still
// draws the menu around it.
class MenuIconStyle final : public QProxyStyle {
 public:
  explicit MenuIconStyle(int pixelSize) : _pixelSize(pixelSize) {}
  int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override {
    if (metric == PM_SmallIconSize) return _pixelSize;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

 private:
  int _pixelSize;
};

}  // namespace detail_menu_icon_size

void setMenuIconSize(QMenu &menu, int pixelSize) {
  auto *style = new detail_menu_icon_size::MenuIconStyle(pixelSize);
  // A widget does not own its style: the menu's children go with the menu.
  style->setParent(&menu);
  menu.setStyle(style);
}

void setMenuRowHeight(QMenu &menu, int height) {
  // The window's style sheet gives an entry its padding; the menu's own adds the rest as the text's height.
  menu.setStyleSheet(QStringLiteral("QMenu::item { min-height: %1px; }").arg(height - 2 * menuItemPaddingY));
}

void setMenuIconRows(QMenu &menu, int height, int iconSize, int gapBeforeLabel) {
  // The style sets an entry's label 5 px past the start of its icon column, which is the small
  // icon size and 4 px wide; an icon is drawn at its own side (never larger), from 1 px inside the
  // entry's content. A column of the icon's side and the gap less 4 leaves the gap before the label.
  const int column = iconSize + gapBeforeLabel - 4;
  setMenuIconSize(menu, column);
  // That column is as high as it is wide: where it would make a low row taller, the entry's padding
  // above and below gives way, so the row keeps its height.
  const int paddingY = std::min(menuItemPaddingY, std::max(0, (height - column) / 2));
  // The line between groups in the outline variant (the palette's mid role), in both themes.
  menu.setStyleSheet(QStringLiteral("QMenu::item { min-height: %1px; padding-top: %2px; padding-bottom: %2px; } "
                                    "QMenu::icon { subcontrol-origin: content; } "
                                    "QMenu::separator { height: 1px; background: palette(mid); margin: 4px 0; }")
                         .arg(height - 2 * paddingY)
                         .arg(paddingY));
}
