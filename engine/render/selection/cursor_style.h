#pragma once
// How a block draws its caret rectangle: a filled bar (text blocks), a 2-wide border, or a
// translucent cover over the whole block (blocks without text, such as images).
#include <QString>

enum class CursorStyle { verticalLine, outline, cover };

// "CursorStyle." followed by the value's name.
QString toString(CursorStyle style);
