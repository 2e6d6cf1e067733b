#include "app/widgets/menu_button.h"

#include <QMenu>
#include <QPointer>
#include <QToolButton>

#include "app/widgets/popup_placement.h"

void openMenuOnClick(QToolButton *button, QMenu *menu) {
  QPointer<QMenu> shown = menu;
  QObject::connect(button, &QToolButton::clicked, menu, [button, shown] {
    if (shown) execMenuAt(shown, globalRect(button));
  });
}
