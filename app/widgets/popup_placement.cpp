#include "app/widgets/popup_placement.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>

namespace detail_popup_placement {

class PopupPlacement : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto *popup = static_cast<QWidget *>(watched);
    if (!popup->isWindow() || popup->windowType() != Qt::Popup) return false;
    QWidget *owner = popup->parentWidget();
    QWidget *window = owner ? owner->window() : nullptr;
    if (!window || window == popup || !window->isVisible()) return false;
    const QRect inside = popupInsideWindow(popup->geometry(), window->frameGeometry());
    if (inside.topLeft() != popup->geometry().topLeft()) popup->move(inside.topLeft());
    return false;
  }
};

}  // namespace detail_popup_placement

QRect popupInsideWindow(const QRect &popup, const QRect &window) {
  QRect placed = popup;
  if (placed.right() > window.right()) placed.moveRight(window.right());
  if (placed.bottom() > window.bottom()) placed.moveBottom(window.bottom());
  placed.moveLeft(std::max(placed.left(), window.left()));
  placed.moveTop(std::max(placed.top(), window.top()));
  return placed;
}

void installPopupPlacement() {
  static bool installed = false;
  if (installed || !qApp) return;
  installed = true;
  qApp->installEventFilter(new detail_popup_placement::PopupPlacement(qApp));
}
