#pragma once
// The app's circular progress indicator for waits of unknown length.
#include <QWidget>
#include <optional>

class QAbstractButton;
class QColor;
class QPushButton;
class QVariantAnimation;

// A small ring in the primary colour that turns while something of unknown length runs (still
// where the desktop asks for less motion), or, once the share done is known, is filled clockwise
// from the top to that share.
class BusyRing : public QWidget {
  Q_OBJECT
 public:
  // `stroke` 0: a line of an eighth of the diameter, at least 2.
  explicit BusyRing(int diameter, QWidget *parent = nullptr, double stroke = 0);
  QSize sizeHint() const override;
  // The share done, 0 to 1; none: turning.
  void setValue(std::optional<double> value);
  std::optional<double> value() const { return _value; }
  bool turning() const;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

 private:
  int _diameter;
  double _stroke;
  void follow();

  std::optional<double> _value;
  double _turn = 0;
  QVariantAnimation *_animation = nullptr;
};

// While `busy`, a small ring in `colour` turns in the middle of `button` in place of its label and
// icon, and the button takes no click; afterwards label, icon and clicks come back.
void setButtonBusy(QAbstractButton *button, bool busy, const QColor &colour);

// A ring of `diameter` inside `button`, `left` from its left edge where the button's icon sits,
// hidden until shown: it stands in for the icon while the button's action runs.
BusyRing *addIconRing(QPushButton *button, int diameter, int left);
