#pragma once
// Small operations on styled runs and their formats.
#include <QTextCharFormat>

#include "engine/editor/editor_component/style/text_span.h"

namespace TextStyleExtensions {
// `base` with every property that `other` sets taken from `other`; underline and strike-through
// add up (a run can carry both).
QTextCharFormat combine(const QTextCharFormat &base, const QTextCharFormat &other);
}  // namespace TextStyleExtensions

namespace TextSpanExtensions {
// The span with its own style combined with `style` and its children updated the same way.
TextSpan updateTextStyle(const TextSpan &span, const QTextCharFormat &style);
}  // namespace TextSpanExtensions
