#pragma once
// The sheet of a "spreadsheet" block as a plain value, read afresh from the block's data every
// time and written back whole: its size, and its cells by A1 key in insertion order. Each cell
// keeps the text the user typed (a value, or a formula starting with "=") and an optional format.
#include <QHash>
#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>
#include <optional>

using Json = nlohmann::ordered_json;

// Changes for CellFormat::copyWith: a given value replaces the member; a clear flag removes the
// member and wins over a value given for it.
struct CellFormatChanges {
  std::optional<QString> align = std::nullopt;
  std::optional<QString> bg = std::nullopt;
  std::optional<bool> bold = std::nullopt;
  std::optional<QString> fg = std::nullopt;
  std::optional<QString> font = std::nullopt;
  std::optional<bool> italic = std::nullopt;
  std::optional<double> size = std::nullopt;
  std::optional<bool> strike = std::nullopt;
  std::optional<bool> underline = std::nullopt;
  bool clearBg = false;
  bool clearFg = false;
  bool clearFont = false;
  bool clearSize = false;
};

// The largest font size a cell is drawn and exported with; a stored size beyond it is drawn at it.
inline constexpr double sheetMaxFontSize = 400;

struct CellFormat {
  std::optional<QString> fg;    // text colour
  std::optional<QString> bg;    // background colour
  std::optional<QString> font;  // font family
  std::optional<double> size;   // logical pixels
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  std::optional<QString> align;  // "left", "center", "right"; none = numbers right, the rest left

  bool isEmpty() const;
  CellFormat copyWith(const CellFormatChanges &changes) const;
  // Keys in the order fg, bg, font, size, bold, italic, underline, strike, align; flags only when true.
  Json toJson() const;
  static CellFormat fromJson(const Json &json);

  friend bool operator==(const CellFormat &, const CellFormat &) = default;
};

struct Cell {
  QString raw;  // as typed, untrimmed
  std::optional<CellFormat> fmt;

  bool isFormula() const { return raw.trimmed().startsWith(QLatin1Char('=')); }
  // "raw" unless empty, then "fmt" unless absent or empty.
  Json toJson() const;
  static Cell fromJson(const Json &json);
};

class SheetData;

// The largest grid a sheet is laid out, painted and exported with: a stored size beyond it (a note
// may claim 2147483647 rows) is shown up to it. Ten thousand rows of thirty columns; no sheet a
// person keeps in a note comes near, and its HTML export stays some 20 MB.
inline constexpr int sheetMaxShownRows = 10000;
inline constexpr int sheetMaxShownCols = 1000;
inline constexpr int sheetMaxShownCells = 300000;
// The columns shown: all, up to sheetMaxShownCols.
int sheetShownCols(const SheetData &sheet);
// The rows shown: all, up to sheetMaxShownRows and to as many as sheetMaxShownCells leaves room
// for beside the columns shown.
int sheetShownRows(const SheetData &sheet);

class SheetData {
 public:
  static constexpr int defaultRows = 5;
  static constexpr int defaultCols = 4;

  int rows = defaultRows;
  int cols = defaultCols;

  SheetData() = default;
  // From the block's data: "rows" and "cols" truncated (absent, null, negative or not a number:
  // the defaults; beyond the whole numbers: INT_MAX); "cells" in the object's order.
  static SheetData fromJson(const Json &data);
  // {"rows", "cols", "cells"}; a cell whose raw text is blank and whose format is absent or empty
  // is left out.
  Json toJson() const;

  // The raw text under the key, or "".
  QString rawAt(const QString &key) const;
  const Cell *cell(const QString &key) const;
  Cell *cell(const QString &key);
  // Inserts at the end when the key is new, else replaces in place.
  void setCell(const QString &key, Cell cell);
  void removeCell(const QString &key);
  bool hasCell(const QString &key) const { return _index.contains(key); }
  // The stored keys in insertion order.
  const QStringList &keys() const { return _keys; }
  qsizetype cellCount() const { return _keys.size(); }
  // Drops every cell whose key is no cell reference or lies outside rows x cols.
  void prune();

 private:
  void _reindex();

  QStringList _keys;
  QHash<QString, Cell> _cells;
  QHash<QString, qsizetype> _index;
};
