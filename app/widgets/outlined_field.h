#pragma once
// A text field or drop-down drawn as the theme's outlined field: a rounded outline around the
// control and its label floating in a gap of the outline's top edge, always, whether the control
// is empty or not. The outline and the label take the primary colour while the control has the
// keyboard's focus.
#include <QWidget>

class QLabel;

class OutlinedField : public QWidget {
  Q_OBJECT
 public:
  // Takes `control` (a line edit or a combo box) into the field; screen readers find it by `label`.
  OutlinedField(const QString &label, QWidget *control, QWidget *parent = nullptr);

  QWidget *control() const { return _control; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  void placeLabel();
  QWidget *_control;
  QLabel *_label;
};
