#pragma once
// A box over the editor's content that holds one popup placed by its distances from the box's
// edges. A click anywhere in the box outside the popup runs the tap-outside action, and the wheel
// does not reach the editor below while the popup is open.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class PositionedPopup : public QWidget {
  Q_OBJECT
 public:
  struct Distances {
    std::optional<double> left;
    std::optional<double> top;
    std::optional<double> right;
    std::optional<double> bottom;
  };

  PositionedPopup(QWidget *layer, const QRect &area, std::function<void()> onTapOutside);

  // Takes `content` as the popup and places it; call `place` again when its size changes.
  void setContent(QWidget *content, Distances distances);
  void place();
  QWidget *content() const { return _content; }

 protected:
  void mousePressEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;

 private:
  std::function<void()> _onTapOutside;
  QPointer<QWidget> _content;
  Distances _distances;
};
