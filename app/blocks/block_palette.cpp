/*
 * Gathers the nine colours a block paints with, from fixed constants without a widget and from its
 * palette otherwise. Both branches fill `BlockColors` by position, so their order has to follow
 * the struct's fields. Since the values share one type, the compiler would not notice two of them
 * swapped.
 */
#include "app/blocks/block_palette.h"

#include <QPalette>
#include <QWidget>

BlockColors blockColors(const QWidget *widget) {
  if (!widget) {
    using namespace BlockPalette;
    return BlockColors{QColor::fromRgba(outline),
                       QColor::fromRgba(outlineVariant),
                       QColor::fromRgba(surfaceContainerHigh),
                       QColor::fromRgba(surfaceContainerHighest),
                       QColor::fromRgba(onSurface),
                       QColor::fromRgba(onSurfaceVariant),
                       QColor::fromRgba(error),
                       QColor::fromRgba(primary),
                       QColor::fromRgba(onPrimary)};
  }
  const QPalette &p = widget->palette();
  // By position, Dark lands in `outline`, BrightText in `error` and HighlightedText in
  // `onPrimary`.
  return BlockColors{p.color(QPalette::Dark),
                     p.color(QPalette::Mid),
                     p.color(QPalette::Button),
                     p.color(QPalette::Midlight),
                     p.color(QPalette::Text),
                     p.color(QPalette::PlaceholderText),
                     p.color(QPalette::BrightText),
                     p.color(QPalette::Highlight),
                     p.color(QPalette::HighlightedText)};
}
