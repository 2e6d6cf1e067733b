#include "app/blocks/menu_icon_size.h"

#include <QMenu>
#include <QProxyStyle>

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
