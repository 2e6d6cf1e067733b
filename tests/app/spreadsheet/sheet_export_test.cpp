/*
 * Checks how a sheet stored as Json is written as an HTML table and as a Markdown table, and how
 * the editing commands change a SheetData in place. The export tests hand Json to sheetToHtml and
 * sheetToMarkdown and compare whole tables or single cells as text, so the order of the style
 * declarations counts too. The command tests run a series of edits on one sheet and look at the
 * keys or the Json that remain. There each step builds on the one before, so the order of the
 * lines matters.
 */
#include <gtest/gtest.h>

#include "app/spreadsheet/sheet_commands.h"
#include "app/spreadsheet/sheet_export.h"
#include "engine/infra/json.h"

namespace sheet_export_test_cases {

// Just the opening tag: the caller adds the text and the closing tag. kTd below is a complete
// empty cell.
const QString kH = QStringLiteral("<th style=\"background:#ECEBE9;padding:4px 8px;border:1px solid #ddd;font-weight:600\">");
const QString kTd = QStringLiteral("<td style=\"padding:4px 8px;border:1px solid #ddd;text-align:left\"></td>");

TEST(SheetExport, DefaultSheetAsHtmlAndMarkdown) {
  // An empty object stands for the default sheet of five rows and four columns. The header row
  // starts with an empty corner cell above the row numbers.
  QString html = QStringLiteral("<table style=\"border-collapse:collapse\" border=\"1\">\n<tr>") + kH + QStringLiteral("</th>");
  for (const char *letter : {"A", "B", "C", "D"}) html += kH + QLatin1String(letter) + QStringLiteral("</th>");
  html += QStringLiteral("</tr>\n");
  for (int r = 1; r <= 5; ++r) html += QStringLiteral("<tr>") + kH + QString::number(r) + QStringLiteral("</th>") + kTd.repeated(4) + QStringLiteral("</tr>\n");
  html += QStringLiteral("</table>\n");
  EXPECT_EQ(sheetToHtml(Json::object()), html);
  // Markdown has no row numbers: a line of letters, the separator line and five empty rows.
  EXPECT_EQ(sheetToMarkdown(Json::object()),
            QStringLiteral("| A | B | C | D |\n| --- | --- | --- | --- |\n") + QStringLiteral("|  |  |  |  |\n").repeated(5));
}

TEST(SheetExport, ValuesFormatsAndEscaping) {
  // A1 multiplies the text in B1, which gives #VALUE!, and C1 points outside the grid of one row.
  // The errors and the comparison in D1 show that the export calculates the sheet instead of
  // writing the raw formulas.
  const Json data = Json::parse(R"({"rows": 1, "cols": 4, "cells": {
      "A1": {"raw": "=B1*2", "fmt": {"bold": true, "underline": true, "strike": true, "fg": "0xFF1A2B3C", "size": 14.5}},
      "B1": {"raw": "a<b & c|d", "fmt": {"bg": "#abc", "font": "Lora", "italic": true, "align": "center"}},
      "C1": {"raw": "=Z9"},
      "D1": {"raw": "=1<2", "fmt": {"bg": "0x80FFEEDD", "align": "right"}}}})");
  const QString html = sheetToHtml(data);
  // The first two digits of 0xFF1A2B3C are left out of the CSS colour, and size 14.5 becomes 14px.
  // Underline and strike share one text-decoration, because a second declaration would replace the
  // first. No alignment is stored here, and an error goes to the left.
  EXPECT_TRUE(html.contains(QStringLiteral(
      "<td style=\"padding:4px 8px;border:1px solid #ddd;color:#1A2B3C;font-size:14px;font-weight:bold;"
      "text-decoration:underline line-through;text-align:left\">#VALUE!</td>")))
      << html.toStdString();
  // The stored background #abc leaves no declaration behind. The < and & are escaped, while the
  // pipe has no meaning in HTML and stays as it is.
  EXPECT_TRUE(html.contains(QStringLiteral(
      "<td style=\"padding:4px 8px;border:1px solid #ddd;font-family:Lora;font-style:italic;text-align:center\">"
      "a&lt;b &amp; c|d</td>")))
      << html.toStdString();
  EXPECT_TRUE(html.contains(QStringLiteral(">#REF!</td>")));
  EXPECT_TRUE(html.contains(QStringLiteral("background:#FFEEDD;text-align:right\">WAAR</td>")));
  // In Markdown it is the other way round: an unescaped pipe would start a new column, so it gets
  // a backslash, and < and & are written as they are.
  EXPECT_EQ(sheetToMarkdown(data), QStringLiteral("| A | B | C | D |\n| --- | --- | --- | --- |\n| #VALUE! | a<b & c\\|d | #REF! | WAAR |\n"));
}

TEST(SheetExport, NumbersAlignRightAndStoredStylesCannotLeaveTheAttribute) {
  const Json data = Json::parse(R"~({"rows": 1, "cols": 3, "cells": {
      "A1": {"raw": "5", "fmt": {"font": "x\" onmouseover=\"alert(1)\"><script>;color:red", "align": "left;background:url(x)"}},
      "B1": {"raw": "6", "fmt": {"fg": "0x\"><b>x", "bg": "#12345\""}},
      "C1": {"raw": "7"}}})~");
  const QString html = sheetToHtml(data);
  // Quotes, angle brackets and semicolons drop out of the font name, so the rest remains one value
  // of font-family, with color:red as part of the name. The stored alignment is not a plain known
  // word, so the number falls back to the right.
  EXPECT_TRUE(html.contains(QStringLiteral(
      "<td style=\"padding:4px 8px;border:1px solid #ddd;font-family:x onmouseover=alert(1)scriptcolor:red;"
      "text-align:right\">5</td>")))
      << html.toStdString();
  // Neither of B1's two colours can be read as one, so its style has no colour at all.
  EXPECT_TRUE(html.contains(QStringLiteral("<td style=\"padding:4px 8px;border:1px solid #ddd;text-align:right\">6</td>")));
  // One stray bracket would make these counts differ, but a complete extra tag would not, so the
  // two checks after it look for the tags themselves.
  EXPECT_EQ(html.count(QLatin1Char('<')), html.count(QLatin1Char('>')));
  EXPECT_FALSE(html.contains(QStringLiteral("<script")));
  EXPECT_FALSE(html.contains(QStringLiteral("<b>")));
}

// A sheet of a few bytes may claim 2147483647 rows and columns: it is written up to the grid its
// block shows, whatever the stored numbers.
TEST(SheetExport, StoredSizesAndNumbersAreWrittenWithinWhatTheBlockShows) {
  struct Case {
    const char *data;
    int rows;
    int cols;
    const char *style;  // a declaration of B2's style, when it has one
  };
  // Columns are cut to their maximum first. With both sizes huge, the number of rows then follows
  // from the limit on cells; with three columns the limit on rows applies. Sizes of fonts have
  // bounds as well: 1e300 becomes 400px, 0.5 becomes 1px, and a negative size gives no
  // declaration.
  const Case cases[] = {
      {R"({"rows": 2147483647, "cols": 2147483647})", sheetMaxShownCells / sheetMaxShownCols, sheetMaxShownCols, nullptr},
      {R"({"rows": 1e300, "cols": 3})", sheetMaxShownRows, 3, nullptr},
      {R"({"rows": 40, "cols": 5000})", 40, sheetMaxShownCols, nullptr},
      {R"({"rows": 2, "cols": 2, "cells": {"B2": {"raw": "x", "fmt": {"size": 1e300}}}})", 2, 2, "font-size:400px"},
      {R"({"rows": 2, "cols": 2, "cells": {"B2": {"raw": "x", "fmt": {"size": -1e300}}}})", 2, 2, ""},
      {R"({"rows": 2, "cols": 2, "cells": {"B2": {"raw": "x", "fmt": {"size": 0.5}}}})", 2, 2, "font-size:1px"},
      {R"({"rows": 2, "cols": 2, "cells": {"B2": {"raw": "x", "fmt": {"size": 14.5}}}})", 2, 2, "font-size:14px"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.data);
    const Json data = parseJson(c.data);
    const QString html = sheetToHtml(data);
    // One row more than the sheet has, for the column letters.
    EXPECT_EQ(html.count(QStringLiteral("<tr>")), c.rows + 1);
    EXPECT_EQ(html.count(QStringLiteral("<td")), qsizetype(c.rows) * c.cols);
    // An empty declaration: B2 has a size that no font is drawn with, and its style names none.
    if (c.style && *c.style) {
      EXPECT_TRUE(html.contains(QLatin1String(c.style))) << html.left(2000).toStdString();
    } else if (c.style) {
      EXPECT_FALSE(html.contains(QLatin1String("font-size"))) << html.toStdString();
    }
    // The text ends with a newline, and skipping empty parts drops the piece after it. The letters
    // and the separator then account for two lines besides the rows.
    const QStringList lines = sheetToMarkdown(data).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), c.rows + 2);
    // A pipe stands on both sides of each column, so three columns have four.
    EXPECT_EQ(lines.first().count(QLatin1Char('|')), c.cols + 1);
  }
}

TEST(SheetCommands, TypingClearingAndFormatting) {
  SheetData sheet;
  sheetSetRaw(sheet, QStringLiteral("A1"), QStringLiteral(" 5 "));
  EXPECT_EQ(sheet.rawAt(QStringLiteral("A1")), QStringLiteral(" 5 "));
  sheetMutateFormat(sheet, {CellRef{0, 0}}, [](const CellFormat &f) { return f.copyWith({.bold = true}); });
  // Blank text takes away the raw text but not the cell, since A1 still has its bold format. B1
  // below has no format, so clearing its text removes the whole cell.
  sheetSetRaw(sheet, QStringLiteral("A1"), QStringLiteral("  "));
  EXPECT_EQ(sheet.toJson()["cells"].dump(), R"({"A1":{"fmt":{"bold":true}}})");
  sheetSetRaw(sheet, QStringLiteral("B1"), QStringLiteral("x"));
  sheetSetRaw(sheet, QStringLiteral("B1"), QString());
  EXPECT_FALSE(sheet.hasCell(QStringLiteral("B1")));
  // A size on an empty cell makes a cell of only a format; the standard size removes it again.
  sheetMutateFormat(sheet, {CellRef{2, 2}}, [](const CellFormat &f) { return f.copyWith({.size = 16}); });
  EXPECT_EQ(sheet.toJson()["cells"]["C3"].dump(), R"({"fmt":{"size":16.0}})");
  sheetMutateFormat(sheet, {CellRef{2, 2}}, [](const CellFormat &f) { return f.copyWith({.clearSize = true}); });
  EXPECT_FALSE(sheet.hasCell(QStringLiteral("C3")));
  sheetSetRaw(sheet, QStringLiteral("D4"), QStringLiteral("tekst"));
  sheetMutateFormat(sheet, {CellRef{3, 3}}, [](const CellFormat &f) { return f.copyWith({.italic = true}); });
  // CellRef counts rows and columns from zero, so these are A1, D4 and E5. A1 had nothing but a
  // format and disappears, D4 keeps its text, and E5 has no cell and gets none.
  sheetClearFormat(sheet, {CellRef{0, 0}, CellRef{3, 3}, CellRef{4, 4}});
  EXPECT_EQ(sheet.toJson()["cells"].dump(), R"({"D4":{"raw":"tekst"}})");
}

TEST(SheetCommands, RemovingTheLastColumnPrunesAndTheSelectionIsClamped) {
  SheetData sheet = SheetData::fromJson(Json::parse(
      R"({"rows": 3, "cols": 3, "cells": {"C1": {"raw": "1"}, "A1": {"raw": "2"}, "A9": {"raw": "3"}, "x": {"raw": "4"}, "B3": {"raw": "5"}}})"));
  sheetRemoveCol(sheet);
  // C1 goes with the third column. A9 lies below the three rows and x is no cell reference, so
  // they are gone too.
  EXPECT_EQ(sheet.keys(), (QStringList{QStringLiteral("A1"), QStringLiteral("B3")}));
  sheetRemoveRow(sheet);
  EXPECT_EQ(sheet.keys(), QStringList{QStringLiteral("A1")});
  sheetRemoveCol(sheet);
  // The sheet is already down to one column, and the last one cannot be removed.
  sheetRemoveCol(sheet);
  EXPECT_EQ(sheet.cols, 1);
  // Two rows and one column are left. Both ends are limited separately, so anchor {2,2} becomes
  // {1,0} and focus {0,2} becomes {0,0}.
  const SheetSelection selection{CellRef{2, 2}, CellRef{0, 2}};
  const SheetSelection clamped = selection.clampedTo(sheet.rows, sheet.cols);
  EXPECT_EQ(clamped.anchor, (CellRef{1, 0}));
  EXPECT_EQ(clamped.focus, (CellRef{0, 0}));
  // Both corners belong to the selection: rows 1 to 3 by columns 1 to 3 make nine cells.
  EXPECT_EQ((SheetSelection{CellRef{1, 1}, CellRef{3, 3}}).refs().size(), 9);
}

}  // namespace sheet_export_test_cases
