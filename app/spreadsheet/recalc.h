#pragma once
// Computes every stored cell of a sheet: plain entries become numbers or texts, formulas are
// parsed and evaluated, fetching the cells they refer to on demand. Each cell is computed at most
// once per run; a formula that reaches a cell still being computed gets "#CIRC!".
#include <QHash>
#include <QString>
#include <QStringList>

#include "app/spreadsheet/values.h"

class SheetData;

// The values of one run, for exactly the stored keys in their order; a key that is not stored
// has no value (none).
struct SheetValues {
  QStringList keys;
  QHash<QString, SheetValue> values;

  SheetValue value(const QString &key) const { return values.value(key); }
};

SheetValues recalc(const SheetData &sheet);
