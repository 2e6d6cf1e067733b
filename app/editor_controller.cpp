/*
 * Holds the current editor state and the attached page's callback for remote content, until
 * dispose() turns both setters into no-ops. Release and clear act only for the current holder, so
 * a page that closes late cannot detach its successor.
 */
#include "app/editor_controller.h"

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
  // A local copy, because the member may be replaced or cleared while this coroutine is suspended.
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

void EditorController::dispose() {
  if (_disposed) return;
  _editorState = nullptr;
  _applyRemote = nullptr;
  _applyRemoteOwner = nullptr;
  _disposed = true;
}
