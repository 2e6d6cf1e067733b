#pragma once
// Whether Shift is held right now, asked by the Enter events (Shift+Enter is a line break inside
// the block). The editor view answers from the key event it is handling; tests set it directly.
#include <functional>

std::function<bool()> &shiftPressedQuery();
bool isShiftPressed();
