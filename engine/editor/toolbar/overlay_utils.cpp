/*
 * Works out where an editor popup opens and gives popups their look through style sheets. The
 * frame's colours are palette roles, while the button hover colour is fixed when its sheet is
 * built. basicOverlay puts the frame decoration around a scrolling column.
 */
#include "engine/editor/toolbar/overlay_utils.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

#include "engine/editor_state/editor_state.h"

PopupPosition positionFromRect(const QRectF &rect, const EditorState &editorState) {
  const QRectF box = editorState.renderBox().value_or(QRectF());
  const double editorBottom = box.top() + box.height();
  PopupPosition position;
  // Exactly one of top and bottom is set, which tells the caller the opening direction. With an
  // editor from 0 to 800 the limit is 600: a centre at 650 sets bottom, one at exactly 600 sets
  // top.
  if (rect.center().y() > editorBottom - 200)
    position.bottom = editorBottom - rect.top() - 5;
  else
    position.top = rect.bottom() + 5;
  position.left = rect.left() + 10;
  return position;
}

void buildOverlayDecoration(QWidget *popup) {
  // The sheet selects by object name to keep the border and background off child widgets, so an
  // unnamed popup needs a name first; an existing name is kept.
  if (popup->objectName().isEmpty()) popup->setObjectName(QStringLiteral("editorOverlay"));
  popup->setAttribute(Qt::WA_StyledBackground, true);
  // Palette roles rather than colours read now: the frame follows a theme change while it is open.
  popup->setStyleSheet(QStringLiteral("#%1 { background: palette(base); border: 1px solid palette(mid); border-radius: 6px; }")
                           .arg(popup->objectName()));
}

QString buildOverlayButtonStyle(const QWidget *context) {
  QColor hover = context->palette().color(QPalette::Highlight);
  hover.setAlphaF(0.12);
  return QStringLiteral(
             "QAbstractButton { background: transparent; border: none; border-radius: 4px; text-align: left;"
             " padding: 4px 8px; color: palette(text); }"
             "QAbstractButton:hover { background: %1; }")
      .arg(hover.name(QColor::HexArgb));
}

QWidget *basicOverlay(QWidget *parent, int width, int height, const QList<QWidget *> &children) {
  auto *frame = new QFrame(parent);
  frame->setFixedSize(width, height);
  buildOverlayDecoration(frame);
  auto *scroll = new QScrollArea(frame);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto *column = new QWidget;
  auto *layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setAlignment(Qt::AlignTop | Qt::AlignLeading);
  for (QWidget *child : children) layout->addWidget(child);
  scroll->setWidget(column);
  auto *outer = new QVBoxLayout(frame);
  // Keeps the scroll area off the one-pixel border: a box of 200 by 100 leaves it 198 by 98.
  outer->setContentsMargins(1, 1, 1, 1);
  outer->addWidget(scroll);
  return frame;
}
