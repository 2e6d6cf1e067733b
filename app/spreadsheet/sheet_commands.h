#pragma once
// The changes the spreadsheet block makes to a sheet, as pure functions on the sheet value: the
// block reads the sheet from its node, applies one of these and writes the sheet back in one
// transaction.
#include <QList>
#include <algorithm>
#include <QString>
#include <functional>
#include <optional>

#include "app/spreadsheet/cell_ref.h"
#include "app/spreadsheet/sheet_data.h"

// The selection of the grid: the rectangle between an anchor and a focus cell (inclusive).
struct SheetSelection {
  std::optional<CellRef> anchor;
  std::optional<CellRef> focus;

  // Every cell of the rectangle, rows (outer) then columns, smaller first; none without both ends.
  QList<CellRef> refs() const;
  bool contains(const CellRef &ref) const;
  // Both ends moved into a sheet of that size (after a row or column went away).
  SheetSelection clampedTo(int rows, int cols) const;
};

// Stores typed text: a non-blank text replaces the cell's raw text (creating the cell); a blank
// text removes a cell without a format and empties one with a format.
void sheetSetRaw(SheetData &sheet, const QString &key, const QString &text);
// Gives every cell of `refs` the format `change` makes of its current one (the empty format when
// it has none); a cell left blank and unformatted is removed.
void sheetMutateFormat(SheetData &sheet, const QList<CellRef> &refs, const std::function<CellFormat(const CellFormat &)> &change);
// Removes the format of every cell of `refs` that exists, and the cell when its text is blank.
void sheetClearFormat(SheetData &sheet, const QList<CellRef> &refs);
// One more row or column (saturating at the largest whole number).
void sheetAddRow(SheetData &sheet);
void sheetAddCol(SheetData &sheet);
// One row or column fewer (the last), dropping the cells outside; nothing at one.
void sheetRemoveRow(SheetData &sheet);
void sheetRemoveCol(SheetData &sheet);

