/*
 * Draws the drop hint: a wash across the whole overlay, then a bordered box with an icon and one
 * line of text. Painting asks boxRect for the box each time, so no geometry is stored and a resize
 * recentres it. boxRect and the text drawing share hintFont, which keeps the measured width and
 * the drawn text in step.
 */
#include "app/page/drop_overlay.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "app/theme/app_theme.h"
#include "app/theme/material_icons.h"

namespace detail_drop_overlay {
constexpr int glyphSize = 24;
constexpr int gap = 10;
constexpr int padX = 20;
constexpr int padY = 14;
constexpr int border = 2;
constexpr int radius = 12;
}  // namespace detail_drop_overlay

DropOverlay::DropOverlay(AppPalette palette, QWidget *parent) : QWidget(parent), _palette(palette) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
}

QFont DropOverlay::hintFont() const {
  QFont font = this->font();
  font.setWeight(QFont::DemiBold);
  return font;
}

QRect DropOverlay::boxRect() const {
  using namespace detail_drop_overlay;
  const QFontMetrics metrics(hintFont());
  // Padding, icon, gap, text and padding: a hint 250 px wide gives 20 + 24 + 10 + 250 + 20 = 324
  // px. The height is 52 px until the font stands taller than the 24 px icon.
  const int width = padX + glyphSize + gap + metrics.horizontalAdvance(hint()) + padX;
  const int height = padY + std::max(glyphSize, metrics.height()) + padY;
  return QRect((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void DropOverlay::paintEvent(QPaintEvent *) {
  using namespace detail_drop_overlay;
  QPainter painter(this);
  const QColor primary = palette().color(QPalette::Highlight);
  QColor wash = primary;
  wash.setAlphaF(0.08);
  painter.fillRect(rect(), wash);

  // The window's palette carries no highest surface container: the theme of its brightness does.
  const bool dark = palette().color(QPalette::Window).lightness() < 128;
  const QColor fill = QColor::fromRgba(buildAppTheme(dark ? Brightness::dark : Brightness::light, _palette).scheme.surfaceContainerHighest);
  const QRect box = boxRect();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(primary, border));
  painter.setBrush(fill);
  // The pen straddles the path: one pixel in from the edge, its two pixels fill the edge exactly.
  const qreal inset = border / 2.0;
  painter.drawRoundedRect(QRectF(box).adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);

  const QRect content = box.adjusted(padX, padY, -padX, -padY);
  painter.setFont(materialIconFont(glyphSize));
  painter.setPen(primary);
  painter.drawText(QRect(content.left(), content.top() + (content.height() - glyphSize) / 2, glyphSize, glyphSize), Qt::AlignCenter,
                   QStringLiteral("download"));
  painter.setFont(hintFont());
  painter.setPen(palette().color(QPalette::Text));
  // The text starts 34 px into the content, after the icon and its gap, the same offset the width
  // in boxRect counts on.
  painter.drawText(content.adjusted(glyphSize + gap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, hint());
}
