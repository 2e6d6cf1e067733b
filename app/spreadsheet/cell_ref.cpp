#include "app/spreadsheet/cell_ref.h"

#include <QHash>
#include <algorithm>

size_t qHash(const CellRef &ref, size_t seed) { return qHashMulti(seed, ref.row, ref.col); }

QString colToLetters(int col) {
  if (col < 0) return {};
  QString letters;
  qint64 n = qint64(col) + 1;
  while (n > 0) {
    const qint64 rem = (n - 1) % 26;
    letters.prepend(QChar(char16_t(u'A' + rem)));
    n = (n - 1) / 26;
  }
  return letters;
}

int lettersToCol(QStringView letters) {
  qint64 value = 0;
  for (QChar c : letters) {
    const char16_t u = c.toUpper().unicode();
    value = value * 26 + (qint64(u) - 64);
    if (value > qint64(INT_MAX)) return INT_MAX;
  }
  return int(std::max<qint64>(value - 1, -1));
}

QString CellRef::a1() const { return colToLetters(col) + QString::number(qint64(row) + 1); }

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
    if (number > qint64(INT_MAX)) return std::nullopt;
    ++i;
  }
  if (letters == 0 || i == letters || i != t.size() || number == 0) return std::nullopt;
  return CellRef{int(number - 1), lettersToCol(QStringView(t).left(letters))};
}
