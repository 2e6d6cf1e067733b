#pragma once
// A process-wide counter through which popups keep the editor focused while they are open: each
// popup that takes the keyboard while the caret must stay in the editor increases it when it opens
// and decreases it when it closes. Never below 0.
#include <QObject>

class KeepEditorFocusNotifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  int value() const { return _value; }
  // A negative number is stored as 0; observers hear only real changes.
  void setValue(int value);
  void increase() { setValue(_value + 1); }
  void decrease() { setValue(_value - 1); }
  void reset() { setValue(0); }
  bool shouldKeepFocus() const { return _value > 0; }

 Q_SIGNALS:
  void valueChanged(int value);

 private:
  int _value = 0;
};

// The one instance of the process.
KeepEditorFocusNotifier &keepEditorFocusNotifier();
