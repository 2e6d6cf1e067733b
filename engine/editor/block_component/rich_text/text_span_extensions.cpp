/*
 * Layers one character format over another, for a single format or a whole tree of spans, working
 * on copies so that the arguments stay unchanged.
 */
#include "engine/editor/block_component/rich_text/text_span_extensions.h"

namespace TextStyleExtensions {

QTextCharFormat combine(const QTextCharFormat &base, const QTextCharFormat &other) {
  QTextCharFormat result = base;
  // Both are read before merge(), because an explicit false in `other` would overwrite a true in
  // `base`: underlined text combined with underline off stays underlined.
  const bool underline = base.fontUnderline() || other.fontUnderline();
  const bool strikeOut = base.fontStrikeOut() || other.fontStrikeOut();
  result.merge(other);
  if (underline) result.setFontUnderline(true);
  if (strikeOut) result.setFontStrikeOut(true);
  return result;
}

}  // namespace TextStyleExtensions

namespace TextSpanExtensions {

TextSpan updateTextStyle(const TextSpan &span, const QTextCharFormat &style) {
  TextSpan result = span;
  result.style = TextStyleExtensions::combine(span.style, style);
  // A child is combined from its own style, not from the parent's result, so the parent's other
  // properties don't leak into it.
  for (TextSpan &child : result.children) child = updateTextStyle(child, style);
  return result;
}

}  // namespace TextSpanExtensions
