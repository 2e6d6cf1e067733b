#pragma once
// The block menu of a block's drag handle and the structural actions behind it: copy the block's
// text, move it up or down among its siblings, duplicate it, split a to-do's open sub-tasks off,
// delete it, and for table blocks the cell colour and equal column widths. Every change is one
// transaction, so one undo restores the document.
#include <QList>
#include <QString>
#include <functional>

#include "engine/core/document/node.h"

class AppLocalizations;
class EditorState;
class QPoint;
class QWidget;

enum class BlockMenuAction { copy, cellColor, up, down, duplicate, split, autoWidth, remove };

// The entries the menu shows for `node`, in their order; of a note that cannot be changed
// (`editable` false), only the copy.
QList<BlockMenuAction> blockMenuEntries(const Node &node, bool editable);
QString blockMenuActionName(BlockMenuAction action);

bool isTodoChecked(const Node &node);
// A to-do whose direct to-do children are partly done and partly open.
bool canSplitTodo(const Node &node);
// The open sub-tasks move to a new open copy of the item right after it; the item becomes done.
void splitTodoItem(EditorState &state, const NodePtr &node);
// Moves the block before its previous sibling (or after its next one); false when there is none.
bool moveBlock(EditorState &state, const NodePtr &node, bool upward);
void duplicateBlock(EditorState &state, const NodePtr &node);
// Moves a to-do below the run of to-do siblings that follows it; nothing when none follows.
void sinkCheckedTodo(EditorState &state, const NodePtr &node);
void deleteBlock(EditorState &state, const NodePtr &node);

// The block's text and that of its descendants, one line each, trailing white space removed.
QString nodePlainText(const Node &node);
// Plain text of blocks whose content is not in their text (a board): one function per type.
using SpecialBlockText = std::function<QString(const Node &)>;
// Answers the function registered for `type` before (empty when none), so a caller can put it back.
SpecialBlockText registerSpecialBlockText(const QString &type, SpecialBlockText text);

// Runs one entry (the copy puts the text on the clipboard and shows `textCopied` through
// `showMessage`; the cell colour opens the table's picker).
void runBlockMenuAction(EditorState &state, const NodePtr &node, BlockMenuAction action,
                        const std::function<void(const QString &)> &showMessage);
// Opens the menu at `globalPos` (the handle's bottom-left corner) and runs the chosen entry.
void showBlockMenu(QWidget *anchor, const QPoint &globalPos, EditorState &state, const NodePtr &node,
                   const AppLocalizations &texts, const std::function<void(const QString &)> &showMessage);
