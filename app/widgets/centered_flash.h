#pragma once
// The self-removing centred notice of showCenteredFlash: an icon in amber and the text on the
// inverse surface colours, over the window, transparent to the mouse.
#include <QPointer>
#include <QWidget>
#include <memory>

class Clock;
class ClockTimer;
class QGraphicsOpacityEffect;
class QVariantAnimation;

class CenteredFlash : public QWidget {
  Q_OBJECT
 public:
  static constexpr int fadeMs = 220;
  static constexpr int shownMs = 2000;
  static constexpr unsigned accent = 0xFFF59E0B;

  static constexpr const char *defaultIcon = "dashboard_customize";

  // `icon`: a Material icon name; empty: the default.
  CenteredFlash(QWidget *window, const QString &text, Clock &clock, const QString &icon = {});
  ~CenteredFlash() override;

  // The phase it is in: fading in, shown, fading out; the object is deleted after the fade-out.
  enum class Phase { fadingIn, shown, fadingOut };
  Phase phase() const { return _phase; }
  const QString &iconName() const { return _iconName; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void place();
  void fade(bool in);

  std::unique_ptr<ClockTimer> _timer;
  QGraphicsOpacityEffect *_opacity = nullptr;
  QVariantAnimation *_animation = nullptr;
  Phase _phase = Phase::fadingIn;
  QString _iconName;
};
