#pragma once
// The invisible layer under an editor popup (a menu, a picker) that covers the whole overlay and
// closes the popup the ways a person expects: a press anywhere outside the popup, a wheel turn
// over the page, or the Escape key wherever the keyboard focus is. The press goes no further (it
// only closes); the wheel goes on to the editor below, so the page scrolls as the popup closes.
// With several popups open, Escape closes the newest first.
#include <QWidget>
#include <functional>

class PopupBarrier final : public QWidget {
  Q_OBJECT
 public:
  // `onDismiss` runs at most once, from the event loop, after the event that asked for it.
  PopupBarrier(QWidget *parent, std::function<void()> onDismiss);
  ~PopupBarrier() override;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  // `afterwards` runs right after the popup was dismissed.
  void _dismiss(std::function<void()> afterwards = {});
  // The editor's viewport below the overlay that holds this barrier, when there is one.
  QWidget *_pageBelow() const;

  std::function<void()> _onDismiss;
  bool _dismissed = false;
};
