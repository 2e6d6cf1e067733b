/*
 * Keeps the whole text apart from what QLabel shows, and cuts it anew when the text, the width,
 * the font or the style changes.
 */
#include "app/widgets/elided_label.h"

#include <QEvent>
#include <QFontMetricsF>
#include <cmath>

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(parent), _full(text) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  // Ignored, so that the width the whole text asks for does not hold the layout open.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  refresh();
}

void ElidedLabel::setFullText(const QString &text) {
  _full = text;
  refresh();
  // The size hint follows the whole text, which may have changed although the cut text shown has
  // not.
  updateGeometry();
}

QSize ElidedLabel::minimumSizeHint() const { return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")), QLabel::minimumSizeHint().height()); }

QSize ElidedLabel::sizeHint() const {
  const QMargins m = contentsMargins();
  // Rounded up: a width rounded down to whole pixels would cut the text it was measured for.
  const int advance = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(_full)));
  return QSize(advance + m.left() + m.right() + 2 * margin(), QLabel::sizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent *event) {
  QLabel::resizeEvent(event);
  refresh();
}

void ElidedLabel::changeEvent(QEvent *event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) refresh();
}

void ElidedLabel::refresh() {
  const QString shown = fontMetrics().elidedText(_full, Qt::ElideRight, contentsRect().width() - 2 * margin());
  // Setting a label's text asks for a new layout; skipping an equal text keeps a resize from
  // setting off another round.
  if (shown != text()) setText(shown);
}
