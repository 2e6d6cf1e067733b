/*
 * Answers true to text changes, selection and composing updates and input actions without looking
 * at them, which the keyboard service takes as consumed and so skips its own handler.
 */
#pragma once
// While the editor's context menu is open nothing typed, deleted or replaced reaches the document.
#include "engine/editor/editor_component/service/keyboard/tessel_keyboard_service.h"

class _ContextMenuKeyboardInterceptor final : public TesselKeyboardServiceInterceptor {
 public:
  QCoro::Task<bool> interceptInsert(const TextEditingDeltaInsertion &, EditorState &) override { co_return true; }
  QCoro::Task<bool> interceptDelete(const TextEditingDeltaDeletion &, EditorState &) override { co_return true; }
  QCoro::Task<bool> interceptReplace(const TextEditingDeltaReplacement &, EditorState &) override { co_return true; }
  QCoro::Task<bool> interceptNonTextUpdate(const TextEditingDeltaNonTextUpdate &, EditorState &) override {
    co_return true;
  }
  // Floating-cursor points have no override here, so the base class's answer holds for them.
  QCoro::Task<bool> interceptPerformAction(TextInputAction, EditorState &) override { co_return true; }
  // The keyboard service writes this name to the log when this interceptor stops a change.
  QString toString() const override { return QStringLiteral("_ContextMenuKeyboardInterceptor"); }
};
