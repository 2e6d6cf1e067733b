#pragma once
// Numbers written as text (JSON, CSS, exports) all go through these two functions.
#include <QString>

// Shortest digits that read back to the same double; integral values have no decimal point
// ("14", "0.1", "1e+21" for huge values).
QString formatShortest(double value);

// Exactly `decimals` digits after the point, halves rounded away from zero on the decimal digits
// a person sees (2.675 -> "2.68", -0.5 with 0 decimals -> "-1").
QString formatFixed(double value, int decimals);
