#pragma once
// How the rest of the editor reaches the keyboard service of one editor.
#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>

#include "engine/editor/editor_component/service/ime/text_editing_delta.h"

class EditorState;
class Selection;

// Hooks that see the platform's text changes before the editor does; answering true consumes the
// change (the document stays as it is and the platform's text is set back).
class TesselKeyboardServiceInterceptor {
 public:
  virtual ~TesselKeyboardServiceInterceptor() = default;
  virtual QCoro::Task<bool> interceptInsert(const TextEditingDeltaInsertion &, EditorState &);
  virtual QCoro::Task<bool> interceptDelete(const TextEditingDeltaDeletion &, EditorState &);
  virtual QCoro::Task<bool> interceptReplace(const TextEditingDeltaReplacement &, EditorState &);
  virtual QCoro::Task<bool> interceptNonTextUpdate(const TextEditingDeltaNonTextUpdate &, EditorState &);
  virtual QCoro::Task<bool> interceptPerformAction(TextInputAction, EditorState &);
  virtual QCoro::Task<bool> interceptFloatingCursor(const RawFloatingCursorPoint &, EditorState &);
  virtual QString toString() const { return QStringLiteral("TesselKeyboardServiceInterceptor"); }
};

class TesselKeyboardService {
 public:
  virtual ~TesselKeyboardService() = default;
  virtual void enable() = 0;
  virtual void disable() = 0;
  virtual void enableShortcuts() = 0;
  virtual void disableShortcuts() = 0;
  virtual void closeKeyboard() = 0;
  // Attaches the platform text input for the selection; an invalid selection attaches nothing.
  virtual void enableKeyBoard(const Selection &selection) = 0;
  virtual void registerInterceptor(std::shared_ptr<TesselKeyboardServiceInterceptor> interceptor) = 0;
  virtual void unregisterInterceptor(const std::shared_ptr<TesselKeyboardServiceInterceptor> &interceptor) = 0;
};
