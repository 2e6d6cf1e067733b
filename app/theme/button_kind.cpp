#include "app/theme/button_kind.h"

#include <QAbstractButton>
#include <QStyle>

const char *buttonKindName(ButtonKind kind) {
  switch (kind) {
    case ButtonKind::filled:
      return "filled";
    case ButtonKind::outlined:
      return "outlined";
    case ButtonKind::text:
      return "text";
  }
  return "";
}

void setButtonKind(QAbstractButton *button, ButtonKind kind, bool error) {
  if (!button) return;
  button->setProperty(buttonKindProperty, QString::fromLatin1(buttonKindName(kind)));
  button->setProperty(buttonErrorProperty, error);
  // A style sheet reads dynamic properties when it polishes a widget, not when they change.
  if (button->testAttribute(Qt::WA_WState_Polished)) {
    button->style()->unpolish(button);
    button->style()->polish(button);
    button->update();
  }
}
