#include "engine/history/undo_manager.h"

#include "engine/core/transform/transaction.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/tessel_editor_log.h"

HistoryItem &UndoManager::getUndoHistoryItem() {
  if (_undoStack.isEmpty()) {
    _undoStack.push(HistoryItem());
  } else if (_undoStack.last().sealed()) {
    _redoStack.clear();
    _undoStack.push(HistoryItem());
  }
  return _undoStack.last();
}

bool UndoManager::record(const Transaction &transaction, ApplyOptions options, bool sealNow) {
  if (options.recordUndo) {
    HistoryItem &item = getUndoHistoryItem();
    item.addAll(transaction.operations());
    if (!item.selectionBefore && transaction.selectionBefore) item.selectionBefore = transaction.selectionBefore;
    item.selectionAfter = transaction.selectionAfter;
    if (!sealNow) return true;
    sealNewest();
    return false;
  }
  if (options.recordRedo) {
    HistoryItem item;
    item.addAll(transaction.operations());
    item.selectionBefore = transaction.selectionBefore;
    item.selectionAfter = transaction.selectionAfter;
    _redoStack.push(std::move(item));
  }
  return false;
}

void UndoManager::sealNewest() {
  if (_undoStack.isEmpty()) return;
  TesselEditorLog::editor().debug(QStringLiteral("Seal history item"));
  _undoStack.last().seal();
}

void UndoManager::undo() {
  TesselEditorLog::editor().debug(QStringLiteral("undo"));
  if (!_state || _undoStack.isEmpty() || !_state->canApply()) return;
  const HistoryItem item = *_undoStack.pop();
  _state->apply(item.toTransaction(*_state), ApplyOptions{false, true});
}

void UndoManager::redo() {
  TesselEditorLog::editor().debug(QStringLiteral("redo"));
  if (!_state || _redoStack.isEmpty() || !_state->canApply()) return;
  const HistoryItem item = *_redoStack.pop();
  _state->apply(item.toTransaction(*_state), ApplyOptions{true, false});
}
