#include <gtest/gtest.h>

#include "app/convert/export_service.h"
#include "app/convert/pdf_layout.h"
#include "app/spreadsheet/sheet_data.h"
#include "app/table/marl_table_model.h"
#include "tests/support/await_task.h"

namespace stored_sizes_export_test_cases {

Json noteOf(const Json &block) { return Json{{"document", {{"type", "page"}, {"children", Json::array({block})}}}}; }

Json para(const char *text) {
  return Json{{"type", "paragraph"}, {"data", {{"delta", Json::array({Json{{"insert", text}}})}}}};
}

Json cell(const char *type, const char *rowKey, int64_t row, const char *colKey, int64_t col, const char *text) {
  return Json{{"type", type}, {"data", {{rowKey, row}, {colKey, col}}}, {"children", Json::array({para(text)})}};
}

Json table(const char *type, Json data, Json cells = Json::array()) {
  return Json{{"type", type}, {"data", std::move(data)}, {"children", std::move(cells)}};
}

qsizetype count(const QString &text, const QString &what) { return text.count(what); }

// The rows of a Markdown pipe table: its lines but the rule below the header.
qsizetype pipeRows(const QString &markdown) {
  qsizetype lines = 0;
  for (const QString &line : markdown.split(QLatin1Char('\n')))
    if (line.startsWith(QLatin1Char('|'))) ++lines;
  return lines - 1;
}

// A note of a few bytes claims a size: its HTML, Markdown and PDF are made within the bounds the
// app sets, and what its cells really hold is written.
TEST(StoredSizesExport, aClaimedSizeWritesNoMoreRowsThanTheBound) {
  struct Case {
    const char *name;
    Json block;
    qsizetype rows;  // table rows written, header rows included
    QStringList texts;
  };
  const Json farApartMarl = Json::array({cell("marl_table_cell", "row", 4999, "col", 0, "last"),
                                         cell("marl_table_cell", "row", 0, "col", 499, "first")});
  const Case cases[] = {
      {"a spanning table of 10^9 rows and no columns", table("marl_table", {{"rowsLen", 1000000000}, {"colsLen", 0}}), 0, {}},
      {"an old table of 10^9 rows and no columns", table("table", {{"rowsLen", 1000000000}, {"colsLen", 0}}), 0, {}},
      {"a spanning table of 5000 x 500 around one cell",
       table("marl_table", {{"rowsLen", 5000}, {"colsLen", 500}},
             Json::array({cell("marl_table_cell", "row", 1, "col", 1, "kept")})),
       2, {QStringLiteral("kept")}},
      {"an old table of 5000 x 500 without cells", table("table", {{"rowsLen", 5000}, {"colsLen", 500}}), 1, {}},
      {"a spanning table with cells far apart", table("marl_table", {{"rowsLen", 5000}, {"colsLen", 500}}, farApartMarl),
       2, {QStringLiteral("first"), QStringLiteral("last")}},
      {"a sheet of 2147483647 x 2147483647",
       parseJson(R"({"type": "spreadsheet", "data": {"rows": 2147483647, "cols": 2147483647, "cells": {"B2": {"raw": "kept"}}}})"),
       1 + sheetMaxShownCells / sheetMaxShownCols, {QStringLiteral("kept")}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Json note = noteOf(c.block);
    ExportService service([](QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; });
    const QString html = await(service.toHtml(note, QString()));
    const QString markdown = await(service.toMarkdown(note));
    const bool sheet = c.block["type"] == "spreadsheet";
    EXPECT_EQ(count(html, QStringLiteral("<tr>")), c.rows);
    // Markdown writes tables as HTML, a sheet as a pipe table.
    EXPECT_EQ(sheet ? pipeRows(markdown) : count(markdown, QStringLiteral("<tr>")), c.rows);
    for (const QString &text : c.texts) {
      EXPECT_TRUE(html.contains(text)) << text.toStdString();
      EXPECT_TRUE(markdown.contains(text)) << text.toStdString();
    }
    // The largest sheet's page takes some 70 characters a cell; a table's is a few hundred.
    EXPECT_LT(html.size(), sheet ? 100 * qsizetype(sheetMaxShownCells) : 10000);
    const PdfDocumentLayout pdf = layoutNotePdf(note["document"], QString(), {});
    EXPECT_LE(pdf.pages.size(), sheet ? 100 : 1);
  }
}

}  // namespace stored_sizes_export_test_cases
