/*
 * Places, paints and hit-tests the tags as chips. setTags() stores the sorted list, and from then
 * on chipRects() alone decides where each chip goes. Height, painting and taps all ask it with a
 * width, so a chip is tapped exactly where it is drawn.
 */
#include "app/shell/sidebar/tag_chips.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

TagChips::TagChips(QWidget *parent) : QWidget(parent) {
  QFont f = font();
  f.setPixelSize(12);
  setFont(f);
  setCursor(Qt::PointingHandCursor);
  // Inside its section's scroller the chips take the width given and as many lines as they need.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void TagChips::setTags(QList<std::pair<QString, int>> tags) {
  // Stable, so tags that differ only in case keep the order they came in.
  std::stable_sort(tags.begin(), tags.end(),
                   [](const auto &a, const auto &b) { return a.first.toLower() < b.first.toLower(); });
  _tags = std::move(tags);
  updateGeometry();
  update();
}

QString TagChips::label(int i) const {
  return QStringLiteral("#") + _tags.at(i).first + QStringLiteral("  ") + QString::number(_tags.at(i).second);
}

QList<QRect> TagChips::chipRects(int width) const {
  QList<QRect> rects;
  const QFontMetrics fm(font());
  const int h = fm.height() + 8;
  int x = 16, y = 0;
  for (int i = 0; i < _tags.size(); ++i) {
    const int w = fm.horizontalAdvance(label(i)) + 16;
    // The first chip of a line stays there however wide it is, so a very wide one leaves no empty
    // line above it. At width 240 the limit is 228: of chips 100 wide the second ends at 222 and
    // fits, the third wraps.
    if (x > 16 && x + w > width - 12) {
      x = 16;
      y += h + 6;
    }
    rects.append(QRect(x, y, w, h));
    x += w + 6;
  }
  return rects;
}

int TagChips::heightForWidth(int width) const {
  const QList<QRect> rects = chipRects(width);
  // bottom() is the last pixel row inside the rectangle, hence the 1; the 6 is a gap below.
  return rects.isEmpty() ? 0 : rects.last().bottom() + 1 + 6;
}

QSize TagChips::sizeHint() const { return {240, heightForWidth(240)}; }

void TagChips::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QList<QRect> rects = chipRects(width());
  for (int i = 0; i < rects.size(); ++i) {
    p.setPen(palette().color(QPalette::Mid));
    p.setBrush(palette().color(QPalette::AlternateBase));
    p.drawRoundedRect(QRectF(rects[i]).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rects[i], Qt::AlignCenter, label(i));
  }
}

void TagChips::mouseReleaseEvent(QMouseEvent *event) {
  const QList<QRect> rects = chipRects(width());
  for (int i = 0; i < rects.size(); ++i)
    if (rects[i].contains(event->position().toPoint()) && onTag) onTag(_tags.at(i).first);
}
