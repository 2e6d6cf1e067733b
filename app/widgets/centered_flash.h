#pragma once
// The self-removing centred notice of showCenteredFlash: an icon in amber and the text on the
// inverse surface colours, with a soft shadow, over the window and transparent to the mouse. It
// grows from 0.96 to its full size as it fades in, and shrinks back as it fades out.
#include <QPointer>
#include <QWidget>
#include <memory>

class Clock;
class ClockTimer;
class ScrollMotion;

namespace detail_centered_flash {
class ScaleFadeEffect;
}

class CenteredFlash : public QWidget {
  Q_OBJECT
 public:
  static constexpr int fadeMs = 220;
  static constexpr int shownMs = 2000;
  static constexpr unsigned accent = 0xFFF59E0B;
  static constexpr double startScale = 0.96;
  // Room around the box for its shadow.
  static constexpr int shadowBlur = 24;
  static constexpr int shadowOffsetY = 6;

  static constexpr const char *defaultIcon = "dashboard_customize_outlined";

  // `icon`: a Material icon name; empty: the default.
  CenteredFlash(QWidget *window, const QString &text, Clock &clock, const QString &icon = {});
  ~CenteredFlash() override;

  // The phase it is in: fading in, shown, fading out; the object is deleted after the fade-out.
  enum class Phase { fadingIn, shown, fadingOut };
  Phase phase() const { return _phase; }
  const QString &iconName() const { return _iconName; }
  // What the current frame draws: the opacity (0 to 1) and the size against the full one.
  double opacity() const;
  double scale() const;
  // The rounded box that holds the icon and the text (the notice itself also holds its shadow).
  QWidget *box() const { return _box; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void place();
  void fade(Clock &clock, bool in);
  // Draws the frame at `progress` along the fade (0: not shown, 1: fully in).
  void applyProgress(double progress);

  std::unique_ptr<ClockTimer> _timer;
  QWidget *_box = nullptr;
  detail_centered_flash::ScaleFadeEffect *_effect = nullptr;
  QPointer<ScrollMotion> _motion;
  Phase _phase = Phase::fadingIn;
  QString _iconName;
};
