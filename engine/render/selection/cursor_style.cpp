/*
 * Names a caret style as qualified text; a value outside the enumeration gives a null string.
 */
#include "engine/render/selection/cursor_style.h"

QString toString(CursorStyle style) {
  switch (style) {
    case CursorStyle::verticalLine: return QStringLiteral("CursorStyle.verticalLine");
    case CursorStyle::outline: return QStringLiteral("CursorStyle.outline");
    case CursorStyle::cover: return QStringLiteral("CursorStyle.cover");
  }
  return {};
}
