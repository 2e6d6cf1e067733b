#pragma once
// The app's on/off switch, drawn as a Material 3 switch: a rounded track 52 x 32 with a round
// thumb, in the colours of the theme behind its palette. It is a checkable button, so Space
// toggles it and a screen reader finds a check box with its state under its accessible name; the
// keyboard's focus shows as a ring around the track.
#include <QAbstractButton>

class AppSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit AppSwitch(QWidget *parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  // Whether it has the focus and got it from the keyboard (the ring shows).
  bool hasKeyboardFocus() const { return hasFocus() && _keyboardFocus; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  bool hitButton(const QPoint &pos) const override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;

 private:
  // Whether the focus came from the keyboard: only then is the ring drawn.
  bool _keyboardFocus = false;
};
