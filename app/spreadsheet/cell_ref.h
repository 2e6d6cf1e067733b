#pragma once
// A cell of a sheet by 0-based row and column, and its A1 text: the column letters in bijective
// base 26 (A … Z, AA …) followed by the 1-based row number.
#include <QString>
#include <climits>
#include <optional>

struct CellRef {
  int row = 0;
  int col = 0;

  // "B1" for row 0, column 1.
  QString a1() const;
  QString toString() const { return a1(); }

  // Trimmed text of ASCII letters (either case) followed by ASCII digits and nothing else; none
  // for anything else, for row number 0 and for a row number beyond the whole numbers.
  static std::optional<CellRef> parse(const QString &text);

  friend bool operator==(const CellRef &a, const CellRef &b) { return a.row == b.row && a.col == b.col; }
  friend bool operator!=(const CellRef &a, const CellRef &b) { return !(a == b); }
};
size_t qHash(const CellRef &ref, size_t seed = 0);

// 0 -> A, 25 -> Z, 26 -> AA, 701 -> ZZ, 702 -> AAA. Negative columns give the empty text.
QString colToLetters(int col);
// The inverse for a run of letters (upper-cased first). A run too long for a whole number
// saturates at INT_MAX, a column beyond every sheet, instead of overflowing.
int lettersToCol(QStringView letters);
