#pragma once
// A tooltip that waits its own time before it shows, in place of the style's 700 ms.
class QWidget;

// The widget's property that holds the wait, for whoever reads a window's widgets.
inline constexpr const char *toolTipDelayProperty = "toolTipDelayMs";

// From now on `widget`'s tooltip shows after the pointer rests `ms` on it.
void setToolTipDelay(QWidget &widget, int ms);
