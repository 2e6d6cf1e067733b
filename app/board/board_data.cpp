/*
 * Converts a board between its stored JSON and its structs, and derives sorted item lists and
 * plain text from it. Reading starts at BoardData::fromJson and goes down through readArray to
 * stages, labels, items and their sub-items; writing mirrors this through toJson and writeArray. A
 * missing or null field gets a default, except an id, which is required. A field of the wrong type
 * throws BoardFormatError, so one bad element makes the whole read fail. boardNodeData lays the
 * written result over the attributes a node already has.
 */
#include "app/board/board_data.h"

#include "engine/infra/json.h"

#include <algorithm>
#include <cmath>

namespace detail_board_data {

// Treats a null value like a missing key, which gives the readers below one case to handle. The
// pointer refers into `object` and is valid only as long as that stays alive and unchanged.
const Json *member(const Json &object, const char *key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

// Being [[noreturn]], it lets callers use the checked value straight after the test without an
// else branch.
[[noreturn]] void typeError(const char *key, const char *expected) {
  throw BoardFormatError(std::string("board data: \"") + key + "\" is not " + expected);
}

const Json &requireObject(const Json &value, const char *what) {
  if (!value.is_object()) typeError(what, "an object");
  return value;
}

QString requiredId(const Json &object) {
  const Json *v = member(object, "id");
  if (!v || !v->is_string()) typeError("id", "a string");
  return fromStd(v->get_ref<const std::string &>());
}

QString optionalString(const Json &object, const char *key, const QString &fallback = {}) {
  const Json *v = member(object, key);
  if (!v) return fallback;
  if (!v->is_string()) typeError(key, "a string");
  return fromStd(v->get_ref<const std::string &>());
}

// Unlike optionalString this keeps "absent" apart from "empty", for fields where no value has its
// own meaning.
std::optional<QString> maybeString(const Json &object, const char *key) {
  const Json *v = member(object, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) typeError(key, "a string");
  return fromStd(v->get_ref<const std::string &>());
}

bool optionalBool(const Json &object, const char *key) {
  const Json *v = member(object, key);
  if (!v) return false;
  if (!v->is_boolean()) typeError(key, "a boolean");
  return v->get<bool>();
}

// A JSON number as an integer, truncated toward zero.
qint64 truncatedInteger(const Json &object, const char *key, qint64 fallback) {
  const Json *v = member(object, key);
  if (!v) return fallback;
  // Whole numbers are read directly: going through a double would lose precision above 2^53.
  if (v->is_number_integer()) return v->get<qint64>();
  if (!v->is_number()) typeError(key, "a number");
  const double d = std::trunc(v->get<double>());
  // The limit lies just under 2^63, about 9.223e18, so the cast below can't overflow. The test is
  // written as a negation so that NaN, for which the comparison is false, is refused too. Within
  // range, 2.7 gives 2 and -2.7 gives -2.
  if (!(std::fabs(d) < 9.2e18)) typeError(key, "a number in range");
  return static_cast<qint64>(d);
}

const Json *optionalArray(const Json &object, const char *key) {
  const Json *v = member(object, key);
  if (v && !v->is_array()) typeError(key, "an array");
  return v;
}

// Keeps the order of the JSON array; a missing or null array gives an empty vector. An element
// that isn't an object is reported under the array's key.
template <typename T>
std::vector<T> readArray(const Json &object, const char *key) {
  std::vector<T> out;
  if (const Json *array = optionalArray(object, key))
    for (const Json &element : *array) out.push_back(T::fromJson(requireObject(element, key)));
  return out;
}

template <typename T>
Json writeArray(const std::vector<T> &elements) {
  Json array = Json::array();
  for (const T &e : elements) array.push_back(e.toJson());
  return array;
}

}  // namespace detail_board_data


BoardSubItem BoardSubItem::fromJson(const Json &json) {
  detail_board_data::requireObject(json, "subItems");
  return BoardSubItem{detail_board_data::requiredId(json), detail_board_data::optionalString(json, "text"), detail_board_data::optionalBool(json, "done")};
}

Json BoardSubItem::toJson() const {
  Json j = Json::object();
  j["id"] = toStd(id);
  j["text"] = toStd(text);
  j["done"] = done;
  return j;
}

int BoardItem::doneSubItems() const {
  return int(std::count_if(subItems.begin(), subItems.end(), [](const BoardSubItem &s) { return s.done; }));
}

BoardItem BoardItem::fromJson(const Json &json) {
  detail_board_data::requireObject(json, "items");
  BoardItem item;
  item.id = detail_board_data::requiredId(json);
  item.text = detail_board_data::optionalString(json, "text");
  item.stageId = detail_board_data::optionalString(json, "stageId");
  item.labelId = detail_board_data::maybeString(json, "labelId");
  item.order = detail_board_data::truncatedInteger(json, "order", 0);
  item.subItems = detail_board_data::readArray<BoardSubItem>(json, "subItems");
  return item;
}

Json BoardItem::toJson() const {
  Json j = Json::object();
  j["id"] = toStd(id);
  j["text"] = toStd(text);
  j["stageId"] = toStd(stageId);
  // Left out when there is no label, so that reading it back gives no label again and not an empty
  // id.
  if (labelId) j["labelId"] = toStd(*labelId);
  j["order"] = order;
  j["subItems"] = detail_board_data::writeArray(subItems);
  return j;
}

BoardLabel BoardLabel::fromJson(const Json &json) {
  detail_board_data::requireObject(json, "labels");
  return BoardLabel{detail_board_data::requiredId(json), detail_board_data::optionalString(json, "name"), detail_board_data::truncatedInteger(json, "color", kDefaultBoardLabelColor)};
}

Json BoardLabel::toJson() const {
  Json j = Json::object();
  j["id"] = toStd(id);
  j["name"] = toStd(name);
  j["color"] = color;
  return j;
}

BoardStage BoardStage::fromJson(const Json &json) {
  detail_board_data::requireObject(json, "stages");
  return BoardStage{detail_board_data::requiredId(json), detail_board_data::optionalString(json, "name"), detail_board_data::optionalBool(json, "collapsed")};
}

Json BoardStage::toJson() const {
  Json j = Json::object();
  j["id"] = toStd(id);
  j["name"] = toStd(name);
  // Written only when true; as a missing key reads as false, the value survives a round trip.
  if (collapsed) j["collapsed"] = true;
  return j;
}

BoardData BoardData::fromJson(const Json &data) {
  detail_board_data::requireObject(data, "data");
  BoardData board;
  // Any text other than "board", and a missing view, becomes "list", so `view` holds one of two
  // values after reading. A view that isn't a string still throws.
  board.view = detail_board_data::optionalString(data, "view") == QLatin1String("board") ? QStringLiteral("board") : QStringLiteral("list");
  board.collapsed = detail_board_data::optionalBool(data, "collapsed");
  board.name = detail_board_data::maybeString(data, "name");
  board.bgColor = detail_board_data::maybeString(data, "bgColor");
  board.stages = detail_board_data::readArray<BoardStage>(data, "stages");
  board.labels = detail_board_data::readArray<BoardLabel>(data, "labels");
  board.items = detail_board_data::readArray<BoardItem>(data, "items");
  return board;
}

Json BoardData::toJson() const {
  Json j = Json::object();
  j["view"] = toStd(view);
  j["collapsed"] = collapsed;
  // An empty name is not stored and reads back as none, whereas an empty background colour would
  // be written.
  if (name && !name->isEmpty()) j["name"] = toStd(*name);
  if (bgColor) j["bgColor"] = toStd(*bgColor);
  j["stages"] = detail_board_data::writeArray(stages);
  j["labels"] = detail_board_data::writeArray(labels);
  j["items"] = detail_board_data::writeArray(items);
  return j;
}

// Returns copies, so changing them does not change the board.
std::vector<BoardItem> BoardData::itemsIn(const QString &stageId) const {
  std::vector<BoardItem> out;
  for (const BoardItem &item : items)
    if (item.stageId == stageId) out.push_back(item);
  // The sort is stable: items with equal `order` keep their sequence in `items`. Orders 2, 1, 1
  // come out as the second, the third, then the first item.
  std::stable_sort(out.begin(), out.end(), [](const BoardItem &a, const BoardItem &b) { return a.order < b.order; });
  return out;
}

// Follows the order of `stages`, with lines such as "# Stage", "- item" and "  [x] sub-item".
// Items whose stageId matches no stage do not appear, and an unknown `onlyStageId` gives an empty
// text.
QString BoardData::plainText(const std::optional<QString> &onlyStageId) const {
  QString text;
  for (const BoardStage &stage : stages) {
    if (onlyStageId && stage.id != *onlyStageId) continue;
    text += QStringLiteral("# ") + stage.name + u'\n';
    for (const BoardItem &item : itemsIn(stage.id)) {
      text += QStringLiteral("- ") + item.text + u'\n';
      for (const BoardSubItem &sub : item.subItems)
        text += QStringLiteral("  ") + (sub.done ? QStringLiteral("[x]") : QStringLiteral("[ ]")) + u' ' + sub.text + u'\n';
    }
  }
  // Strips white space at the end only. This removes the last line break, and also the space of a
  // final "- " whose item has no text.
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  text.truncate(end);
  return text;
}

// Starts from the node's present attributes so that keys the board doesn't know are kept.
// Attributes that aren't an object are replaced by an empty one.
Json boardNodeData(const Json &nodeData, const BoardData &board) {
  Json out = nodeData.is_object() ? nodeData : Json::object();
  const Json written = board.toJson();
  for (auto it = written.begin(); it != written.end(); ++it) out[it.key()] = it.value();
  // toJson leaves these keys out when there is no value, so the loop above would let the node's
  // old name or colour stand. Clearing them needs an explicit erase.
  if (!board.name || board.name->isEmpty()) out.erase("name");
  if (!board.bgColor) out.erase("bgColor");
  return out;
}
