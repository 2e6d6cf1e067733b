/*
 * Checks spreadsheet calculation from raw cell text to shown result: a sheet is filled with texts,
 * recalc turns it into values, and formatValue gives the text that is compared. sheetOf builds the
 * sheet, shown recalculates and formats one cell, and evaluated puts a formula among fixed inputs,
 * so the big table needs just a formula and its result. The later tests load the calculation with
 * cycles, long chains, deep or long formulas and huge ranges. The last one calls evaluateExpr
 * directly with a resolver of its own. Each test builds its own data, so they share no state and
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "app/spreadsheet/evaluator.h"
#include "app/spreadsheet/formula.h"
#include "app/spreadsheet/recalc.h"
#include "app/spreadsheet/sheet_data.h"

namespace recalc_test_cases {

// The grid size decides which references exist: with the default five rows and four columns,
// =SUM(A1:E1) gives #REF! because E is a fifth column.
SheetData sheetOf(const QList<std::pair<QString, QString>> &cells, int rows = 5, int cols = 4) {
  SheetData sheet;
  sheet.rows = rows;
  sheet.cols = cols;
  for (const auto &[key, raw] : cells) sheet.setCell(key, Cell{raw, std::nullopt});
  return sheet;
}

// Recalculates the whole sheet on each call, so a test that reads several cells of a large sheet
// calls recalc itself once and keeps the values.
QString shown(const SheetData &sheet, const QString &key) { return formatValue(recalc(sheet).value(key)); }

// One formula in D5 over fixed inputs: A1 1, A2 2, A3 empty, B1 abc, B2 " 5 ", B3 =1/0, C1 WAAR (a text).
QString evaluated(const QString &formula) {
  // D5 is the last cell of the default grid and lies outside the ranges in the table, such as
  // A1:B3, so the formula does not refer to itself. A3 is not stored at all.
  SheetData sheet = sheetOf({{QStringLiteral("A1"), QStringLiteral("1")},
                             {QStringLiteral("A2"), QStringLiteral("2")},
                             {QStringLiteral("B1"), QStringLiteral("abc")},
                             {QStringLiteral("B2"), QStringLiteral(" 5 ")},
                             {QStringLiteral("B3"), QStringLiteral("=1/0")},
                             {QStringLiteral("C1"), QStringLiteral("WAAR")},
                             {QStringLiteral("D5"), formula}});
  return shown(sheet, QStringLiteral("D5"));
}

// The error rows fix the order of evaluation. The left operand is converted before the right one
// counts, so =B3+"x" gives #DIV/0! and ="x"+B3 gives #VALUE!. An unknown function name wins over
// an error in its arguments, and IF leaves the branch it does not take alone, so =IF(1;5;1/0) is
// 5.
TEST(Recalc, ShowsEveryFormulaAsTheTableSays) {
  // Some results are easy to break. ROUND takes halves away from zero, so -2.5 becomes -3, but
  // 1.005 is stored as a double just below that value and rounds to 1. Negative zero sorts below
  // zero: =-0<0 is WAAR and =-0=0 is ONWAAR. SUM passes over texts that are no number, so B1:B2
  // with abc and " 5 " gives 5.
  const QList<std::pair<const char *, const char *>> cases = {
      // arithmetic and references
      {"=A1+A2", "3"},
      {"=A1+A2*2", "5"},
      {"=A3+1", "1"},
      {"=A3", ""},
      {"=-A2", "-2"},
      {"=7/2", "3.5"},
      {"=0.1+0.2", "0.30000000000000004"},
      // errors
      {"=1/0", "#DIV/0!"},
      {"=0/0", "#DIV/0!"},
      {"=1+\"abc\"", "#VALUE!"},
      {"=1+\" 5 \"", "6"},
      {"=B1*2", "#VALUE!"},
      {"=B2*2", "10"},
      {"=Z99", "#REF!"},
      {"=SUM(A1:E1)", "#REF!"},
      {"=SUM(A1:A99999999)", "#REF!"},
      {"=SUM(B3;A99999999)", "#DIV/0!"},
      {"=A1:B2", "#VALUE!"},
      {"=FOO(1)", "#NAME?"},
      {"=FOO(1/0)", "#NAME?"},
      {"=SUM(1,2)", "#NAME?"},
      {"=", "#NAME?"},
      {"=B3+\"x\"", "#DIV/0!"},
      {"=\"x\"+B3", "#VALUE!"},
      // functions
      {"=SUM(A1:A3)", "3"},
      {"=SUM(A1:B3)", "#DIV/0!"},
      {"=SUM(\"5\";1)", "6"},
      {"=SUM(B1:B2)", "5"},
      {"=SUM(C1;A1)", "1"},
      {"=AVERAGE(A1:A3)", "1.5"},
      {"=AVG(A1;A2;4)", "2.3333333333333335"},
      {"=AVERAGE()", "#DIV/0!"},
      {"=MIN()", "0"},
      {"=MAX()", "0"},
      {"=MIN(A1:A2;-4)", "-4"},
      {"=MAX(A1:A2;B2)", "5"},
      {"=COUNT(A1:A3)", "2"},
      {"=COUNT(A1;B1;A3)", "1"},
      {"=IF(1>2;5)", "ONWAAR"},
      {"=IF(B1;1;2)", "2"},
      {"=IF(A1;\"ja\";\"nee\")", "ja"},
      {"=IF(1)", "#VALUE!"},
      {"=IF(1;5;1/0)", "5"},
      {"=IF(1/0;5;6)", "#DIV/0!"},
      {"=IF(C1;1;2)", "2"},
      {"=ROUND(2.5;0)", "3"},
      {"=ROUND(-2.5;0)", "-3"},
      {"=ROUND(1234.5;-2)", "1200"},
      {"=ROUND(3.14159;2.9)", "3.14"},
      {"=ROUND(1.005;2)", "1"},
      {"=ROUND(1)", "#VALUE!"},
      {"=ROUND(1;\"Infinity\")", "#VALUE!"},
      {"=ROUND(B1;1)", "#VALUE!"},
      // comparisons and conversions
      {"=A3=0", "WAAR"},
      {"=A3=\"\"", "WAAR"},
      {"=\"B\"<\"a\"", "WAAR"},
      {"=2<\"abc\"", "WAAR"},
      {"=5=\"5.0\"", "WAAR"},
      {"=-0=0", "ONWAAR"},
      {"=-0<0", "WAAR"},
      {"=1<>2", "WAAR"},
      {"=B2=5", "WAAR"},
      {"=C1=\"WAAR\"", "WAAR"},
      {"=(1<2)=1", "WAAR"},
      {"=(1<2)+1", "2"},
      {"=B3=1", "#DIV/0!"},
      {"=1>=B3", "#DIV/0!"},
  };
  for (const auto &[formula, expected] : cases)
    EXPECT_EQ(evaluated(QString::fromUtf8(formula)), QString::fromUtf8(expected)) << formula;
}

TEST(Recalc, LiteralsAreNumbersOrTrimmedTexts) {
  const SheetData sheet = sheetOf({{QStringLiteral("A1"), QStringLiteral(" 1e3 ")},
                                   {QStringLiteral("A2"), QStringLiteral(" tekst ")},
                                   {QStringLiteral("A3"), QStringLiteral("   ")}});
  const SheetValues values = recalc(sheet);
  // The blank cell keeps its key although its value is empty, so a key in the result does not mean
  // there is something to show.
  EXPECT_EQ(values.keys, (QStringList{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3")}));
  // std::get throws when the variant holds another type, so this checks the kind of value as well
  // as the number.
  EXPECT_EQ(std::get<double>(values.value(QStringLiteral("A1"))), 1000);
  EXPECT_EQ(std::get<QString>(values.value(QStringLiteral("A2"))), QStringLiteral("tekst"));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(values.value(QStringLiteral("A3"))));
}

TEST(Recalc, CyclesGiveCircAndFlowOn) {
  // A1 and B1 refer to each other and C1 to itself. D1 is on no cycle but reads A1 and takes over
  // its error. A2 names itself in the branch that IF skips, so it never needs its own value and
  // gives 2.
  const SheetData sheet = sheetOf({{QStringLiteral("A1"), QStringLiteral("=B1")},
                                   {QStringLiteral("B1"), QStringLiteral("=A1")},
                                   {QStringLiteral("C1"), QStringLiteral("=C1")},
                                   {QStringLiteral("D1"), QStringLiteral("=A1+1")},
                                   {QStringLiteral("A2"), QStringLiteral("=IF(1;2;A2)")}});
  for (const char *key : {"A1", "B1", "C1", "D1"}) EXPECT_EQ(shown(sheet, QString::fromLatin1(key)), QStringLiteral("#CIRC!")) << key;
  EXPECT_EQ(shown(sheet, QStringLiteral("A2")), QStringLiteral("2"));
}

TEST(Recalc, ALongChainOfReferencesNeedsNoDeepStack) {
  // Row i of column A holds n - i + 1: A100000 is 1, A50000 is 50001 and A1 is 100000. One nested
  // call per reference would go a hundred thousand levels deep.
  const int n = 100000;
  SheetData sheet;
  sheet.rows = n;
  sheet.cols = 2;
  for (int i = 1; i < n; ++i) sheet.setCell(QStringLiteral("A%1").arg(i), Cell{QStringLiteral("=A%1+1").arg(i + 1), std::nullopt});
  sheet.setCell(QStringLiteral("A%1").arg(n), Cell{QStringLiteral("1"), std::nullopt});
  // A cycle at the far end of a second long chain is still found.
  for (int i = 1; i <= n; ++i) sheet.setCell(QStringLiteral("B%1").arg(i), Cell{QStringLiteral("=B%1").arg(i % n + 1), std::nullopt});
  const SheetValues values = recalc(sheet);
  EXPECT_EQ(formatValue(values.value(QStringLiteral("A1"))), QString::number(n));
  EXPECT_EQ(formatValue(values.value(QStringLiteral("A50000"))), QString::number(n - 50000 + 1));
  // i % n + 1 sends B100000 back to B1, so the whole column is one ring and a cell halfway shows
  // the same error as the first.
  EXPECT_EQ(formatValue(values.value(QStringLiteral("B1"))), QStringLiteral("#CIRC!"));
  EXPECT_EQ(formatValue(values.value(QStringLiteral("B77777"))), QStringLiteral("#CIRC!"));
}

TEST(Recalc, DeepFormulasInALongChainStayWithinTheStack) {
  // Each cell's formula is as deep as the parser allows and refers to the next cell at its bottom.
  const int n = 3000;
  SheetData sheet;
  // The extra row keeps the last reference, A3001, inside the grid. It is empty and counts as 0;
  // with n rows it would be #REF! and that error would travel up to A1.
  sheet.rows = n + 1;
  sheet.cols = 1;
  for (int i = 1; i <= n; ++i)
    sheet.setCell(QStringLiteral("A%1").arg(i),
                  Cell{QStringLiteral("=") + QStringLiteral("1+").repeated(400) + QStringLiteral("A%1").arg(i + 1), std::nullopt});
  // Each of the 3000 cells adds 400 to the one below it, which makes 1200000 in A1.
  EXPECT_EQ(formatValue(recalc(sheet).value(QStringLiteral("A1"))), QString::number(400 * n));
}

TEST(Recalc, LongFlatChainsOfOperatorsAreComputed) {
  const int n = 600;
  QStringList column;
  QList<std::pair<QString, QString>> cells;
  for (int i = 1; i <= n; ++i) {
    cells.append({QStringLiteral("A%1").arg(i), QString::number(i)});
    column << QStringLiteral("A%1").arg(i);
  }
  const QString sum = column.join(QLatin1Char('+'));
  // The numbers 1 to 600 add up to 600 * 601 / 2 = 180300, and multiplying each by 1 leaves that
  // unchanged. The subtraction row starts at 1 and takes off 1 a hundred thousand times, which
  // gives -99999.
  const QList<std::pair<QString, QString>> cases = {
      {QLatin1Char('=') + sum, QStringLiteral("180300")},
      {QLatin1Char('=') + column.join(QStringLiteral("*1+")) + QStringLiteral("*1"), QStringLiteral("180300")},
      {QLatin1Char('=') + sum + QStringLiteral("=180300"), QStringLiteral("WAAR")},
      {QStringLiteral("=1") + QStringLiteral("-1").repeated(100'000), QStringLiteral("-99999")},
      // The first error in the chain is its value, wherever it comes.
      {QLatin1Char('=') + sum + QStringLiteral("+1/0+") + sum, QStringLiteral("#DIV/0!")},
  };
  for (const auto &[formula, expected] : cases) {
    // A copy for each case, so that B1 holds one formula and the inputs stay as they were.
    QList<std::pair<QString, QString>> withFormula = cells;
    withFormula.append({QStringLiteral("B1"), formula});
    // The longest formula has about 200000 characters, so a failure prints just its beginning.
    EXPECT_EQ(shown(sheetOf(withFormula, n, 2), QStringLiteral("B1")), expected) << formula.left(40).toStdString();
  }
}

TEST(Recalc, HugeRangesOnAHugeSheetVisitOnlyStoredCells) {
  // The grid has a hundred million rows, so A1:A99999999 fits in it and is no #REF!, as it is on
  // the small sheet. Two cells in it are stored, 2 and 3, hence a sum of 5 and a count of 2.
  SheetData sheet = sheetOf({{QStringLiteral("A1"), QStringLiteral("2")},
                             {QStringLiteral("A90000000"), QStringLiteral("3")},
                             {QStringLiteral("B1"), QStringLiteral("=SUM(A1:A99999999)")},
                             {QStringLiteral("B2"), QStringLiteral("=COUNT(A1:A99999999)")}},
                            100000000, 1000);
  QElapsedTimer timer;
  timer.start();
  const SheetValues values = recalc(sheet);
  // The limit guards against a walk over all 99999999 rows of the range, which both formulas would
  // otherwise make.
  EXPECT_LT(timer.elapsed(), 1000);
  EXPECT_EQ(formatValue(values.value(QStringLiteral("B1"))), QStringLiteral("5"));
  EXPECT_EQ(formatValue(values.value(QStringLiteral("B2"))), QStringLiteral("2"));
}

TEST(Evaluator, AsksTheResolverForEveryReference) {
  QList<QString> asked;
  const ExprPtr tree = parseFormula(QStringLiteral("A1+SUM(B1:C2)"));
  // Each reference is worth 1, so the result counts them: A1 and the four cells of B1:C2 make 5.
  // The order is part of the check as well: a range is read row by row, C1 before B2.
  const SheetValue value = evaluateExpr(*tree, [&](const CellRef &ref) -> SheetValue {
    asked << ref.a1();
    return 1.0;
  });
  EXPECT_EQ(formatValue(value), QStringLiteral("5"));
  EXPECT_EQ(asked, (QList<QString>{QStringLiteral("A1"), QStringLiteral("B1"), QStringLiteral("C1"), QStringLiteral("B2"),
                                   QStringLiteral("C2")}));
}

}  // namespace recalc_test_cases
