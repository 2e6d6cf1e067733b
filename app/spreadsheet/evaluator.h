#pragma once
// Evaluates one formula tree against the cells it refers to. Errors are values: every operator,
// comparison and known function passes on the first error it meets.
#include <functional>

#include "app/spreadsheet/cell_ref.h"
#include "app/spreadsheet/values.h"

class Expr;

// Where a formula's references get their values.
class CellResolver {
 public:
  virtual ~CellResolver() = default;
  virtual SheetValue resolve(const CellRef &ref) = 0;
  // Hands the values of the rectangle between two corners to `visit`, rows from the smaller to the
  // larger (outer), columns likewise (inner), until `visit` answers false. Cells that are certainly
  // empty may be skipped. The default asks `resolve` for every cell.
  virtual void visitRange(const CellRef &from, const CellRef &to, const std::function<bool(const SheetValue &)> &visit);
};

SheetValue evaluateExpr(const Expr &expr, CellResolver &resolver);
SheetValue evaluateExpr(const Expr &expr, const std::function<SheetValue(const CellRef &)> &resolver);

// The conversions of the formula language, exposed for the places that show values the same way.
// `_num`: operands of arithmetic. An error stays; none 0; truth 1/0; a text its number or "#VALUE!".
SheetValue sheetToNumber(const SheetValue &value);
