#pragma once
// The colour `t` of the way from `from` to `to` (0: from, 1: to), alpha included: what a look that
// moves between two theme colours draws at each step.
#include <QColor>

QColor mixColors(const QColor &from, const QColor &to, double t);
