/*
 * Converts between 0-based rows and columns and A1 text. Writing fills a small stack buffer from
 * its end, because digits and letters both come out last character first; parsing takes the letter
 * run, then the digit run, and leaves the letters to lettersToCol.
 */
#include "app/spreadsheet/cell_ref.h"

#include <QHash>
#include <algorithm>

size_t qHash(const CellRef &ref, size_t seed) { return qHashMulti(seed, ref.row, ref.col); }

namespace detail_cell_ref {

// Writes the letters right-aligned into `end`'s buffer; returns where they start. Seven letters
// hold every int.
char16_t *writeLetters(qint64 n, char16_t *end) {
  char16_t *p = end;
  while (n > 0) {
    *--p = char16_t(u'A' + (n - 1) % 26);
    // The minus one lets Z stand without a carry: 28 writes B (27 % 26 = 1), then 27 / 26 = 1
    // writes A, giving "AB".
    n = (n - 1) / 26;
  }
  return p;
}

}  // namespace detail_cell_ref

QString colToLetters(int col) {
  if (col < 0) return {};
  char16_t buffer[8];
  const char16_t *start = detail_cell_ref::writeLetters(qint64(col) + 1, buffer + 8);
  return QString(reinterpret_cast<const QChar *>(start), buffer + 8 - start);
}

int lettersToCol(QStringView letters) {
  qint64 value = 0;
  for (QChar c : letters) {
    const char16_t u = c.toUpper().unicode();
    value = value * 26 + (qint64(u) - 64);
    if (value > qint64(INT_MAX)) return INT_MAX;
  }
  // "AB" sums to 1 * 26 + 2 = 28 and so gives column 27; an empty run gives -1.
  return int(std::max<qint64>(value - 1, -1));
}

QString CellRef::a1() const {
  // Built in one buffer: references are made for every cell a formula touches.
  char16_t buffer[24];
  char16_t *end = buffer + 24;
  char16_t *p = end;
  for (qint64 n = qint64(row) + 1; n > 0; n /= 10) *--p = char16_t(u'0' + n % 10);
  p = col >= 0 ? detail_cell_ref::writeLetters(qint64(col) + 1, p) : p;
  return QString(reinterpret_cast<const QChar *>(p), end - p);
}

std::optional<CellRef> CellRef::parse(const QString &text) {
  const QString t = text.trimmed();
  qsizetype i = 0;
  auto isLetter = [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
  auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
  while (i < t.size() && isLetter(t[i])) ++i;
  const qsizetype letters = i;
  qint64 number = 0;
  while (i < t.size() && isDigit(t[i])) {
    number = number * 10 + (t[i].unicode() - u'0');
    // Checked at each digit, so a long digit run stops before the 64-bit number can overflow.
    if (number > qint64(INT_MAX)) return std::nullopt;
    ++i;
  }
  if (letters == 0 || i == letters || i != t.size() || number == 0) return std::nullopt;
  // Leading zeros are accepted, so "b07" gives row 6, column 1, whose a1() is "B7".
  return CellRef{int(number - 1), lettersToCol(QStringView(t).left(letters))};
}
