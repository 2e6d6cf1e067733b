/*
 * Supplies the default answer for the interceptor hooks: each completes with false, which leaves
 * the change to the editor's normal handling. A subclass therefore overrides just the hooks it
 * needs.
 */
#include "engine/editor/editor_component/service/keyboard/tessel_keyboard_service.h"

// The co_return makes the body a coroutine, so even this fixed answer arrives as a task the caller
// can await like an override that does real work.
QCoro::Task<bool> TesselKeyboardServiceInterceptor::interceptInsert(const TextEditingDeltaInsertion &, EditorState &) {
  co_return false;
}
QCoro::Task<bool> TesselKeyboardServiceInterceptor::interceptDelete(const TextEditingDeltaDeletion &, EditorState &) {
  co_return false;
}
QCoro::Task<bool> TesselKeyboardServiceInterceptor::interceptReplace(const TextEditingDeltaReplacement &,
                                                                     EditorState &) {
  co_return false;
}
QCoro::Task<bool> TesselKeyboardServiceInterceptor::interceptNonTextUpdate(const TextEditingDeltaNonTextUpdate &,
                                                                           EditorState &) {
  co_return false;
}
QCoro::Task<bool> TesselKeyboardServiceInterceptor::interceptPerformAction(TextInputAction, EditorState &) {
  co_return false;
}
QCoro::Task<bool> TesselKeyboardServiceInterceptor::interceptFloatingCursor(const RawFloatingCursorPoint &,
                                                                            EditorState &) {
  co_return false;
}
