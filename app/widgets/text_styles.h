#pragma once
// The small text style of notes under a control, secrets and intros (12 px), kept in one place so
// every screen that asks for small text draws the same size.
class QWidget;

inline constexpr int smallTextPixelSize = 12;

// Sets the widget's font to the small body size; family and weight stay.
void setSmallText(QWidget *widget);
