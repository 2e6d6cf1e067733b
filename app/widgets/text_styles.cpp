/*
 * Changes only the size in a copy of the widget's current font and sets that copy back, in pixels
 * rather than points.
 */
#include "app/widgets/text_styles.h"

#include <QFont>
#include <QWidget>

void setSmallText(QWidget *widget) {
  QFont small = widget->font();
  small.setPixelSize(smallTextPixelSize);
  widget->setFont(small);
}
