/*
 * Lays out a row of texts with a switch and passes clicks on the row to that switch. The row keeps
 * no on/off state of its own, so whoever needs the value asks the switch.
 */
#include "app/widgets/switch_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/widgets/app_switch.h"

QLabel *rowTitleLabel(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  // A long title wraps as its subtitle does rather than widening a narrow page.
  label->setWordWrap(true);
  QFont large = label->font();
  large.setPixelSize(16);
  label->setFont(large);
  return label;
}

QLabel *rowSubtitleLabel(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setForegroundRole(QPalette::PlaceholderText);
  QFont medium = label->font();
  medium.setPixelSize(14);
  label->setFont(medium);
  return label;
}

SwitchRow::SwitchRow(const QString &title, const QString &subtitle, QWidget *parent) : QWidget(parent) {
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 6, 0, 6);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(rowTitleLabel(title, this));
  if (!subtitle.isEmpty()) texts->addWidget(rowSubtitleLabel(subtitle, this));
  // The stretch of 1 gives the texts all spare width, which pushes the switch to the end of the
  // row at its own size.
  row->addLayout(texts, 1);
  _switch = new AppSwitch(this);
  _switch->setAccessibleName(title);
  _switch->setAccessibleDescription(subtitle);
  row->addWidget(_switch, 0, Qt::AlignVCenter);
}

void SwitchRow::mouseReleaseEvent(QMouseEvent *event) {
  QWidget::mouseReleaseEvent(event);
  // The release must still lie inside the row, so pressing, dragging off and letting go changes
  // nothing, as with a button. A disabled switch keeps the whole row inert.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _switch->isEnabled())
    _switch->click();
}
