#include "engine/history/undo_manager.h"

#include "engine/core/transform/transaction.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/tessel_editor_log.h"

namespace {

// An item holding the whole of one transaction, as a redo or an undo records it.
HistoryItem itemOf(const Transaction &transaction) {
  HistoryItem item;
  item.addAll(transaction.operations());
  item.selectionBefore = transaction.selectionBefore;
  item.selectionAfter = transaction.selectionAfter;
  return item;
}

}  // namespace

HistoryItem &UndoManager::getUndoHistoryItem() {
  // The redo items were made for the document as it was before this change: replayed over it,
  // they would write their old text over what was typed since. An empty undo stack is no
  // exception.
  _redoStack.clear();
  if (_undoStack.isEmpty() || _undoStack.last().sealed()) _undoStack.push(HistoryItem());
  return _undoStack.last();
}

bool UndoManager::record(const Transaction &transaction, ApplyOptions options, bool sealNow) {
  if (options.recordUndo && options.redo) {
    // Every redo is one step back on the undo stack, however quickly the next one follows, and
    // what is still to be redone stays: the redo stack is the only place that text still lives.
    sealNewest();
    HistoryItem item = itemOf(transaction);
    item.seal();
    _undoStack.push(std::move(item));
    return false;
  }
  if (options.recordUndo) {
    HistoryItem &item = getUndoHistoryItem();
    item.addAll(transaction.operations());
    if (!item.selectionBefore && transaction.selectionBefore) item.selectionBefore = transaction.selectionBefore;
    item.selectionAfter = transaction.selectionAfter;
    if (!sealNow) return true;
    sealNewest();
    return false;
  }
  if (options.recordRedo) _redoStack.push(itemOf(transaction));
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
  _state->apply(item.toTransaction(*_state), ApplyOptions{true, false, true});
}
