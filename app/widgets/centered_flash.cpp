/*
 * Shows a notice that runs itself from construction to deletion. A single-shot timer steps _phase
 * through 220 ms of fading in, 2000 ms shown and 220 ms of fading out, while a ScrollMotion passes
 * the progress of each fade to applyProgress. That turns it into an eased opacity and size for
 * ScaleFadeEffect, which draws box and shadow as one picture. An event filter on the window keeps
 * the notice centred. The clock is kept by pointer for the later phases, so it must outlive the
 * notice.
 */
#include "app/widgets/centered_flash.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "app/theme/material_icons.h"
#include "engine/infra/clock.h"
#include "engine/toolkit_ext/scrollable_positioned_list/scroll_motion.h"

namespace detail_centered_flash {

// Draws the notice, its shadow included, at an opacity and a size about its centre: one effect
// for both, since a widget holds only one and the box below already holds the shadow's.
class ScaleFadeEffect : public QGraphicsEffect {
 public:
  using QGraphicsEffect::QGraphicsEffect;

  double opacity() const { return _opacity; }
  double scale() const { return _scale; }
  void set(double opacity, double scale) {
    if (opacity == _opacity && scale == _scale) return;
    _opacity = opacity;
    _scale = scale;
    update();
  }

 protected:
  void draw(QPainter *painter) override {
    if (_opacity <= 0) return;
    // At rest the source is drawn directly, without the detour through a scaled pixmap that would
    // soften the text.
    if (_opacity >= 1 && _scale == 1) {
      drawSource(painter);
      return;
    }
    QPoint offset;
    const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (picture.isNull()) return;
    // The size in device-independent pixels matches the logical offset; the raw pixmap size would
    // put the centre wrong on a dense screen.
    const QPointF centre = QRectF(offset, picture.deviceIndependentSize()).center();
    painter->save();
    // Multiplied with the painter's own opacity, so one already set on it still counts.
    painter->setOpacity(painter->opacity() * _opacity);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Moving the origin to the centre and back keeps the centre in place: at 0.96 a picture 400
    // wide loses 8 on each side.
    painter->translate(centre);
    painter->scale(_scale, _scale);
    painter->translate(-centre);
    painter->drawPixmap(offset, picture);
    painter->restore();
  }

 private:
  // The starting values are those of the first fade-in frame, so a paint before the first
  // applyProgress shows nothing.
  double _opacity = 0;
  double _scale = CenteredFlash::startScale;
};

// The standard ease-out: a cubic from (0, 0) through the control points (0, 0) and (0.58, 1).
const QEasingCurve &easeOut() {
  // Built on the first call and shared by all notices after that.
  static const QEasingCurve curve = [] {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return c;
  }();
  return curve;
}

// The room the shadow takes on every side of the box.
constexpr int shadowRoom = CenteredFlash::shadowBlur + CenteredFlash::shadowOffsetY;

}  // namespace detail_centered_flash

CenteredFlash::CenteredFlash(QWidget *window, const QString &text, Clock &clock, const QString &icon)
    : QWidget(window), _iconName(icon.isEmpty() ? QString::fromLatin1(defaultIcon) : icon) {
  using detail_centered_flash::shadowRoom;
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setObjectName(QStringLiteral("centeredFlash"));
  const QPalette &p = window->palette();
  // The inverse colours: the tool-tip roles carry inverse surface and on-inverse-surface.
  const QColor background = p.color(QPalette::ToolTipBase);
  const QColor foreground = p.color(QPalette::ToolTipText);
  auto *frame = new QVBoxLayout(this);
  // A blur of 24 and a shift of 6 make 30 on each side; with less, the shadow would be cut off at
  // the widget's edge.
  frame->setContentsMargins(shadowRoom, shadowRoom, shadowRoom, shadowRoom);
  _box = new QWidget(this);
  _box->setObjectName(QStringLiteral("centeredFlashBox"));
  _box->setAttribute(Qt::WA_StyledBackground);
  // The colours are written as #AARRGGBB, so their alpha is kept. The rules name the box, and the
  // labels get none of its border.
  _box->setStyleSheet(QStringLiteral("#centeredFlashBox { background: %1; border: 1px solid %2; border-radius: 12px; }"
                                     "#centeredFlashBox QLabel { color: %3; background: transparent; border: none; }")
                          .arg(background.name(QColor::HexArgb), QColor::fromRgba(accent).name(QColor::HexArgb),
                               foreground.name(QColor::HexArgb)));
  frame->addWidget(_box);
  auto *layout = new QHBoxLayout(_box);
  layout->setContentsMargins(18, 14, 18, 14);
  layout->setSpacing(12);
  auto *iconLabel = new QLabel(_box);
  iconLabel->setPixmap(materialIconPixmap(_iconName, QColor::fromRgba(accent), 22, devicePixelRatioF()));
  // Kept at the top, so the icon stays beside the first line when the text wraps.
  layout->addWidget(iconLabel, 0, Qt::AlignTop);
  auto *label = new QLabel(text, _box);
  label->setWordWrap(true);
  QFont font = label->font();
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  label->setObjectName(QStringLiteral("centeredFlashText"));
  layout->addWidget(label, 1);
  _box->setMaximumWidth(360);

  auto *shadow = new QGraphicsDropShadowEffect(_box);
  QColor shade = p.color(QPalette::Shadow);
  shade.setAlphaF(0.28f);
  shadow->setColor(shade);
  shadow->setBlurRadius(shadowBlur);
  shadow->setOffset(0, shadowOffsetY);
  _box->setGraphicsEffect(shadow);
  _effect = new detail_centered_flash::ScaleFadeEffect(this);
  setGraphicsEffect(_effect);

  window->installEventFilter(this);
  place();
  QWidget::show();
  raise();

  _timer = clock.createTimer(this);
  _timer->setSingleShot(true);
  Clock *timing = &clock;
  // Each phase arms the timer for the next one. The timer, not the motion, decides when a fade is
  // over.
  connect(_timer.get(), &ClockTimer::timeout, this, [this, timing] {
    switch (_phase) {
      case Phase::fadingIn:
        _phase = Phase::shown;
        // Stops a motion that may still be under way and sets the exact end state, so the notice
        // does not rest just short of full size.
        if (_motion) _motion->cancel();
        applyProgress(1.0);
        _timer->start(shownMs);
        break;
      case Phase::shown:
        _phase = Phase::fadingOut;
        fade(*timing, false);
        _timer->start(fadeMs);
        break;
      case Phase::fadingOut:
        hide();
        // This runs inside the timer's own signal and the notice owns that timer, so deletion
        // waits for the event loop.
        deleteLater();
        break;
    }
  });
  applyProgress(0.0);
  fade(clock, true);
  _timer->start(fadeMs);
}

// Defined here because the header only declares ClockTimer, and unique_ptr needs the complete type
// to delete it.
CenteredFlash::~CenteredFlash() = default;

double CenteredFlash::opacity() const { return _effect->opacity(); }

double CenteredFlash::scale() const { return _effect->scale(); }

// An eased value of 0.5 gives half opacity and a size of 0.98. Fading out runs the progress from 1
// to 0, back along the same curve.
void CenteredFlash::applyProgress(double progress) {
  const double eased = detail_centered_flash::easeOut().valueForProgress(std::clamp(progress, 0.0, 1.0));
  _effect->set(eased, startScale + (1 - startScale) * eased);
}

void CenteredFlash::fade(Clock &clock, bool in) {
  // Two motions at once would both write to the effect, so the old one ends first.
  if (_motion) _motion->cancel();
  _motion = new ScrollMotion(clock, in ? 0.0 : 1.0, in ? 1.0 : 0.0, fadeMs, [this](double t) { applyProgress(t); });
  // As a child the motion goes with the notice that its callback points to; the QPointer turns
  // null once the motion is gone.
  _motion->setParent(this);
  _motion->start();
}

void CenteredFlash::place() {
  using detail_centered_flash::shadowRoom;
  QWidget *window = parentWidget();
  if (!window) return;
  // A window 1000 wide gives a box of 360, one of 300 gives 268, and 160 is the least. The
  // shadow's room comes on top, so in the window of 300 the notice is 328 wide and starts at -14.
  const int width = std::min(360, std::max(160, window->width() - 32));
  _box->setFixedWidth(width);
  setFixedWidth(width + 2 * shadowRoom);
  // Comes after the widths are fixed, since the height depends on how the text wraps in them.
  adjustSize();
  move((window->width() - this->width()) / 2, (window->height() - height()) / 2);
}

bool CenteredFlash::eventFilter(QObject *watched, QEvent *event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  // The resize is only observed; the window still handles it itself.
  return QWidget::eventFilter(watched, event);
}
