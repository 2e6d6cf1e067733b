#pragma once
// A spreadsheet block's data as the HTML table and the Markdown pipe table of the note exports,
// with the computed values as they are displayed.
#include <QString>
#include <nlohmann/json_fwd.hpp>

using Json = nlohmann::ordered_json;

// An HTML table with a header row of column letters and a header cell with each row number; data
// cells carry their format as an inline style.
QString sheetToHtml(const Json &data);
// A pipe table with the column letters as its header; formats are not written.
QString sheetToMarkdown(const Json &data);

// The CSS form of a stored colour: "#" and six hexadecimal digits, or "" when it is none of the
// forms "0x"/"#" followed by six or eight (alpha first) hexadecimal digits.
QString sheetCssColor(const std::optional<QString> &color);
