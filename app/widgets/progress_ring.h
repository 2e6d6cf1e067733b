#pragma once
// A circular progress indicator: a ring of the given diameter and stroke in the primary colour,
// filled clockwise from the top to the share done, or, while the share is not known, an arc that
// turns (only while the ring is shown).
#include <QWidget>
#include <optional>

class QVariantAnimation;

class ProgressRing : public QWidget {
  Q_OBJECT

 public:
  ProgressRing(int diameter, double stroke, QWidget *parent = nullptr);

  // The share done, 0 to 1; none: turning.
  void setValue(std::optional<double> value);
  std::optional<double> value() const { return _value; }
  bool turning() const;
  QSize sizeHint() const override { return QSize(_diameter, _diameter); }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

 private:
  void follow();

  int _diameter;
  double _stroke;
  std::optional<double> _value;
  double _turn = 0;
  QVariantAnimation *_spin = nullptr;
};
