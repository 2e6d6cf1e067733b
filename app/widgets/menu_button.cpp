#include "app/widgets/menu_button.h"

#include <QMenu>
#include <QPointer>
#include <QToolButton>

void openMenuOnClick(QToolButton *button, QMenu *menu) {
  QPointer<QMenu> shown = menu;
  QObject::connect(button, &QToolButton::clicked, menu, [button, shown] {
    if (shown) shown->exec(button->mapToGlobal(QPoint(0, button->height())));
  });
}
