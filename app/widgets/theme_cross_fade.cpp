#include "app/widgets/theme_cross_fade.h"

#include <QEvent>
#include <QPainter>

#include "engine/toolkit_ext/scrollable_positioned_list/scroll_motion.h"

ThemeCrossFade *ThemeCrossFade::cover(QWidget *window, Clock &clock) {
  // A window no one sees (hidden, minimised) would show the old picture when it comes back.
  if (!window || !window->isVisible() || window->isMinimized() || window->size().isEmpty()) return nullptr;
  // A second change while the first still fades starts from what is on screen now, the half-faded
  // picture included; the earlier cover then has nothing left to show.
  QPixmap picture = window->grab();
  for (ThemeCrossFade *earlier : window->findChildren<ThemeCrossFade *>(Qt::FindDirectChildrenOnly)) {
    earlier->hide();
    earlier->deleteLater();
  }
  return new ThemeCrossFade(window, std::move(picture), clock);
}

ThemeCrossFade::ThemeCrossFade(QWidget *window, QPixmap picture, Clock &clock)
    : QWidget(window), _picture(std::move(picture)) {
  setObjectName(QStringLiteral("themeCrossFade"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setGeometry(window->rect());
  window->installEventFilter(this);
  show();
  raise();
  // The fade is linear: the old look gives way to the new at an even pace.
  auto *motion = new ScrollMotion(clock, 1.0, 0.0, durationMs, [this](double value) {
    _opacity = value;
    update();
  });
  motion->setParent(this);
  connect(motion, &ScrollMotion::finished, this, [this] {
    hide();
    deleteLater();
  });
  _motion = motion;
}

void ThemeCrossFade::paintEvent(QPaintEvent *) {
  // The 200 ms count from the first frame that shows the old picture over the new look: putting
  // the new theme on every view and drawing them takes a good part of that time on a busy machine,
  // and the fade would have run out before anyone saw it.
  if (_motion && !_started) {
    _started = true;
    _motion->start();
  }
  if (_opacity <= 0) return;
  QPainter painter(this);
  painter.setOpacity(_opacity);
  painter.drawPixmap(0, 0, _picture);
}

bool ThemeCrossFade::eventFilter(QObject *watched, QEvent *event) {
  // The picture no longer fits a window of another size: the new look shows at once.
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
    hide();
    deleteLater();
  }
  return QWidget::eventFilter(watched, event);
}
