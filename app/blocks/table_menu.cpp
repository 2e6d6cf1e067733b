/*
 * Builds the menu behind a table's row and column handles, colours single cells from the toolbar,
 * and shares out column widths evenly. A chosen menu entry goes through dispatchTableAct to the
 * engine's TableActions; the background entry first passes through the colour picker. The toolbar
 * button takes its own path: it finds the cell around the selection, asks for a colour and stores
 * it with a transaction. Nothing is kept here between calls. Callbacks that can run later hold the
 * editor state in a QPointer, and the colour callbacks also check that their node still has a
 * parent.
 */
#include "app/blocks/table_menu.h"

#include "app/blocks/block_actions.h"

#include <QCursor>
#include <QMenu>
#include <QToolButton>
#include <QWidget>
#include <cmath>

#include "app/blocks/cell_color_picker.h"
#include "app/blocks/marl_table_block.h"
#include "app/blocks/menu_icon_size.h"
#include "app/theme/material_icons.h"
#include "app/widgets/popup_placement.h"
#include "app/table/marl_table_model.h"
#include "app/l10n/app_localizations.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor/block_component/standard_block_keys.h"
#include "engine/editor/block_component/table/table_action.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/log.h"

namespace detail_table_menu {

// Null when the renderer, its view context or the widget is missing. Callers must handle that: the
// colour pickers then do nothing, and the handle menu opens at the mouse cursor.
QWidget *editorViewport(const EditorState &editorState) {
  BlockComponentRenderer *renderer = editorState.renderer();
  BlockViewContext *context = renderer ? renderer->viewContext() : nullptr;
  return context ? context->widget.data() : nullptr;
}

// Starts at the node on the position's path and climbs until it meets a cell, so a position deep
// inside a cell's content still finds that cell. Null when the path leads to no node or when no
// ancestor is a cell. The parent link is a plain pointer, hence shared_from_this to get an owning
// one.
NodePtr enclosingEngineCell(const EditorState &editorState, const Position &position) {
  NodePtr node = editorState.getNodeAtPath(position.path());
  while (node && node->type() != QLatin1String(TableCellBlockKeys::type))
    node = node->parent() ? node->parent()->shared_from_this() : nullptr;
  return node;
}


}  // namespace detail_table_menu

// The names are indexed by the enum's numeric value, so this list must keep the order of TableAct.
// delete_ becomes "_TableAct.delete", without the underscore at its end.
QString toString(TableAct act) {
  static const char *names[] = {"addBefore", "addAfter", "duplicate", "delete", "bgColor", "clear"};
  return QStringLiteral("_TableAct.") + QLatin1String(names[int(act)]);
}

// For example "0x80FF0000" becomes "80FF0000", loses its first two digits and gives an opaque
// FF0000. "#FFF" leaves three digits and gives none, as the short form is not expanded.
std::optional<QColor> parseStoredTableColor(const std::optional<QString> &text) {
  if (!text || text->isEmpty()) return std::nullopt;
  QString s = *text;
  s.remove(QStringLiteral("0x"));
  s.remove(QLatin1Char('#'));
  if (!isHexDigits(s)) return std::nullopt;
  if (s.size() == 8) s = s.mid(2);
  if (s.size() != 6) return std::nullopt;
  bool ok = false;
  const uint rgb = s.toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  return QColor::fromRgb(QRgb(0xFF000000u | rgb));
}

// Positions are compared as doubles, so a stored 2.0 matches column 2 while 2.5 matches no column.
// Cells without two numeric positions are skipped.
NodePtr engineTableCellAt(const Node &table, int col, int row) {
  for (const NodePtr &cell : table.children()) {
    const Json &data = cell->attributes();
    auto c = data.find(TableCellBlockKeys::colPosition), r = data.find(TableCellBlockKeys::rowPosition);
    if (c == data.end() || r == data.end() || !c->is_number() || !r->is_number()) continue;
    if (c->get<double>() == col && r->get<double>() == row) return cell;
  }
  return nullptr;
}

// `position` is a row or a column index depending on `direction`. Adding after is the same
// insertion one place further: after row 2 means add at 3.
void dispatchTableAct(EditorState &editorState, const NodePtr &table, int position, TableDirection direction, TableAct act) {
  switch (act) {
    case TableAct::addBefore:
      return TableActions::add(table, position, editorState, direction);
    case TableAct::addAfter:
      return TableActions::add(table, position + 1, editorState, direction);
    case TableAct::duplicate:
      return TableActions::duplicate(table, position, editorState, direction);
    case TableAct::delete_:
      return TableActions::delete_(table, position, editorState, direction);
    case TableAct::clear:
      return TableActions::clear(table, position, editorState, direction);
    case TableAct::bgColor: {
      const bool row = direction == TableDirection::row;
      // The first cell of the row or column stands for the whole of it when the picker's current
      // colour is looked up.
      const NodePtr cell = row ? engineTableCellAt(*table, 0, position) : engineTableCellAt(*table, position, 0);
      std::optional<QString> stored;
      if (cell) {
        const QString text = jsonString(cell->attributes(), row ? "rowBackgroundColor" : "colBackgroundColor");
        if (!text.isEmpty()) stored = text;
      }
      std::optional<QString> current;
      // Parsing and writing the colour again brings the different stored notations to one form for
      // the picker. Text that can't be read counts as no current colour.
      if (const std::optional<QColor> color = parseStoredTableColor(stored)) current = cellColorToHex(*color);
      QWidget *viewport = detail_table_menu::editorViewport(editorState);
      if (!viewport) return;
      QPointer<EditorState> state(&editorState);
      showCellColorPicker(viewport, row ? QStringLiteral("Rijachtergrond") : QStringLiteral("Kolomachtergrond"),
                          current, CellColorPresets::background, [state, table, position, direction](const std::optional<QString> &color) {
                            // By the time a colour is chosen the editor may be gone, which empties
                            // the QPointer, or the table may have been taken out of the document.
                            // The captured pointer keeps the node alive in that case, so its
                            // missing parent is the sign to do nothing.
                            if (state && table->parent()) TableActions::setBgColor(table, position, *state, color, direction);
                          });
      return;
    }
  }
}

// The returned function calls `l10n` at each opening, so the labels follow the language in use at
// that moment. `opened` and `closed` may both be empty.
TableMenuBuilder tableActionMenuBuilder(std::function<const AppLocalizations &()> l10n) {
  return [l10n](const NodePtr &table, EditorState &editorState, int position, TableDirection direction,
                const QRectF &handleRect, std::function<void()> opened, std::function<void()> closed) {
    const AppLocalizations &t = l10n();
    const bool row = direction == TableDirection::row;
    struct Entry {
      TableAct act;
      const char *icon;
      QString label;
    };
    const QList<Entry> entries = {
        {TableAct::addBefore, row ? "arrow_upward" : "arrow_back", row ? t.tblRowAbove() : t.tblColLeft()},
        {TableAct::addAfter, row ? "arrow_downward" : "arrow_forward", row ? t.tblRowBelow() : t.tblColRight()},
        {TableAct::duplicate, "content_copy", row ? t.tblRowDup() : t.tblColDup()},
        {TableAct::bgColor, "format_color_fill", t.bgColor()},
        {TableAct::clear, "clear_all", row ? t.tblRowClear() : t.tblColClear()},
        {TableAct::delete_, "delete", row ? t.tblRowDelete() : t.tblColDelete()},
    };
    QWidget *viewport = detail_table_menu::editorViewport(editorState);
    auto *menu = new QMenu(viewport);
    // The menu deletes itself once closed, so nobody has to keep or free it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Each entry: its 18-px icon, 12 px, then its label (the style alone leaves 29 px before it),
    // in rows as high as those of the app's other popup menus.
    setMenuIconRows(*menu, 48, 18, 12);
    const QColor iconColor = menu->palette().color(QPalette::Text);
    QPointer<EditorState> state(&editorState);
    for (const Entry &entry : entries) {
      if (entry.act == TableAct::delete_) menu->addSeparator();
      // The entry's act is copied into the callback because `entries` is a local list that may be
      // gone when the action fires. With the menu as context object, the connection ends when the
      // menu does.
      menu->addAction(materialIcon(QString::fromLatin1(entry.icon), iconColor, 18), entry.label, menu,
                      [state, table, position, direction, act = entry.act] {
                        if (state)
                          runBlockAction("a table action", [&] { dispatchTableAct(*state, table, position, direction, act); });
                      });
    }
    // Hiding reports `closed` whether or not an entry was chosen, so an owner that changed
    // something in `opened` can undo it here.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [closed] {
      if (closed) closed();
    });
    // Called before the menu is shown, so that `opened` comes ahead of `closed`.
    if (opened) opened();
    // The menu opens at the handle (given in the editor view's coordinates).
    const QRect handle = handleRect.toAlignedRect();
    // Without a viewport the handle's coordinates can't be mapped to the screen, so the cursor's
    // position is used instead.
    if (viewport)
      popUpMenuAt(menu, QRect(viewport->mapToGlobal(handle.topLeft()), handle.size()));
    else
      menu->popup(QCursor::pos());
  };
}

// Both ends are looked up separately and compared as pointers. A selection running from one cell
// into the next therefore gives null, even though each end lies in a cell.
NodePtr cellAtSelection(const EditorState &editorState) {
  const std::optional<Selection> &selection = editorState.selection();
  if (!selection) return nullptr;
  const NodePtr start = detail_table_menu::enclosingEngineCell(editorState, selection->start());
  const NodePtr end = detail_table_menu::enclosingEngineCell(editorState, selection->end());
  return start && start == end ? start : nullptr;
}

void setTableCellColor(EditorState &editorState, const NodePtr &cell, const std::optional<QString> &color) {
  Transaction transaction = editorState.transaction();
  // No colour is written as an explicit JSON null; leaving the key out would say nothing about the
  // colour already stored.
  transaction.updateNode(cell, Json{{"cellBackgroundColor", color ? Json(color->toStdString()) : Json(nullptr)}});
  editorState.apply(std::move(transaction));
}

void pickTableCellColor(EditorState &editorState, const NodePtr &cell) {
  QWidget *viewport = detail_table_menu::editorViewport(editorState);
  if (!viewport || !cell) return;
  std::optional<QString> current;
  const QString stored = jsonString(cell->attributes(), "cellBackgroundColor");
  if (const std::optional<QColor> color = parseStoredTableColor(stored.isEmpty() ? std::nullopt : std::optional(stored)))
    current = cellColorToHex(*color);
  QPointer<EditorState> state(&editorState);
  showCellColorPicker(viewport, QStringLiteral("Celachtergrond"), current, CellColorPresets::background,
                      [state, cell](const std::optional<QString> &color) {
                        if (state && cell->parent()) setTableCellColor(*state, cell, color);
                      });
}

std::optional<QColor> tableCellBackground(const Node &cell) {
  const QString stored = jsonString(cell.attributes(), "cellBackgroundColor");
  if (stored.isEmpty()) return std::nullopt;
  return parseStoredTableColor(stored);
}

bool isTableNode(const Node &node) {
  return node.type() == QLatin1String(MarlTableKeys::type) || node.type() == QLatin1String(TableBlockKeys::type);
}

// The width to divide comes from the table's own view, else from the editor's box, else it is
// taken as 720. Tables of another type and tables without a usable column count are left as they
// are.
void applyAutoColumnWidth(EditorState &editorState, const NodePtr &table) {
  if (!table || !isTableNode(*table)) return;
  double width = 720;
  if (BlockView *view = NodeExtensions::renderBox(*table, editorState)) width = view->width();
  else if (const std::optional<QRectF> box = editorState.renderBox()) width = box->width();
  double available = width - 36 - 6;
  const Json &data = table->attributes();
  auto colsAt = data.find("colsLen");
  // A missing or non-numeric count becomes 0 and a fraction is cut off; the check below then
  // returns before anything is divided by it.
  const int n = colsAt != data.end() && colsAt->is_number() ? int(std::trunc(colsAt->get<double>())) : 0;
  if (n < 1) return;
  Transaction transaction = editorState.transaction();
  if (table->type() == QLatin1String(MarlTableKeys::type)) {
    // When the spanning table knows the width it is offered, that replaces the estimate made
    // above, including its deductions.
    if (const std::optional<double> offered = marlTableViewportWidth(*table)) available = *offered;
    // With 678 available and 3 columns: (678 - 4) / 3 = 224.67, rounded down to 224. The lower
    // bound wins over fitting: 20 columns would get 32 each, are raised to 40 and together take
    // 800, more than is available.
    const double each = std::clamp(std::floor((available - (n + 1)) / n), 40.0, 4000.0);
    Json widths = Json::array();
    for (int i = 0; i < std::min(n, marlMaxCols); ++i) widths.push_back(each);
    transaction.updateNode(table, Json{{MarlTableKeys::colWidths, widths}});
  } else {
    // Here 2 is taken off per column edge and nothing is rounded: 678 and 3 columns give (678 - 8)
    // / 3 = 223.33. There is a lower bound of 40 but no upper one.
    const double each = std::max(40.0, (available - (n + 1) * 2.0) / n);
    // This table type keeps its width on the cells, so each cell gets the same value, in the same
    // transaction as the table's own update.
    for (const NodePtr &cell : table->children()) transaction.updateNode(cell, Json{{"width", each}});
    transaction.updateNode(table, table->attributes());
  }
  editorState.apply(std::move(transaction));
}

// The item is active only while cellAtSelection finds a cell, and the click asks that same
// function again.
ToolbarItemPtr buildTableCellColorItem() {
  auto item = std::make_shared<ToolbarItem>();
  item->id = QStringLiteral("editor.table_cell_color");
  item->group = 2;
  item->isActive = [](EditorState &state) { return cellAtSelection(state) != nullptr; };
  item->builder = [](QWidget *parent, EditorState &state, const QColor &, const QColor &iconColor,
                     const ToolbarTooltipBuilder &tooltip) -> QWidget * {
    auto *button = new QToolButton(parent);
    // Material Icons is a ligature font: the text "format_color_fill" set below is drawn as one
    // icon. In another font the word itself would appear.
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(18);
    button->setFont(font);
    button->setText(QStringLiteral("format_color_fill"));
    button->setAutoRaise(true);
    // Clicking must not move keyboard focus from the editor to the button, as the click handler
    // still needs the editor's selection.
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; }").arg(iconColor.name()));
    QPointer<EditorState> editor(&state);
    QObject::connect(button, &QToolButton::clicked, button, [editor] {
      if (!editor) return;
      runBlockAction("choosing a table cell colour", [&] {
        // The cell is looked up at the click rather than when the button is built, because the
        // selection may have moved in between.
        if (const NodePtr cell = cellAtSelection(*editor)) pickTableCellColor(*editor, cell);
      });
    });
    // Without a tooltip builder the bare button is returned; otherwise the widget the builder
    // makes around it.
    if (!tooltip) return button;
    return tooltip(parent, QStringLiteral("editor.table_cell_color"), QStringLiteral("Celachtergrond"), button);
  };
  return item;
}
