#pragma once
// The window's picture as it looked before a change of theme, laid over the window and faded out,
// so that the new look eases in instead of jumping. It covers the whole window, never takes a
// click, and removes itself when it has faded out or the window changes size under it.
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class Clock;
class ScrollMotion;

class ThemeCrossFade : public QWidget {
  Q_OBJECT
 public:
  static constexpr int durationMs = 200;

  // Takes the picture of `window` as it is now (a fade that is still running included) and fades
  // it out on `clock` from its first frame on screen; the caller puts the new theme on the window
  // right after. Nothing when the window is hidden or minimised.
  static ThemeCrossFade *cover(QWidget *window, Clock &clock);

  // How much of the old picture still shows: 1 when it starts, 0 at its end.
  double opacity() const { return _opacity; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  ThemeCrossFade(QWidget *window, QPixmap picture, Clock &clock);

  QPixmap _picture;
  QPointer<ScrollMotion> _motion;
  bool _started = false;
  double _opacity = 1.0;
};
