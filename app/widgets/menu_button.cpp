/*
 * Opens a menu below a button on click, and lets single entries of a menu take a colour of their
 * own. The mark travels from a dynamic property on the action, through the read-only state set in
 * initStyleOption, to the style sheet rule that matches it.
 */
#include "app/widgets/menu_button.h"

#include <QAction>
#include <QPointer>
#include <QStyleOption>
#include <QToolButton>

#include "app/widgets/popup_placement.h"

void openMenuOnClick(QToolButton *button, QMenu *menu) {
  QPointer<QMenu> shown = menu;
  // With the menu as context object, the connection ends when either the button or the menu is
  // destroyed.
  QObject::connect(button, &QToolButton::clicked, menu, [button, shown] {
    if (shown) execMenuAt(shown, globalRect(button));
  });
}

namespace detail_menu_button {
constexpr char withdrawingProperty[] = "withdrawingEntry";
}  // namespace detail_menu_button

WithdrawingEntriesMenu::WithdrawingEntriesMenu(QWidget *parent) : QMenu(parent) {
  setStyleSheet(QStringLiteral("QMenu::item:read-only { color: palette(bright-text); }"));
}

void WithdrawingEntriesMenu::markWithdrawing(QAction *entry) {
  entry->setProperty(detail_menu_button::withdrawingProperty, true);
}

void WithdrawingEntriesMenu::initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const {
  QMenu::initStyleOption(option, action);
  if (action && action->property(detail_menu_button::withdrawingProperty).toBool()) option->state |= QStyle::State_ReadOnly;
}
