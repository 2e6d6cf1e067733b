#include "app/widgets/popup_placement.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <optional>

namespace detail_popup_placement {

// The anchor a caller gave a pop-up, kept on the pop-up until it shows.
constexpr const char *anchorProperty = "marlowenPopupAnchor";

// The free area of the screen that holds `anchor`: a desktop of several screens opens a pop-up on
// the screen of what opened it.
QRect screenOf(const QRect &anchor, const QWidget *fallback) {
  QScreen *screen = QGuiApplication::screenAt(anchor.center());
  if (!screen && fallback) screen = fallback->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : anchor;
}

QRect windowOf(const QWidget *popup) {
  const QWidget *owner = popup->parentWidget();
  const QWidget *window = owner ? owner->window() : nullptr;
  return window && window != popup && window->isVisible() ? window->frameGeometry() : QRect();
}

// What the pop-up opens at: the anchor a caller gave it, the field of a drop-down list, the button
// a menu was set on; none for a menu asked for at a bare point (the toolkit put it there) or a
// submenu (its parent menu places it).
std::optional<QRect> anchorOf(const QWidget *popup) {
  const QVariant given = popup->property(anchorProperty);
  if (given.isValid()) return given.toRect();
  const QWidget *owner = popup->parentWidget();
  if (!owner || qobject_cast<const QMenu *>(owner)) return std::nullopt;
  if (qobject_cast<const QMenu *>(popup)) {
    const auto *tool = qobject_cast<const QToolButton *>(owner);
    const auto *push = qobject_cast<const QPushButton *>(owner);
    if ((tool && tool->menu() == popup) || (push && push->menu() == popup)) return globalRect(owner);
    return std::nullopt;
  }
  // A drop-down list or a completion list: its field.
  return owner->isWindow() ? std::nullopt : std::optional<QRect>(globalRect(owner));
}

class PopupPlacement : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto *popup = static_cast<QWidget *>(watched);
    if (!popup->isWindow() || popup->windowType() != Qt::Popup) return false;
    const std::optional<QRect> anchor = anchorOf(popup);
    if (!anchor) return false;
    const QPoint at = popupPlacement(*anchor, popup->size(), windowOf(popup), screenOf(*anchor, popup));
    if (at != popup->pos()) popup->move(at);
    return false;
  }
};

void place(QMenu *menu, const QRect &anchor) { menu->setProperty(anchorProperty, anchor); }

}  // namespace detail_popup_placement

QPoint popupPlacement(const QRect &anchor, const QSize &size, const QRect &window, const QRect &screen) {
  // Across: from the anchor's left edge, or back from its right edge where the pop-up would pass
  // the window's or the screen's right edge; on the screen in any case.
  int right = screen.right();
  if (window.isValid() && window.right() < right && window.contains(anchor.topRight())) right = window.right();
  int x = anchor.left();
  if (x + size.width() - 1 > right) x = anchor.right() - size.width() + 1;
  x = std::max(screen.left(), std::min(x, screen.right() - size.width() + 1));

  // Down or up: the first side with room, inside the window (what of it is on the screen) before
  // the rest of the screen.
  const QRect inside = window.isValid() ? window.intersected(screen) : QRect();
  const int below = anchor.bottom() + 1;
  const int above = anchor.top() - size.height();
  auto fitsBelow = [&](const QRect &area) { return below + size.height() - 1 <= area.bottom(); };
  auto fitsAbove = [&](const QRect &area) { return above >= area.top(); };
  int y;
  if (inside.isValid() && fitsBelow(inside)) y = below;
  else if (inside.isValid() && fitsAbove(inside)) y = above;
  else if (fitsBelow(screen)) y = below;
  else if (fitsAbove(screen)) y = above;
  // Taller than either side: from the edge of the larger side's room (the menu scrolls).
  else y = screen.bottom() - anchor.bottom() >= anchor.top() - screen.top() ? below : screen.top();
  y = std::max(screen.top(), std::min(y, screen.bottom() - size.height() + 1));
  return QPoint(x, y);
}

QRect globalRect(const QWidget *widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

void popUpMenuAt(QMenu *menu, const QRect &anchor) {
  detail_popup_placement::place(menu, anchor);
  const QWidget *owner = menu->parentWidget();
  const QRect window = owner && owner->window()->isVisible() ? owner->window()->frameGeometry() : QRect();
  menu->popup(popupPlacement(anchor, menu->sizeHint(), window, detail_popup_placement::screenOf(anchor, owner)));
}

QAction *execMenuAt(QMenu *menu, const QRect &anchor) {
  detail_popup_placement::place(menu, anchor);
  const QWidget *owner = menu->parentWidget();
  const QRect window = owner && owner->window()->isVisible() ? owner->window()->frameGeometry() : QRect();
  return menu->exec(popupPlacement(anchor, menu->sizeHint(), window, detail_popup_placement::screenOf(anchor, owner)));
}

void installPopupPlacement() {
  static bool installed = false;
  if (installed || !qApp) return;
  installed = true;
  qApp->installEventFilter(new detail_popup_placement::PopupPlacement(qApp));
}
