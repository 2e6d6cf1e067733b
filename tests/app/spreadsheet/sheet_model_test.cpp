/*
 * Checks the data under the spreadsheet: a sheet read from and written to Json, the step between
 * A1 text and row and column numbers, and the step between numbers and text. Tables of inputs with
 * their expected results do much of the work, and a failure prints the input or text of its row.
 * CellRef counts from zero while the text counts rows from one, so A1 is {0, 0}. Much of the
 * attention goes to limits, where a value must stop at INT_MAX or be refused and not wrap around.
 */
#include <gtest/gtest.h>

#include <climits>

#include "app/spreadsheet/cell_ref.h"
#include "app/spreadsheet/sheet_data.h"
#include "app/spreadsheet/values.h"
#include "engine/infra/json.h"

namespace sheet_model_test_cases {

Json parse(const char *text) { return Json::parse(text); }

TEST(SheetData, ReadsSizesWithDefaultsTruncationAndSaturation) {
  struct Case {
    const char *data;
    int rows;
    int cols;
  };
  // A size that is missing, null, negative or no number falls back to 5 rows or 4 columns.
  // Fractions are cut off, so 2.9 gives 2, and 1e300 stops at INT_MAX because it does not fit in
  // an int.
  const Case cases[] = {
      {R"({})", 5, 4},
      {R"({"rows": null, "cols": null})", 5, 4},
      {R"({"rows": 2.9})", 2, 4},
      {R"({"rows": -3, "cols": -1.5})", 5, 4},
      {R"({"rows": "7", "cols": true})", 5, 4},
      {R"({"rows": 100000000, "cols": 1e300})", 100000000, INT_MAX},
  };
  for (const Case &c : cases) {
    const SheetData sheet = SheetData::fromJson(parse(c.data));
    EXPECT_EQ(sheet.rows, c.rows) << c.data;
    EXPECT_EQ(sheet.cols, c.cols) << c.data;
  }
}

TEST(SheetData, WritesKeysInOrderAndDropsBlankUnformattedCells) {
  // B2 is blank without a format and is dropped, while C1 keeps its spaces because it is bold. The
  // false italic of D1 is not written, and the text "yes" is no boolean, so E1 loses its format
  // entirely.
  const SheetData sheet = SheetData::fromJson(parse(R"~({"cells": {
      "B2": {"raw": "  "},
      "A1": {"raw": "=SUM(A2:A3)", "fmt": {"align": "right", "bold": true, "fg": "0xFF112233", "size": 14.5}},
      "C1": {"raw": "  ", "fmt": {"bold": true}},
      "D1": {"fmt": {"bg": "0xFFFFEEDD", "italic": false}},
      "E1": {"raw": "x", "fmt": {"italic": "yes"}}
  }, "cols": 6, "rows": 3})~"));
  // Compared as text, because the order of the keys is part of the result: rows come before cols
  // although the input has them the other way round.
  EXPECT_EQ(sheet.toJson().dump(),
            R"~({"rows":3,"cols":6,"cells":{"A1":{"raw":"=SUM(A2:A3)","fmt":{"fg":"0xFF112233","size":14.5,"bold":true,)~"
            R"("align":"right"}},"C1":{"raw":"  ","fmt":{"bold":true}},"D1":{"fmt":{"bg":"0xFFFFEEDD"}},"E1":{"raw":"x"}}})");
}

TEST(SheetData, RoundTripsEveryFormatKey) {
  // The keys stand in the order in which they are written, so the text must come back unchanged,
  // including the .0 of the size.
  const char *text =
      R"({"rows":2,"cols":2,"cells":{"A1":{"raw":"5","fmt":{"fg":"0xFF000000","bg":"0xFFFFFFFF","font":"Lora",)"
      R"("size":12.0,"bold":true,"italic":true,"underline":true,"strike":true,"align":"center"}}}})";
  EXPECT_EQ(SheetData::fromJson(parse(text)).toJson().dump(), text);
}

TEST(CellFormat, CopyWithClearsWinOverValues) {
  const CellFormat f = CellFormat{}.copyWith({.bg = QStringLiteral("0xFF000000"), .bold = true});
  // bg and clearBg come in the same call, and the clearing wins. Bold is not mentioned and is
  // carried over from f.
  const CellFormat g = f.copyWith({.bg = QStringLiteral("0xFFFFFFFF"), .size = 12, .clearBg = true});
  EXPECT_FALSE(g.bg);
  EXPECT_TRUE(g.bold);
  EXPECT_EQ(g.size, 12);
  // The background is already gone, so without bold and size nothing is left. A false bold counts
  // as not set.
  EXPECT_TRUE(g.copyWith({.bold = false, .clearSize = true}).isEmpty());
}

TEST(CellRef, ParsesA1Text) {
  struct Case {
    const char *text;
    std::optional<CellRef> ref;
  };
  // AB is 1 * 26 + 2 = 28 counted from one, so column 27. Row 0 does not exist, and a row number
  // too large for an int gives no reference.
  const Case cases[] = {
      {"A1", CellRef{0, 0}},       {"ab10", CellRef{9, 27}},   {" AB10 ", CellRef{9, 27}},
      {"A0", std::nullopt},        {"1A", std::nullopt},       {"A1B", std::nullopt},
      {"", std::nullopt},          {"A", std::nullopt},        {"A99999999999", std::nullopt},
      {"A2147483647", CellRef{INT_MAX - 1, 0}},
  };
  for (const Case &c : cases) EXPECT_EQ(CellRef::parse(QString::fromLatin1(c.text)), c.ref) << c.text;
  EXPECT_EQ((CellRef{0, 1}).a1(), QStringLiteral("B1"));
}

TEST(CellRef, LettersAndColumnsAreInverseAndLongRunsSaturate) {
  // The letters have no zero, so AA follows Z directly: 25, then 26. ZZ is 26 * 26 + 26 - 1 = 701,
  // and AAA is the next.
  const QStringList letters = {QStringLiteral("A"), QStringLiteral("Z"), QStringLiteral("AA"), QStringLiteral("AB"),
                               QStringLiteral("ZZ"), QStringLiteral("AAA")};
  const QList<int> cols = {0, 25, 26, 27, 701, 702};
  for (int i = 0; i < letters.size(); ++i) {
    EXPECT_EQ(colToLetters(cols[i]), letters[i]);
    EXPECT_EQ(lettersToCol(letters[i]), cols[i]);
  }
  // ASSERT stops at the first column that differs, where EXPECT could print thousands of failures.
  for (int col = 0; col < 20000; ++col) ASSERT_EQ(lettersToCol(colToLetters(col)), col);
  for (int col : {INT_MAX - 1, INT_MAX / 26, 123456789}) EXPECT_EQ(lettersToCol(colToLetters(col)), col);
  EXPECT_EQ(lettersToCol(QString(40, QLatin1Char('Z'))), INT_MAX);
  // A column that is too large is kept at INT_MAX and still gives a reference, unlike a row that
  // is too large, which is refused.
  EXPECT_EQ(CellRef::parse(QString(40, QLatin1Char('Z')) + QStringLiteral("1"))->col, INT_MAX);
}

TEST(FormatValue, ShowsEachKindOfValue) {
  struct Case {
    SheetValue value;
    const char *text;
  };
  // Whole numbers lose their decimals below 1e15, keep .0 from there, and take an exponent at
  // 1e21. On the small side 0.000001 is written out and 1e-7 is not. Negative zero shows as 0, and
  // infinity and NaN show as a division by zero.
  const Case cases[] = {
      {std::monostate{}, ""},
      {3.0, "3"},
      {-2.0, "-2"},
      {-0.0, "0"},
      {2.5, "2.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e15, "1000000000000000.0"},
      {1e21, "1e+21"},
      {1.5e21, "1.5e+21"},
      {123456789012345.0, "123456789012345"},
      {1e-7, "1e-7"},
      {0.000001, "0.000001"},
      {-1.25e-8, "-1.25e-8"},
      {std::numeric_limits<double>::infinity(), "#DIV/0!"},
      {std::nan(""), "#DIV/0!"},
      {true, "WAAR"},
      {false, "ONWAAR"},
      {QStringLiteral("tekst"), "tekst"},
      {SheetError::ref(), "#REF!"},
  };
  for (const Case &c : cases) EXPECT_EQ(formatValue(c.value), QString::fromUtf8(c.text)) << c.text;
  // sheetNumberText keeps the .0 that formatValue leaves out for small whole numbers.
  EXPECT_EQ(sheetNumberText(5), QStringLiteral("5.0"));
  EXPECT_EQ(sheetNumberText(1e20), QStringLiteral("100000000000000000000.0"));
}

TEST(SheetNumber, ReadsTheNumberSyntaxOnly) {
  // The no-break space and the byte order mark are trimmed like ordinary spaces. The decimal sign
  // is a point, so 1,5 is a text, and trailing characters make the whole input invalid.
  const QList<std::pair<QString, std::optional<double>>> cases = {
      {QStringLiteral("12"), 12},          {QStringLiteral("-3.5"), -3.5},        {QStringLiteral(".5"), 0.5},
      {QStringLiteral("5."), 5},           {QStringLiteral("1e3"), 1000},         {QStringLiteral("+2"), 2},
      {QStringLiteral(" 7\u00A0"), 7},     {QStringLiteral("\uFEFF8"), 8},        {QStringLiteral("1E-2"), 0.01},
      {QStringLiteral("1,5"), std::nullopt}, {QStringLiteral("12abc"), std::nullopt}, {QStringLiteral("0x10"), std::nullopt},
      {QStringLiteral("5%"), std::nullopt}, {QStringLiteral("."), std::nullopt},   {QStringLiteral("1e"), std::nullopt},
      {QStringLiteral(""), std::nullopt},  {QStringLiteral("-Infinity"), -std::numeric_limits<double>::infinity()},
  };
  for (const auto &[text, expected] : cases) EXPECT_EQ(parseSheetNumber(text), expected) << text.toStdString();
  // NaN is not equal to itself, so it could not pass the comparison in the table.
  EXPECT_TRUE(std::isnan(*parseSheetNumber(QStringLiteral("NaN"))));
}

}  // namespace sheet_model_test_cases
