#pragma once
// How the editor's services receive input: the editor view widget hands every keyboard, text
// input, pointer and focus event to the adapter installed on it. Pointer positions are in the
// viewport's coordinates. An event the adapter does not handle (returns false for) gets the
// widget's default handling (keys and wheel scroll the list).
#include <QVariant>
#include <optional>

class QFocusEvent;
class QInputMethodEvent;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

class EditorInputAdapter {
 public:
  virtual ~EditorInputAdapter() = default;
  virtual bool keyPress(QKeyEvent *) { return false; }
  virtual bool keyRelease(QKeyEvent *) { return false; }
  virtual bool inputMethod(QInputMethodEvent *) { return false; }
  virtual std::optional<QVariant> inputMethodQuery(Qt::InputMethodQuery) const { return std::nullopt; }
  virtual bool mousePress(QMouseEvent *) { return false; }
  virtual bool mouseMove(QMouseEvent *) { return false; }
  virtual bool mouseRelease(QMouseEvent *) { return false; }
  virtual bool mouseDoubleClick(QMouseEvent *) { return false; }
  virtual bool wheel(QWheelEvent *) { return false; }
  virtual void focusIn(QFocusEvent *) {}
  virtual void focusOut(QFocusEvent *) {}
};
