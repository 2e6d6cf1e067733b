#pragma once
// One answer of a small choice dialog: an icon, then its label; a click gives the answer.
#include <QAbstractButton>

// A row of a choice dialog: a 20 px icon, a gap of 12 and the label, with `padding` above and
// below (8 in a chooser; 4 where the rows are dense). Drawn in the dialog's text colour, with a
// light wash while the pointer or the keyboard is on it; a label too long for the row ends in "…".
class ChoiceRow : public QAbstractButton {
  Q_OBJECT
 public:
  ChoiceRow(const QString &icon, const QString &label, QWidget *parent, int padding = 8);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  static constexpr int iconSize = 20;
  static constexpr int gap = 12;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void changeEvent(QEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;

 private:
  QString _icon;
  int _padding;
  bool _hovered = false;
  // Focus that the keyboard moved here (not the dialog's first focus) shows the wash.
  bool _keyboardFocus = false;
};
