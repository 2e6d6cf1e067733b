/*
 * Carries table sizes between a node's attributes, the per-table config and the process-wide
 * defaults; reading starts from the struct's own defaults, so a bad entry costs only its own
 * value.
 */
#include "engine/editor/block_component/table/table_config.h"

#include "engine/editor/block_component/standard_block_keys.h"
#include "engine/editor/block_component/table/util.h"

namespace {

// Writes `target` only once a number has been read, so a failed read leaves the caller's default
// in place.
void readInto(const Json &map, const char *key, double &target) {
  if (!map.is_object()) return;
  auto it = map.find(key);
  if (it == map.end()) return;
  if (std::optional<double> value = numberFromText(*it)) target = *value;
}

}  // namespace

TableConfig TableConfig::fromJson(const Json &map) {
  TableConfig config;
  readInto(map, TableBlockKeys::colDefaultWidth, config.colDefaultWidth);
  readInto(map, TableBlockKeys::rowDefaultHeight, config.rowDefaultHeight);
  readInto(map, TableBlockKeys::colMinimumWidth, config.colMinimumWidth);
  readInto(map, TableBlockKeys::borderWidth, config.borderWidth);
  return config;
}

// Reading back what this writes gives borderWidth 2 again, whatever value the config held.
Json TableConfig::toJson() const {
  Json map = Json::object();
  map[TableBlockKeys::colDefaultWidth] = numberJson(colDefaultWidth);
  map[TableBlockKeys::rowDefaultHeight] = numberJson(rowDefaultHeight);
  map[TableBlockKeys::colMinimumWidth] = numberJson(colMinimumWidth);
  return map;
}

void TableDefaultSizes::setFrom(const TableStyle &style) {
  colWidth = style.colWidth;
  rowHeight = style.rowHeight;
  colMinimumWidth = style.colMinimumWidth;
  borderWidth = style.borderWidth;
}
