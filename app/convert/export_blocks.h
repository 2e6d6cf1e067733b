#pragma once
// The pieces of the note export that turn application blocks into engine blocks or into finished
// HTML: spanning tables and boards rewritten, tables and formulas rendered.
#include <QList>
#include <QString>
#include <optional>
#include <vector>

#include "engine/infra/json.h"

// A "marl_table" as an engine "table" block: one "table/cell" per position, covered and empty
// cells holding one empty paragraph. A merged cell keeps its "rowSpan"/"colSpan" (only when not
// 1), and the positions under its span are marked "covered".
Json marlToTesselTable(const Json &marlTable);
// The cells of an engine "table" block by row and column (null where none stands).
std::vector<std::vector<const Json *>> exportTableGrid(const Json &table);
// The first non-empty of a cell's "cellBackgroundColor", "colBackgroundColor", "rowBackgroundColor".
std::optional<QString> exportCellBackground(const Json &cell);
// A board's stages as headings with their cards as to-do items.
Json boardToBlocks(const Json &boardData);

// The HTML table of an engine "table" block, used by both the HTML and the Markdown export.
QString exportHtmlTable(const Json &table);
// One block of a table cell (and its children, indented) as HTML.
QString exportHtmlCellBlock(const Json &block, int depth);
// A block text as HTML with its marks, colours and link.
QString exportInlineHtml(const Json &delta);
QString exportHtmlMath(const QString &formula);
// A LaTeX formula as readable plain text with Unicode symbols, for where a formula cannot be
// typeset: fractions as a/b, roots as √, scripts as super- and subscript characters where they exist.
QString latexToPlain(const QString &latex);
QString exportMarkdownMath(const QString &formula);
// A code block's text as `<pre><code class="language-…">`, escaped; no class without a language.
QString exportHtmlCode(const Json &codeData);
