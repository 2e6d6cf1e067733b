#include "engine/history/undo_manager.h"

#include "engine/editor_state/editor_state.h"
#include "engine/infra/tessel_editor_log.h"

HistoryItem &UndoManager::getUndoHistoryItem() {
  if (undoStack.isEmpty()) {
    undoStack.push(HistoryItem());
  } else if (undoStack.last().sealed()) {
    redoStack.clear();
    undoStack.push(HistoryItem());
  }
  return undoStack.last();
}

void UndoManager::undo() {
  TesselEditorLog::editor().debug(QStringLiteral("undo"));
  if (!_state || undoStack.isEmpty() || !_state->canApply()) return;
  const HistoryItem item = *undoStack.pop();
  _state->apply(item.toTransaction(*_state), ApplyOptions{false, true});
}

void UndoManager::redo() {
  TesselEditorLog::editor().debug(QStringLiteral("redo"));
  if (!_state || redoStack.isEmpty() || !_state->canApply()) return;
  const HistoryItem item = *redoStack.pop();
  _state->apply(item.toTransaction(*_state), ApplyOptions{true, false});
}
