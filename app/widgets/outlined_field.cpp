#include "app/widgets/outlined_field.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/widgets/text_styles.h"

namespace detail_outlined_field {

// The theme's field: 56 high, the text 16 in from the outline, the floating label in small type
// with 4 of the outline left out on either side of it.
constexpr int controlHeight = 56;
constexpr int inset = 16;
constexpr int labelGap = 4;

// The room above the outline: the upper half of the floating label.
int roomAbove(const QLabel *label) { return (label->sizeHint().height() + 1) / 2; }

}  // namespace detail_outlined_field

using namespace detail_outlined_field;

OutlinedField::OutlinedField(const QString &label, QWidget *control, QWidget *parent)
    : QWidget(parent), _control(control), _label(new QLabel(label, this)) {
  setSmallText(_label);
  _label->setBuddy(control);
  // A click on the label reaches the control under it.
  _label->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (control->accessibleName().isEmpty()) control->setAccessibleName(label);
  // The field draws the outline: the control draws only its text (and a drop-down its arrow).
  control->setStyleSheet(QStringLiteral("QLineEdit, QComboBox { border: none; background: transparent; "
                                        "padding: 0 %1px; }\n"
                                        "QComboBox { padding-right: 12px; }")
                             .arg(inset));
  control->setFixedHeight(controlHeight);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, roomAbove(_label), 0, 0);
  column->setSpacing(0);
  column->addWidget(control);
  control->installEventFilter(this);
  _label->raise();
  placeLabel();
}

bool OutlinedField::eventFilter(QObject *watched, QEvent *event) {
  if (watched == _control && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    _label->setForegroundRole(_control->hasFocus() ? QPalette::Highlight : QPalette::PlaceholderText);
    update();
  }
  return QWidget::eventFilter(watched, event);
}

void OutlinedField::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  placeLabel();
}

void OutlinedField::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    setSmallText(_label);
    layout()->setContentsMargins(0, roomAbove(_label), 0, 0);
    placeLabel();
  }
}

void OutlinedField::placeLabel() {
  _label->setForegroundRole(_control->hasFocus() ? QPalette::Highlight : QPalette::PlaceholderText);
  const QSize size = _label->sizeHint();
  _label->setGeometry(inset, 0, std::min(size.width(), std::max(0, width() - 2 * inset)), size.height());
}

void OutlinedField::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool focused = _control->hasFocus();
  const qreal pen = focused ? 2 : 1;
  const QRect outline = _control->geometry();
  // The outline leaves a gap for the label it carries.
  const QRect gap(_label->x() - labelGap, 0, _label->width() + 2 * labelGap, outline.top() + 3);
  painter.setClipRegion(QRegion(rect()).subtracted(gap));
  painter.setPen(QPen(palette().color(focused ? QPalette::Highlight : QPalette::Dark), pen));
  painter.setBrush(Qt::NoBrush);
  const qreal radius = AppTheme().fieldRadius;
  painter.drawRoundedRect(QRectF(outline).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), radius, radius);
}
