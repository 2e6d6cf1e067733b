/*
 * Turns a sheet's JSON into an HTML or Markdown table of computed values. Both exports read the
 * sheet, run recalc once and then walk the shown rows and columns, looking up each value by its A1
 * key. Positions without a stored cell are still written, as empty cells, so that the columns line
 * up. The HTML path also builds an inline style per cell, with colours, fonts and alignments
 * filtered before they reach the attribute.
 */
#include "app/spreadsheet/sheet_export.h"

#include <QStringList>
#include <cmath>
#include <optional>

#include "app/spreadsheet/cell_ref.h"
#include "app/spreadsheet/recalc.h"
#include "app/spreadsheet/sheet_data.h"
#include "app/spreadsheet/values.h"
#include "engine/infra/json.h"
#include "engine/infra/json_number.h"

namespace detail_sheet_export {

QString escapeHtml(const QString &text) {
  // The ampersand has to go first; replaced last, it would turn the "&lt;" made from "<" into
  // "&amp;lt;".
  QString out = text;
  out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
  out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
  out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
  return out;
}

// The stored font name goes into a style attribute: characters that could end the declaration or
// the attribute are dropped, so data from a shared note cannot add styles or markup.
QString safeFontFamily(const QString &font) {
  QString out;
  out.reserve(font.size());
  for (QChar c : font) {
    if (c == u'"' || c == u'\'' || c == u'<' || c == u'>' || c == u'&' || c == u';' || c == u'\\' || c == u'{' ||
        c == u'}' || c.unicode() < 0x20 || c.unicode() == 0x7F)
      continue;
    out.append(c);
  }
  return out;
}

// Only the three known alignments are written; anything else counts as automatic.
std::optional<QString> knownAlignment(const std::optional<QString> &align) {
  if (align && (*align == u"left" || *align == u"center" || *align == u"right")) return align;
  return std::nullopt;
}

// Collects the declarations in a list and joins them with semicolons. Padding, border and
// text-align are written for every cell, the rest only when the format asks for it.
QString cellStyle(const std::optional<CellFormat> &fmt, const SheetValue &value) {
  QStringList parts{QStringLiteral("padding:4px 8px;border:1px solid #ddd")};
  std::optional<QString> align;
  if (fmt) {
    // A colour that can't be converted comes back empty, and its declaration is left out
    // altogether.
    if (const QString fg = sheetCssColor(fmt->fg); !fg.isEmpty()) parts << QStringLiteral("color:") + fg;
    if (const QString bg = sheetCssColor(fmt->bg); !bg.isEmpty()) parts << QStringLiteral("background:") + bg;
    if (fmt->font) parts << QStringLiteral("font-family:") + safeFontFamily(*fmt->font);
    // A size the block would not draw with (none above zero) is left to the page's own.
    if (fmt->size && std::isfinite(*fmt->size) && *fmt->size > 0)
      parts << QStringLiteral("font-size:") + QString::number(*wholeNumberOfReal(*fmt->size, 1, int64_t(sheetMaxFontSize))) +
                   QStringLiteral("px");
    if (fmt->bold) parts << QStringLiteral("font-weight:bold");
    if (fmt->italic) parts << QStringLiteral("font-style:italic");
    if (fmt->underline || fmt->strike) {
      // Both lines share one declaration, because a second text-decoration would override the
      // first in CSS.
      QStringList words;
      if (fmt->underline) words << QStringLiteral("underline");
      if (fmt->strike) words << QStringLiteral("line-through");
      parts << QStringLiteral("text-decoration:") + words.join(QLatin1Char(' '));
    }
    align = knownAlignment(fmt->align);
  }
  // Without a known alignment the computed value decides, not the typed text: a formula that
  // yields a number goes right, while texts, errors and empty cells go left.
  parts << QStringLiteral("text-align:") +
               align.value_or(isSheetNumber(value) ? QStringLiteral("right") : QStringLiteral("left"));
  return parts.join(QLatin1Char(';'));
}

}  // namespace detail_sheet_export

QString sheetCssColor(const std::optional<QString> &color) {
  if (!color || color->isEmpty()) return {};
  QString s = *color;
  // The prefixes come off before the length is judged. "0xFF112233" becomes "FF112233", loses its
  // two alpha digits and ends as "#112233"; the short form "#abc" has three digits left and gives
  // an empty result.
  if (s.startsWith(QLatin1String("0x")) || s.startsWith(QLatin1String("0X"))) s = s.mid(2);
  if (s.startsWith(QLatin1Char('#'))) s = s.mid(1);
  if (s.size() == 8) s = s.mid(2);
  if (s.size() != 6) return {};
  // Only hexadecimal digits may reach the style attribute.
  for (QChar c : s)
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) return {};
  return QLatin1Char('#') + s;
}

QString sheetToHtml(const Json &data) {
  using namespace detail_sheet_export;
  const SheetData sheet = SheetData::fromJson(data);
  const SheetValues values = recalc(sheet);
  const QString header = QStringLiteral("background:#ECEBE9;padding:4px 8px;border:1px solid #ddd;font-weight:600");
  const QString th = QStringLiteral("<th style=\"") + header + QStringLiteral("\">");
  QString out = QStringLiteral("<table style=\"border-collapse:collapse\" border=\"1\">\n");
  out += QStringLiteral("<tr>") + th + QStringLiteral("</th>");
  // The shown size bounds the loops, so a huge stored size can't make the output grow without
  // limit.
  const int rows = sheetShownRows(sheet), cols = sheetShownCols(sheet);
  for (int c = 0; c < cols; ++c) out += th + colToLetters(c) + QStringLiteral("</th>");
  out += QStringLiteral("</tr>\n");
  for (int r = 0; r < rows; ++r) {
    out += QStringLiteral("<tr>") + th + QString::number(qint64(r) + 1) + QStringLiteral("</th>");
    for (int c = 0; c < cols; ++c) {
      const QString key = CellRef{r, c}.a1();
      const SheetValue value = values.value(key);
      const Cell *cell = sheet.cell(key);
      // A null cell passes on no format, which still gives the basic style; the missing value
      // formats as empty text.
      out += QStringLiteral("<td style=\"") + cellStyle(cell ? cell->fmt : std::nullopt, value) + QStringLiteral("\">") +
             escapeHtml(formatValue(value)) + QStringLiteral("</td>");
    }
    out += QStringLiteral("</tr>\n");
  }
  out += QStringLiteral("</table>\n");
  return out;
}

QString sheetToMarkdown(const Json &data) {
  const SheetData sheet = SheetData::fromJson(data);
  const SheetValues values = recalc(sheet);
  const int rows = sheetShownRows(sheet), cols = sheetShownCols(sheet);
  // The leading bar opens the row and each column closes itself with another, so two columns give
  // "| A | B |". Rows below follow the same pattern.
  QString out = QStringLiteral("|");
  for (int c = 0; c < cols; ++c) out += QLatin1Char(' ') + colToLetters(c) + QStringLiteral(" |");
  out += QStringLiteral("\n|");
  // Pipe tables need this delimiter row to recognise the line above it as the header.
  for (int c = 0; c < cols; ++c) out += QStringLiteral(" --- |");
  out += QLatin1Char('\n');
  for (int r = 0; r < rows; ++r) {
    out += QLatin1Char('|');
    for (int c = 0; c < cols; ++c) {
      QString text = formatValue(values.value(CellRef{r, c}.a1()));
      // An unescaped bar would start a new column: "a|b" is written as "a\|b".
      text.replace(QLatin1Char('|'), QStringLiteral("\\|"));
      out += QLatin1Char(' ') + text + QStringLiteral(" |");
    }
    out += QLatin1Char('\n');
  }
  return out;
}
