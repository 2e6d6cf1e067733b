/*
 * Works out which cells a selection covers and edits a sheet in place through its cell lookup,
 * setCell and removeCell. Each edit copies the stored cell, changes the copy and puts it back, so
 * the half of the cell that isn't being edited survives. Cells left with neither text nor format
 * are removed rather than stored empty. Shrinking the sheet lowers the size first and then lets
 * prune drop what falls outside.
 */
#include "app/spreadsheet/sheet_commands.h"

#include <algorithm>
#include <climits>

QList<CellRef> SheetSelection::refs() const {
  if (!anchor || !focus) return {};
  QList<CellRef> out;
  // The two ends may lie in any order: an anchor at row 4 and a focus at row 1 still give rows 1
  // to 4.
  const int r0 = std::min(anchor->row, focus->row), r1 = std::max(anchor->row, focus->row);
  const int c0 = std::min(anchor->col, focus->col), c1 = std::max(anchor->col, focus->col);
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) out << CellRef{r, c};
  return out;
}

bool SheetSelection::contains(const CellRef &ref) const {
  if (!anchor || !focus) return false;
  return ref.row >= std::min(anchor->row, focus->row) && ref.row <= std::max(anchor->row, focus->row) &&
         ref.col >= std::min(anchor->col, focus->col) && ref.col <= std::max(anchor->col, focus->col);
}

SheetSelection SheetSelection::clampedTo(int rows, int cols) const {
  auto clamp = [rows, cols](const std::optional<CellRef> &ref) -> std::optional<CellRef> {
    if (!ref) return std::nullopt;
    // The inner max keeps the upper bound from dropping below 0, which std::clamp doesn't allow;
    // with rows at 0 an end lands on row 0.
    return CellRef{std::clamp(ref->row, 0, std::max(0, rows - 1)), std::clamp(ref->col, 0, std::max(0, cols - 1))};
  };
  return SheetSelection{clamp(anchor), clamp(focus)};
}

void sheetSetRaw(SheetData &sheet, const QString &key, const QString &text) {
  if (!text.trimmed().isEmpty()) {
    // Starting from the stored cell carries its format over to the new text.
    Cell cell = sheet.cell(key) ? *sheet.cell(key) : Cell{};
    cell.raw = text;
    sheet.setCell(key, cell);
    return;
  }
  const Cell *cell = sheet.cell(key);
  if (!cell) return;
  if (!cell->fmt || cell->fmt->isEmpty()) {
    sheet.removeCell(key);
  } else {
    Cell kept = *cell;
    kept.raw.clear();
    sheet.setCell(key, kept);
  }
}

void sheetMutateFormat(SheetData &sheet, const QList<CellRef> &refs, const std::function<CellFormat(const CellFormat &)> &change) {
  for (const CellRef &ref : refs) {
    const QString key = ref.a1();
    Cell cell = sheet.cell(key) ? *sheet.cell(key) : Cell{};
    cell.fmt = change(cell.fmt.value_or(CellFormat{}));
    // Tested after the change, since removing the last bit of formatting can leave nothing worth
    // storing.
    if (cell.raw.trimmed().isEmpty() && cell.fmt->isEmpty()) {
      sheet.removeCell(key);
    } else {
      sheet.setCell(key, cell);
    }
  }
}

void sheetClearFormat(SheetData &sheet, const QList<CellRef> &refs) {
  for (const CellRef &ref : refs) {
    const QString key = ref.a1();
    const Cell *cell = sheet.cell(key);
    if (!cell) continue;
    if (cell->raw.trimmed().isEmpty()) {
      sheet.removeCell(key);
    } else {
      Cell kept = *cell;
      kept.fmt.reset();
      sheet.setCell(key, kept);
    }
  }
}

void sheetAddRow(SheetData &sheet) {
  if (sheet.rows < INT_MAX) ++sheet.rows;
}

void sheetAddCol(SheetData &sheet) {
  if (sheet.cols < INT_MAX) ++sheet.cols;
}

void sheetRemoveRow(SheetData &sheet) {
  if (sheet.rows <= 1) return;
  // Must come before prune, which compares the cells with the current size.
  --sheet.rows;
  sheet.prune();
}

void sheetRemoveCol(SheetData &sheet) {
  if (sheet.cols <= 1) return;
  --sheet.cols;
  sheet.prune();
}
