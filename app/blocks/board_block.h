#pragma once
// The board block ("board"): a small board of stages with items, labels and sub-items inside a
// note, shown as a list or as columns (one stage at a time in a narrow window). Every control
// reads the board afresh from the node, runs one edit of app/board on it and writes the result
// back as one transaction.
#include <QColor>
#include <QFont>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "app/blocks/block_palette.h"
#include "app/blocks/rich_block_services.h"
#include "app/board/board_data.h"
#include "engine/editor/block_component/base_component/block_component_builder.h"

class QLineEdit;

namespace BoardKeys {
inline constexpr const char *type = "board";
}

// "bgColor" as a fill: "0x"/"#" removed, an alpha pair dropped, six hexadecimal digits; always
// opaque; none for anything else.
std::optional<QColor> boardFillColor(const std::optional<QString> &text);
// Writes `board` into the node's data with one transaction (keys the board drops are removed).
void writeBoard(EditorState &state, const NodePtr &node, const BoardData &board);
// Reads the node's board afresh, runs `edit`, and writes the board when it says it changed.
// False when nothing was written (no change, or data that is not a board).
bool editBoard(EditorState &state, const NodePtr &node, const std::function<bool(BoardData &)> &edit);

class BoardBlockComponentBuilder : public BlockComponentBuilder {
 public:
  explicit BoardBlockComponentBuilder(RichBlockServices services = {});
  RichBlockServices services;
  BlockViewPtr build(const BlockComponentContext &context) override;
};

class BoardBlockWidget : public BlockView {
 public:
  static constexpr qreal toolbarHeight = 36;
  static constexpr qreal columnWidth = 240;

  // What a spot of the board does when tapped.
  enum class Part {
    toggleBoard, viewList, viewBoard, boardMenu, stageToggle, stageAdd, stageMenu, itemText, itemAddSub, itemSubChip,
    itemDelete, itemPrev, itemNext, subCheck, subText, subDelete, addItem, addSub, stageChip, errorBox, itemDrag, subDrag
  };
  struct Spot {
    Part part;
    QRectF rect;
    QString stageId = {}, itemId = {}, subId = {};
    int index = 0;
  };

  BoardBlockWidget(NodePtr node, BlockViewContext *context, BlockComponentConfiguration configuration,
                   RichBlockServices services);
  ~BoardBlockWidget() override;
  void paint(QPainter &painter, const QRectF &dirty) override;
  bool handleTap(const QPointF &local, Qt::KeyboardModifiers modifiers) override;
  std::optional<Qt::CursorShape> cursorShapeAt(const QPointF &local) const override;
  QString toolTipAt(const QPointF &local) const override;
  void pointerHover(const QPointF &local) override;
  void pointerExit() override;
  // Dragging an item or sub-item by its handle reorders it within its stage or item.
  bool dragStart(const QPointF &local) override;
  void dragUpdate(const QPointF &local) override;
  void dragEnd(const QPointF &local) override;
  // In the wide board layout the row of stage columns scrolls sideways under the wheel (a
  // horizontal one, or Shift with a vertical one) and by dragging the bar under the columns.
  bool wheelSideways(const QPointF &local, qreal dx) override;

  // After layout: the spots and whether the node could be read as a board.
  const std::vector<Spot> &spots() const { return _spots; }
  const Spot *spot(Part part, const QString &id = {}) const;
  bool readable() const { return _board.has_value(); }
  bool narrow() const { return _narrow; }
  // The board's rounded frame; nothing of the board is painted outside it.
  const QRectF &frameRect() const { return _frame; }
  // The visible part of the row of stage columns and its sideways scroll (0 at the first
  // column); the bar under the columns, empty while they all fit.
  const QRectF &columnsClip() const { return _columnsClip; }
  qreal columnsScroll() const { return _columnsScroll; }
  const QRectF &scrollTrack() const { return _scrollTrack; }
  // Runs a spot as a tap would (tests and keyboard use).
  void activate(const Spot &spot, const QPointF &globalAt = {});

  // Operations that ask first (prompt, confirmation, colour): the board is read after the answer.
  void addStage();
  void renameBoard();
  void renameStage(const QString &stageId);
  void deleteStage(const QString &stageId);
  void deleteItem(const QString &itemId);
  void copyText(const std::optional<QString> &stageId);

  // The in-place fields over the board: the text being edited ("i:" and an item id, or "s:", the
  // item id, ":" and a sub-item id) and the open add field ("i:" and a stage id for a new item,
  // "s:" and an item id for a new sub-item). At most one of each; opening one closes the other.
  // While a field has the keyboard, the editor has none and shows no selection.
  const std::optional<QString> &editKey() const { return _editKey; }
  const std::optional<QString> &addKey() const { return _addKey; }
  QLineEdit *editField() const { return _editField; }
  QLineEdit *addField() const { return _addField; }
  void beginEdit(const QString &key, const QString &text);
  // Stores the edited text (also when unchanged) and ends the edit (Enter, a tap outside).
  void commitEdit();
  void beginAdd(const QString &key);
  // Adds what was typed and keeps the field open for the next one; a blank field closes.
  void submitAdd();
  void closeAdd();

 protected:
  qreal performLayout(qreal width) override;

 private:
  bool edit(const std::function<bool(BoardData &)> &operation);
  void prompt(const QString &title, const QString &initial, std::function<void(std::optional<QString>)> done);
  void showBoardMenu(const QPointF &globalAt);
  void showStageMenu(const QString &stageId, const QPointF &globalAt);
  qreal layoutList(qreal x, qreal y, qreal width);
  // The wide board layout: the columns shifted by the sideways scroll and cut to `width`.
  qreal layoutColumns(qreal x, qreal y, qreal width);
  void setColumnsScroll(qreal scroll);
  // The narrow layout's row of stage chips, which scrolls sideways like the row of columns.
  qreal layoutStageChips(qreal x, qreal y, qreal width);
  // Brings the column of a field's key ("i:"/"s:" and a stage or item id) fully into sight at the
  // next layout.
  void revealStageOf(const QString &key);
  qreal maxColumnsScroll() const;
  qreal layoutColumn(const BoardStage &stage, int index, qreal x, qreal y, qreal width, bool listMode);
  qreal layoutItem(const BoardItem &item, int stageIndex, int indexInStage, qreal x, qreal y, qreal width);
  // Where a drop at `y` lands among the rows of `group`: the insertion index before removal.
  int dropIndex(const QString &group, qreal y) const;

  QLineEdit *field(bool add);
  // Places the open fields over their rows (hidden while the board is not laid out).
  void syncFields();
  void syncEditorKeyboard();
  void onFieldFocus(bool add, bool focused, Qt::FocusReason reason);

  BlockComponentConfiguration _configuration;
  RichBlockServices _services;
  std::optional<BoardData> _board;
  QString _error;
  std::vector<Spot> _spots;
  QRectF _frame, _toolbar;
  bool _narrow = false;
  int _mobileStage = 0;
  QSet<QString> _expanded;
  QString _hoverRow;
  // Row rectangles for the hover rule: item or sub-item id -> row.
  std::vector<std::pair<QString, QRectF>> _rows;
  // Reorderable rows: "i:" + stage id or "s:" + item id, and the row.
  std::vector<std::pair<QString, QRectF>> _dragRows;
  std::optional<Spot> _dragging;
  qreal _dragY = 0;
  QRectF _columnsClip, _scrollTrack, _scrollThumb;
  qreal _columnsScroll = 0, _columnsWidth = 0;
  std::optional<QString> _revealStage;
  // While the bar under the columns is dragged: the pointer's x and the scroll at the press.
  std::optional<std::pair<qreal, qreal>> _scrollDrag;
  // What paint draws, made by the layout.
  struct Draw {
    enum Kind { textRun, iconGlyph, frame, checkBox } kind;
    QRectF rect;
    QString text;
    QColor color;
    int size = 14;
    int weight = QFont::Normal;
    bool strike = false;
    QColor fill = {};  // a frame's fill; a done check box's tick
    qreal radius = 0;
    // Part of the row of columns: painted only inside `_columnsClip`.
    bool clipped = false;
  };
  std::vector<Draw> _draws;
  // The colours of the editor's theme, read at each layout.
  BlockColors _colors = blockColors(nullptr);
  std::optional<QString> _editKey, _addKey;
  std::optional<QRectF> _editRect, _addRect;
  QString _addHint;
  QPointer<QLineEdit> _editField, _addField;
  bool _keyboardHeld = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
