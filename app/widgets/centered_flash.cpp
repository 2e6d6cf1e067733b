#include "app/widgets/centered_flash.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVariantAnimation>

#include "app/theme/material_icons.h"
#include "engine/infra/clock.h"

CenteredFlash::CenteredFlash(QWidget *window, const QString &text, Clock &clock, const QString &icon)
    : QWidget(window), _iconName(icon.isEmpty() ? QString::fromLatin1(defaultIcon) : icon) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_StyledBackground);
  setObjectName(QStringLiteral("centeredFlash"));
  const QPalette &p = window->palette();
  // The inverse colours: the tool-tip roles carry inverse surface and on-inverse-surface.
  const QColor background = p.color(QPalette::ToolTipBase);
  const QColor foreground = p.color(QPalette::ToolTipText);
  setStyleSheet(QStringLiteral("#centeredFlash { background: %1; border: 1px solid %2; border-radius: 12px; }"
                               "#centeredFlash QLabel { color: %3; background: transparent; border: none; }")
                    .arg(background.name(QColor::HexArgb), QColor::fromRgba(accent).name(QColor::HexArgb),
                         foreground.name(QColor::HexArgb)));
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(18, 14, 18, 14);
  layout->setSpacing(12);
  auto *iconLabel = new QLabel(this);
  iconLabel->setPixmap(materialIconPixmap(_iconName, QColor::fromRgba(accent), 22, devicePixelRatioF()));
  layout->addWidget(iconLabel, 0, Qt::AlignTop);
  auto *label = new QLabel(text, this);
  label->setWordWrap(true);
  QFont font = label->font();
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  label->setObjectName(QStringLiteral("centeredFlashText"));
  layout->addWidget(label, 1);
  setMaximumWidth(360);

  _opacity = new QGraphicsOpacityEffect(this);
  _opacity->setOpacity(0.0);
  setGraphicsEffect(_opacity);
  _animation = new QVariantAnimation(this);
  _animation->setDuration(fadeMs);
  _animation->setEasingCurve(QEasingCurve(QEasingCurve::OutCubic));
  connect(_animation, &QVariantAnimation::valueChanged, this,
          [this](const QVariant &value) { _opacity->setOpacity(value.toDouble()); });

  window->installEventFilter(this);
  place();
  show();
  raise();

  _timer = clock.createTimer(this);
  _timer->setSingleShot(true);
  connect(_timer.get(), &ClockTimer::timeout, this, [this] {
    switch (_phase) {
      case Phase::fadingIn:
        _phase = Phase::shown;
        _opacity->setOpacity(1.0);
        _timer->start(shownMs);
        break;
      case Phase::shown:
        _phase = Phase::fadingOut;
        fade(false);
        _timer->start(fadeMs);
        break;
      case Phase::fadingOut:
        hide();
        deleteLater();
        break;
    }
  });
  fade(true);
  _timer->start(fadeMs);
}

CenteredFlash::~CenteredFlash() = default;

void CenteredFlash::fade(bool in) {
  _animation->stop();
  _animation->setStartValue(in ? 0.0 : 1.0);
  _animation->setEndValue(in ? 1.0 : 0.0);
  _animation->start();
}

void CenteredFlash::place() {
  QWidget *window = parentWidget();
  if (!window) return;
  const int width = std::min(360, std::max(160, window->width() - 32));
  setFixedWidth(width);
  adjustSize();
  move((window->width() - this->width()) / 2, (window->height() - height()) / 2);
}

bool CenteredFlash::eventFilter(QObject *watched, QEvent *event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}
