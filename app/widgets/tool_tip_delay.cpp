#include "app/widgets/tool_tip_delay.h"

#include <QProxyStyle>
#include <QWidget>

namespace detail_tool_tip_delay {

// The application asks the style of the widget under the pointer how long to wait; everything
// else is the application's style (the window's style sheet still draws around it).
class ToolTipDelayStyle final : public QProxyStyle {
 public:
  explicit ToolTipDelayStyle(int ms) : _ms(ms) {}
  int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                QStyleHintReturn *answer) const override {
    if (hint == SH_ToolTip_WakeUpDelay) return _ms;
    return QProxyStyle::styleHint(hint, option, widget, answer);
  }

 private:
  int _ms;
};

}  // namespace detail_tool_tip_delay

void setToolTipDelay(QWidget &widget, int ms) {
  auto *style = new detail_tool_tip_delay::ToolTipDelayStyle(ms);
  // A widget does not own its style.
  style->setParent(&widget);
  widget.setStyle(style);
  widget.setProperty(toolTipDelayProperty, ms);
}
