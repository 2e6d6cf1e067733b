/*
 * Converts a sheet between JSON and memory and keeps its cells in insertion order. The key list
 * holds that order, one hash holds the cells and a second maps each key to its position in the
 * list; all three must change together, which setCell, removeCell and prune see to. Reading
 * tolerates wrong types by falling back to defaults or absent members, and writing leaves out
 * blank, unformatted cells. The shown size is derived separately, so the stored size stays as it
 * was read.
 */
#include "app/spreadsheet/sheet_data.h"

#include <algorithm>
#include <climits>

#include "app/spreadsheet/cell_ref.h"
#include "engine/infra/json.h"
#include "engine/infra/json_number.h"

namespace detail_sheet_data {

std::optional<QString> optionalText(const Json &json, const char *key) {
  auto it = json.find(key);
  if (it == json.end() || !it->is_string()) return std::nullopt;
  return fromStd(it->get<std::string>());
}

bool isTrue(const Json &json, const char *key) {
  auto it = json.find(key);
  return it != json.end() && it->is_boolean() && it->get<bool>();
}

// A stored size is outside input: negatives and non-numbers fall back, huge values saturate.
int readSize(const Json &data, const char *key, int fallback) {
  auto it = data.find(key);
  // The lower bound of -1 lets a negative size be told apart from a stored 0: the first takes the
  // fallback, the second is kept.
  const std::optional<int64_t> size = it == data.end() ? std::nullopt : jsonWholeNumber(*it, -1, INT_MAX);
  return size && *size >= 0 ? int(*size) : fallback;
}

}  // namespace detail_sheet_data

bool CellFormat::isEmpty() const {
  return !fg && !bg && !font && !size && !align && !bold && !italic && !underline && !strike;
}

CellFormat CellFormat::copyWith(const CellFormatChanges &c) const {
  CellFormat f = *this;
  if (c.align) f.align = c.align;
  if (c.bg) f.bg = c.bg;
  // The flags are plain bools in the format, so the optional is unwrapped: a given false switches
  // bold off, while an absent value leaves it alone.
  if (c.bold) f.bold = *c.bold;
  if (c.fg) f.fg = c.fg;
  if (c.font) f.font = c.font;
  if (c.italic) f.italic = *c.italic;
  if (c.size) f.size = c.size;
  if (c.strike) f.strike = *c.strike;
  if (c.underline) f.underline = *c.underline;
  // The clears run after the assignments, which is what makes them win when both are given.
  if (c.clearBg) f.bg.reset();
  if (c.clearFg) f.fg.reset();
  if (c.clearFont) f.font.reset();
  if (c.clearSize) f.size.reset();
  return f;
}

Json CellFormat::toJson() const {
  Json j = Json::object();
  if (fg) j["fg"] = toStd(*fg);
  if (bg) j["bg"] = toStd(*bg);
  if (font) j["font"] = toStd(*font);
  if (size) j["size"] = *size;
  if (bold) j["bold"] = true;
  if (italic) j["italic"] = true;
  if (underline) j["underline"] = true;
  if (strike) j["strike"] = true;
  if (align) j["align"] = toStd(*align);
  return j;
}

CellFormat CellFormat::fromJson(const Json &json) {
  using namespace detail_sheet_data;
  CellFormat f;
  if (!json.is_object()) return f;
  f.fg = optionalText(json, "fg");
  f.bg = optionalText(json, "bg");
  f.font = optionalText(json, "font");
  f.align = optionalText(json, "align");
  // Whole numbers are accepted too and become doubles; a size stored as text leaves the member
  // absent.
  if (auto it = json.find("size"); it != json.end() && it->is_number()) f.size = it->get<double>();
  f.bold = isTrue(json, "bold");
  f.italic = isTrue(json, "italic");
  f.underline = isTrue(json, "underline");
  f.strike = isTrue(json, "strike");
  return f;
}

Json Cell::toJson() const {
  Json j = Json::object();
  if (!raw.isEmpty()) j["raw"] = toStd(raw);
  if (fmt && !fmt->isEmpty()) j["fmt"] = fmt->toJson();
  return j;
}

Cell Cell::fromJson(const Json &json) {
  Cell cell;
  if (!json.is_object()) return cell;
  cell.raw = jsonString(json, "raw");
  // An empty object yields a format that is present but empty, so callers have to test for both
  // absent and empty.
  if (auto it = json.find("fmt"); it != json.end() && it->is_object()) cell.fmt = CellFormat::fromJson(*it);
  return cell;
}

SheetData SheetData::fromJson(const Json &data) {
  SheetData sheet;
  if (!data.is_object()) return sheet;
  sheet.rows = detail_sheet_data::readSize(data, "rows", defaultRows);
  sheet.cols = detail_sheet_data::readSize(data, "cols", defaultCols);
  if (auto it = data.find("cells"); it != data.end() && it->is_object()) {
    for (auto entry = it->begin(); entry != it->end(); ++entry) {
      // A cell stored as anything but an object is not a cell this model can hold.
      if (!entry.value().is_object()) continue;
      // The key is taken as it stands, even if it is no cell reference; such cells stay until
      // prune runs.
      sheet.setCell(fromStd(entry.key()), Cell::fromJson(entry.value()));
    }
  }
  return sheet;
}

Json SheetData::toJson() const {
  Json cells = Json::object();
  // Walks the key list and not the hash, whose iteration order is arbitrary, so the written order
  // is the insertion order.
  for (const QString &key : _keys) {
    const Cell &c = _cells[key];
    // Blank text counts as nothing only without a format: two spaces in a bold cell are still
    // written.
    if (c.raw.trimmed().isEmpty() && (!c.fmt || c.fmt->isEmpty())) continue;
    cells[toStd(key)] = c.toJson();
  }
  Json j = Json::object();
  j["rows"] = rows;
  j["cols"] = cols;
  j["cells"] = std::move(cells);
  return j;
}

QString SheetData::rawAt(const QString &key) const {
  auto it = _cells.constFind(key);
  return it == _cells.cend() ? QString() : it->raw;
}

const Cell *SheetData::cell(const QString &key) const {
  auto it = _cells.constFind(key);
  // The pointer leads into the hash itself, so it must not be kept across a later insertion or
  // removal of cells.
  return it == _cells.cend() ? nullptr : &*it;
}

Cell *SheetData::cell(const QString &key) {
  auto it = _cells.find(key);
  return it == _cells.end() ? nullptr : &*it;
}

void SheetData::setCell(const QString &key, Cell cell) {
  if (!_index.contains(key)) {
    // The size before the append is the position the new key is about to get.
    _index.insert(key, _keys.size());
    _keys.append(key);
  }
  _cells.insert(key, std::move(cell));
}

void SheetData::removeCell(const QString &key) {
  auto it = _index.find(key);
  if (it == _index.end()) return;
  // The position is read before _reindex clears the map. Removing the second of three keys moves
  // the third from position 2 to 1, hence the full renumbering afterwards.
  _keys.removeAt(*it);
  _cells.remove(key);
  _reindex();
}

void SheetData::prune() {
  QStringList kept;
  for (const QString &key : std::as_const(_keys)) {
    const std::optional<CellRef> ref = CellRef::parse(key);
    // Rows and columns count from 0, so with rows at 4 a cell in row 3 stays and one in row 4
    // goes.
    if (ref && ref->row < rows && ref->col < cols) {
      kept.append(key);
    } else {
      _cells.remove(key);
    }
  }
  _keys = kept;
  _reindex();
}

void SheetData::_reindex() {
  _index.clear();
  for (qsizetype i = 0; i < _keys.size(); ++i) _index.insert(_keys[i], i);
}

int sheetShownCols(const SheetData &sheet) { return std::clamp(sheet.cols, 0, sheetMaxShownCols); }

int sheetShownRows(const SheetData &sheet) {
  // The cell limit is shared out over the shown columns: 30 columns allow 10000 rows, 40 allow
  // 7500 and 1000 allow 300. The max avoids a division by zero for a sheet without columns.
  return std::clamp(sheet.rows, 0, std::min(sheetMaxShownRows, sheetMaxShownCells / std::max(1, sheetShownCols(sheet))));
}
