#pragma once
// The spreadsheet block: the toolbar, then a grid with column letters and row numbers that shows
// the computed values of the sheet stored in the node's data. A tap selects a cell (Shift+tap a
// rectangle), the arrow keys move, typing or Enter opens an inline editor over the cell, and every
// change is one transaction writing the whole sheet back into the node.
//
// Only the rows and columns on screen are laid out and painted. Keyboard focus passes between the
// note editor and the grid: while the grid or the cell editor has it, the editor's caret is gone
// and its commands (or, for the cell editor, its keyboard) are off.
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "app/blocks/spreadsheet_toolbar.h"
#include "app/spreadsheet/recalc.h"
#include "app/spreadsheet/sheet_commands.h"
#include "app/spreadsheet/sheet_data.h"
#include "engine/editor/block_component/base_component/block_component_builder.h"
#include "engine/editor/block_component/base_component/whole_block_selectable.h"

namespace detail_spreadsheet_block {
// The view's reading of a stored colour text; none for anything unreadable.
std::optional<QColor> viewColor(const std::optional<QString> &text);
}  // namespace detail_spreadsheet_block


class SpreadsheetBlockComponentBuilder : public BlockComponentBuilder {
 public:
  explicit SpreadsheetBlockComponentBuilder(BlockComponentConfiguration configuration = {});
  BlockViewPtr build(const BlockComponentContext &context) override;
};

// The grid's keyboard focus: an invisible widget over the focus cell that takes the keys.
class SheetGridFocus : public QWidget {
  Q_OBJECT
 public:
  explicit SheetGridFocus(QWidget *parent);
  std::function<bool(QKeyEvent *)> onKey;
  std::function<void()> onFocusChanged;

 protected:
  void keyPressEvent(QKeyEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  bool focusNextPrevChild(bool) override { return false; }
};

class SpreadsheetBlockView : public BlockView, public WholeBlockSelectable {
 public:
  static constexpr double headerWidth = 34;
  static constexpr double colWidth = 92;
  static constexpr double rowHeight = 30;
  static constexpr double toolbarGap = 4;
  static constexpr double scrollBarHeight = 6;
  static constexpr double cellPadding = 6;

  SpreadsheetBlockView(NodePtr node, BlockViewContext *context, BlockComponentConfiguration configuration);
  ~SpreadsheetBlockView() override;

  const SheetData &sheet() const { return _sheet; }
  const SheetValues &values() const { return _values; }
  const SheetSelection &selection() const { return _selection; }
  std::optional<QString> editingKey() const { return _editingKey; }
  SpreadsheetToolbar *toolbar() const { return _toolbar; }
  QLineEdit *cellEditor() const { return _editor; }
  SheetGridFocus *gridFocus() const { return _gridFocus; }

  // The data cell's box in block coordinates (moves with the sideways scroll).
  QRectF cellRect(const CellRef &ref) const;
  // The data cell under a block point, if any.
  std::optional<CellRef> cellAt(const QPointF &local) const;
  // The width a cell's text may use: its own box, or more when it runs into empty neighbours.
  double textWidth(const CellRef &ref) const;
  QRectF gridRect() const { return _grid; }

  // The user actions of the grid, as the pointer and keys run them.
  void tapCell(const CellRef &ref, bool shift);
  bool gridKey(QKeyEvent *event);
  void commit();

  // BlockView
  void paint(QPainter &painter, const QRectF &dirty) override;
  SelectableMixin *selectable() override { return this; }
  bool handleTap(const QPointF &local, Qt::KeyboardModifiers modifiers) override;
  bool dragStart(const QPointF &local) override;
  void dragUpdate(const QPointF &local) override;
  void dragEnd(const QPointF &local) override;

 protected:
  const BlockView &selectableView() const override { return *this; }
  // The toolbar, the grid and its scroll bar.
  std::optional<QRectF> containerBox() const override;
  qreal performLayout(qreal width) override;
  void nodeChanged() override;

 private:
  void _read();
  void _apply(const SheetData &sheet);
  void _activate(const QString &key, const QString &text);
  void _requestGridFocus();
  void _syncEditorKeyboard();
  void _syncWidgets();
  void _refreshToolbar();
  CellFormat _focusFormat() const;
  void _mutateFormat(const std::function<CellFormat(const CellFormat &)> &change);
  void _pickColor(bool text);
  void _changeSize(const std::function<void(SheetData &)> &change);
  double _maxScroll() const;
  QRectF _thumbRect() const;

  BlockComponentConfiguration _configuration;
  SheetData _sheet;
  SheetValues _values;
  SheetSelection _selection;
  std::optional<QString> _editingKey;
  QPointer<SpreadsheetToolbar> _toolbar;
  QPointer<SheetGridFocus> _gridFocus;
  QPointer<QLineEdit> _editor;
  QRectF _content;  // the padded content (toolbar, gap, grid)
  QRectF _toolbarRect;
  QRectF _grid;     // the grid's visible box (the scroll view)
  double _scrollX = 0;
  bool _dragThumb = false;
  double _dragLastX = 0;
  int _scrollListener = -1;
  bool _keyboardRemembered = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
