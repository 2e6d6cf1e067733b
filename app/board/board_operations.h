#pragma once
// The edits of a board as pure functions on a freshly read `BoardData`. Each returns whether the
// board changed (and so must be written back); false means "write nothing". Operations behind a
// dialog take the dialog's result, so the caller reads the board after the dialog has closed.
#include "app/board/board_data.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

// Makes identifiers for new stages, items and sub-items (random version 4 UUIDs in the app).
using BoardIdFactory = std::function<QString()>;
QString newBoardId();

bool boardSetView(BoardData &board, const QString &view);
bool boardToggleCollapsed(BoardData &board);
// `promptText` is the prompt's text, none when it was cancelled; a blank text removes the name.
bool boardRename(BoardData &board, const std::optional<QString> &promptText);
// The colour picker's answer: cancelled (none), the standard choice (an empty colour), or an ARGB colour.
struct BoardColorChoice {
  std::optional<quint32> argb;
};
bool boardSetColor(BoardData &board, const std::optional<BoardColorChoice> &choice);
bool boardAddStage(BoardData &board, const std::optional<QString> &promptText, const BoardIdFactory &newId = newBoardId);
bool boardRenameStage(BoardData &board, const QString &stageId, const std::optional<QString> &promptText);
bool boardMoveStage(BoardData &board, const QString &stageId, int step);
bool boardToggleStageCollapsed(BoardData &board, const QString &stageId);

// What deleting a stage would do, for the confirmation question.
struct BoardStageDeletion {
  bool possible = false;           // false for the last stage or a stage that is gone
  bool needsConfirmation = false;  // the stage has items, which move to `targetStageId`
  int itemCount = 0;
  QString targetStageId;
};
BoardStageDeletion boardStageDeletion(const BoardData &board, const QString &stageId);
// Deletes the stage from a board read after the confirmation: a stage that has gone meanwhile is
// left alone, and the items it holds now (including ones added during the question) move.
bool boardDeleteStage(BoardData &board, const QString &stageId);

bool boardAddItem(BoardData &board, const QString &stageId, const QString &text, const BoardIdFactory &newId = newBoardId);
bool boardEditItemText(BoardData &board, const QString &itemId, const QString &text);
bool boardMoveItem(BoardData &board, const QString &itemId, int step);
bool boardReorderWithinStage(BoardData &board, const QString &stageId, int oldIndex, int newIndex);

// The deleted item and where it stood, so that undo can put back just that item.
struct BoardItemDeletion {
  BoardItem item;
  int index = 0;
};
std::optional<BoardItemDeletion> boardDeleteItem(BoardData &board, const QString &itemId);
// Re-inserts the deleted item into a freshly read board, keeping every other change made since;
// nothing when an item with that id is there again.
bool boardUndoDeleteItem(BoardData &board, const BoardItemDeletion &deletion);

bool boardAddSubItem(BoardData &board, const QString &itemId, const QString &text, const BoardIdFactory &newId = newBoardId);
bool boardEditSubText(BoardData &board, const QString &itemId, const QString &subItemId, const QString &text);
bool boardToggleSubItem(BoardData &board, const QString &itemId, const QString &subItemId);
bool boardDeleteSubItem(BoardData &board, const QString &itemId, const QString &subItemId);
bool boardReorderSub(BoardData &board, const QString &itemId, int oldIndex, int newIndex);
