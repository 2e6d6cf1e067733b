#include "engine/editor/popup/popup_frame.h"

#include <QAbstractButton>
#include <QGraphicsDropShadowEffect>
#include <QToolButton>

PopupFrame::PopupFrame(QWidget *parent) : QFrame(parent) {
  setObjectName(QStringLiteral("editorPopup"));
  setAttribute(Qt::WA_StyledBackground, true);
  setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("#editorPopup { background: palette(base); border: 1px solid palette(mid);"
                               " border-radius: 6px; }"));
  auto *shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(12);
  shadow->setOffset(0, 2);
  shadow->setColor(QColor(0, 0, 0, 60));
  setGraphicsEffect(shadow);
}

void applyOverlayButtonStyle(QAbstractButton *button) {
  if (auto *tool = qobject_cast<QToolButton *>(button)) {
    tool->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tool->setAutoRaise(true);
  }
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QStringLiteral("QToolButton, QPushButton { border: none; border-radius: 4px; padding: 4px 6px;"
                                       " text-align: left; background: transparent; color: palette(text); }"
                                       " QToolButton:hover, QPushButton:hover { background: palette(midlight); }"));
}

EditorOverlayTitle::EditorOverlayTitle(const QString &text, QWidget *parent) : QLabel(text, parent) {
  QFont bold = font();
  bold.setWeight(QFont::Bold);
  setFont(bold);
  setContentsMargins(8, 0, 0, 0);
}
