/*
 * Gives popups their common look: the overlay decoration with a soft shadow, the button styling
 * and the bold title font.
 */
#include "engine/editor/popup/popup_frame.h"

#include <QAbstractButton>
#include <QGraphicsDropShadowEffect>
#include <QToolButton>

#include "engine/editor/toolbar/overlay_utils.h"

PopupFrame::PopupFrame(QWidget *parent) : QFrame(parent) {
  setObjectName(QStringLiteral("editorPopup"));
  setAutoFillBackground(false);
  buildOverlayDecoration(this);
  auto *shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(12);
  shadow->setOffset(0, 2);
  shadow->setColor(QColor(0, 0, 0, 60));
  // The widget owns the effect and holds one at a time, so setting another deletes this shadow.
  setGraphicsEffect(shadow);
}

void applyOverlayButtonStyle(QAbstractButton *button) {
  // Icon placement and auto-raise exist only on tool buttons; another kind gets just the cursor
  // and style sheet.
  if (auto *tool = qobject_cast<QToolButton *>(button)) {
    tool->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tool->setAutoRaise(true);
  }
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(buildOverlayButtonStyle(button));
}

EditorOverlayTitle::EditorOverlayTitle(const QString &text, QWidget *parent) : QLabel(text, parent) {
  QFont bold = font();
  bold.setWeight(QFont::Bold);
  setFont(bold);
  setContentsMargins(8, 0, 0, 0);
}
