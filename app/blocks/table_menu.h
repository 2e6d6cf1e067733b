#pragma once
// What the application adds to the engine's own table block ("table" with "table/cell"
// children): the menu behind its row and column handles, a background colour per cell, and the
// automatic column width that also serves the spanning table.
#include <QColor>
#include <QString>
#include <functional>
#include <optional>

#include "engine/core/document/node.h"
#include "engine/editor/block_component/table/table_block_component.h"
#include "engine/editor/toolbar/toolbar_item.h"

class AppLocalizations;
class EditorState;

// The values of the handle menu; the text form is "_TableAct." and the name.
enum class TableAct { addBefore, addAfter, duplicate, delete_, bgColor, clear };
QString toString(TableAct act);

// A stored colour as an opaque colour: "0x" and "#" removed, eight digits lose the alpha, six
// digits are read; none for anything else.
std::optional<QColor> parseStoredTableColor(const std::optional<QString> &text);
// The first child of an engine table at that column and row, or none.
NodePtr engineTableCellAt(const Node &table, int col, int row);
// The engine table handles' menu: the entries for a row or a column, each running the engine's
// table action; the background entry asks for a colour first.
TableMenuBuilder tableActionMenuBuilder(std::function<const AppLocalizations &()> l10n);
// Runs one entry of the menu for the handle at `position`.
void dispatchTableAct(EditorState &editorState, const NodePtr &table, int position, TableDirection direction, TableAct act);

// The engine table cell that holds the whole selection, or none.
NodePtr cellAtSelection(const EditorState &editorState);
// Asks for the cell's colour and stores it in "cellBackgroundColor" (none removes it).
void pickTableCellColor(EditorState &editorState, const NodePtr &cell);
void setTableCellColor(EditorState &editorState, const NodePtr &cell, const std::optional<QString> &color);
// The cell colour the engine's cell views show (the host colour wins over row and column colours).
std::optional<QColor> tableCellBackground(const Node &cell);

// The toolbar entry "editor.table_cell_color" (group 2): a paint-bucket button, shown while the
// selection lies in one engine table cell, that asks for that cell's colour.
ToolbarItemPtr buildTableCellColorItem();

// Equal column widths that fill the width the table's block is offered.
void applyAutoColumnWidth(EditorState &editorState, const NodePtr &table);
bool isTableNode(const Node &node);
