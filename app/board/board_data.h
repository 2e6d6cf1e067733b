#pragma once
// A board's records and the JSON form of its node's data: strict about types, lenient about
// absence, normalised when written.
#include <QString>
#include <QtGlobal>
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <stdexcept>
#include <vector>

using Json = nlohmann::ordered_json;

// A value of the wrong JSON type (or a missing "id"): nothing is read and nothing repaired.
class BoardFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr qint64 kDefaultBoardLabelColor = 0xFF90A4AE;

struct BoardSubItem {
  QString id;
  QString text;
  bool done = false;

  static BoardSubItem fromJson(const Json &json);
  Json toJson() const;
  bool operator==(const BoardSubItem &) const = default;
};

struct BoardItem {
  QString id;
  QString text;
  QString stageId;
  std::optional<QString> labelId;
  qint64 order = 0;
  std::vector<BoardSubItem> subItems;

  static BoardItem fromJson(const Json &json);
  Json toJson() const;
  bool operator==(const BoardItem &) const = default;
  // How many of the sub-items are done.
  int doneSubItems() const;
};

struct BoardLabel {
  QString id;
  QString name;
  qint64 color = kDefaultBoardLabelColor;

  static BoardLabel fromJson(const Json &json);
  Json toJson() const;
  bool operator==(const BoardLabel &) const = default;
};

struct BoardStage {
  QString id;
  QString name;
  bool collapsed = false;

  static BoardStage fromJson(const Json &json);
  Json toJson() const;
  bool operator==(const BoardStage &) const = default;
};

struct BoardData {
  QString view = QStringLiteral("list");  // "list" or "board"
  bool collapsed = false;
  std::optional<QString> name;
  std::optional<QString> bgColor;  // "0x" and eight hexadecimal digits, alpha first
  std::vector<BoardStage> stages;
  std::vector<BoardLabel> labels;
  std::vector<BoardItem> items;

  // Throws `BoardFormatError`; never changes `data`.
  static BoardData fromJson(const Json &data);
  Json toJson() const;

  // The items of a stage by `order` (equal orders keep their place in `items`).
  std::vector<BoardItem> itemsIn(const QString &stageId) const;
  QString plainText(const std::optional<QString> &onlyStageId = std::nullopt) const;

  bool operator==(const BoardData &) const = default;
};

// The node's data after writing `board` back: every key of the board's JSON replaced, "name" and
// "bgColor" removed when the board has none, keys the board does not know kept as they are.
Json boardNodeData(const Json &nodeData, const BoardData &board);
