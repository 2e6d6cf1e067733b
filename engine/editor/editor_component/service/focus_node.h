#pragma once
// The keyboard focus handle of one editor: its creator owns it and binds it to the widget that
// takes the keyboard. Without a widget (tests) it keeps the focus flag itself.
#include <QObject>
#include <QPointer>

class QWidget;

class FocusNode : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  void setWidget(QWidget *widget);
  QWidget *widget() const { return _widget; }

  bool hasFocus() const { return _hasFocus; }
  void requestFocus();
  // Gives the focus up; the window's previous focus widget in the scope gets it back.
  void unfocus();
  // Whether something else, outside this handle's widget and its children, has the focus now.
  bool primaryFocusIsOutside() const;

  // The widget tells the handle when it gains or loses the focus.
  void setHasFocus(bool hasFocus);

 Q_SIGNALS:
  void focusChanged(bool hasFocus);

 private:
  QPointer<QWidget> _widget;
  bool _hasFocus = false;
};
