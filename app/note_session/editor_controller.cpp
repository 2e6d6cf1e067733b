/*
 * Joins a note's session to whichever page shows it. The session pulls content through the reader
 * slot and pushes remote content through the apply slot. The owner pointers are only compared, so
 * a late clear from an old page leaves a newer page's slot alone. After dispose the setters do
 * nothing and the slots stay empty.
 */
#include "app/note_session/editor_controller.h"

#include <exception>

#include <stdexcept>

void EditorController::setEditorState(EditorState *state) {
  if (_disposed || _editorState == state) return;
  _editorState = state;
  Q_EMIT editorStateChanged(state);
}

void EditorController::releaseEditorState(EditorState *state) {
  if (_editorState == state) setEditorState(nullptr);
}

QCoro::Task<> EditorController::applyRemote(Json content) {
  if (!_applyRemote) throw std::logic_error("no editor page is attached");
  // The copy lives in this coroutine's frame, so the callable and its captures survive a page
  // clearing the slot while the merge is waiting.
  ApplyRemote apply = _applyRemote;
  auto applying = apply(std::move(content));
  co_await std::move(applying);
}

void EditorController::setApplyRemote(const void *owner, ApplyRemote apply) {
  if (_disposed) return;
  _applyRemote = std::move(apply);
  _applyRemoteOwner = owner;
}

void EditorController::clearApplyRemote(const void *owner) {
  if (_applyRemoteOwner != owner) return;
  _applyRemote = nullptr;
  _applyRemoteOwner = nullptr;
}

std::optional<EditorController::ContentSnapshot> EditorController::snapshotContent() const {
  if (!_readContent) return std::nullopt;
  // A copy: the reader may clear its own slot while it runs.
  const ReadContent read = _readContent;
  return read();
}

std::optional<Json> EditorController::readContent() const {
  std::optional<ContentSnapshot> snapshot = snapshotContent();
  if (!snapshot) return std::nullopt;
  // Only the writing out is guarded: an exception from taking the snapshot reaches the caller.
  try {
    return (*snapshot)();
  } catch (const std::exception &) {
    // The page says so itself.
  }
  return std::nullopt;
}

void EditorController::setReadContent(const void *owner, ReadContent read) {
  if (_disposed) return;
  _readContent = std::move(read);
  _readContentOwner = owner;
}

void EditorController::clearReadContent(const void *owner) {
  if (_readContentOwner != owner || !_readContent) return;
  Q_EMIT contentLeaving();
  // A listener runs inside the emit and may let another page fill the slot; that page's reader
  // must stay.
  if (_readContentOwner != owner) return;
  _readContent = nullptr;
  _readContentOwner = nullptr;
}

void EditorController::dispose() {
  if (_disposed) return;
  _editorState = nullptr;
  _applyRemote = nullptr;
  _applyRemoteOwner = nullptr;
  _readContent = nullptr;
  _readContentOwner = nullptr;
  _disposed = true;
}
