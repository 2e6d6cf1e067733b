#pragma once
// The desktop's "reduce motion" choice, where the desktop reports one.
#include <optional>

// True when the desktop asks applications for less motion, false when it says it does not; none
// when it does not say.
std::optional<bool> desktopReducesMotion();
