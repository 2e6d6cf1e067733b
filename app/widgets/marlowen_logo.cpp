/*
 * Paints an animated logo, a still wordmark and a folder glyph. Playing the logo runs an animation
 * from 0 to 1 through setValue(), and each repaint turns that value into a frame with logoFrame()
 * and draws it with paintLogo(), its lengths scaled by the font size. The size hints measure with
 * the same fonts as the painting, so both must change together. The start-up and still wordmarks
 * take their colours from the palette once they have a parent, and read them again when palette or
 * parent changes.
 */
#include "app/widgets/marlowen_logo.h"

#include <tuple>

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>

#include "app/data/update_checker.h"
#include "app/theme/app_fonts.h"

namespace detail_marlowen_logo {

// The letters here and the literals measured in sizeHint() must spell the same name, or the widget
// gets the wrong width.
const QString firstLetter = QStringLiteral("m");
const QString accentRest = QStringLiteral("arl");
const QString inkRest = QStringLiteral("owen");

QFont nameFont(double size, QFont::Weight weight) {
  QFont font(QString::fromLatin1(logoFontFamily));
  // Qt refuses a pixel size of zero or less, hence the 1. The spacing follows the unrounded size:
  // -0.4 pixels at size 20.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
  font.setWeight(weight);
  font.setLetterSpacing(QFont::AbsoluteSpacing, -0.02 * size);
  return font;
}

double bezier(double x, QPointF c1, QPointF c2) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
  return curve.valueForProgress(std::clamp(x, 0.0, 1.0));
}

}  // namespace detail_marlowen_logo

double logoEaseOut(double x) { return detail_marlowen_logo::bezier(x, QPointF(0, 0), QPointF(0.58, 1)); }
double logoRiseCurve(double x) { return detail_marlowen_logo::bezier(x, QPointF(0.5, 0.0), QPointF(0.2, 1.0)); }
double logoLinear(double x) { return std::clamp(x, 0.0, 1.0); }

// The span divides, so start and end must differ. For the phase 0.583 to 1, t = 0.7915 is half way
// and gives curve(0.5).
double logoPhase(double (*curve)(double), double t, double start, double end) {
  return curve(std::clamp((t - start) / (end - start), 0.0, 1.0));
}

// Over 3600 ms the logo fades in until 900 ms, rests until about 2.1 s, and then letter and box
// climb together to the end, while the box fades out between about 3.0 and 3.5 s. At t = 1 the
// logo is opaque, the letter in place and the box gone, which is the still picture shown without
// animation.
LogoFrame logoFrame(double t) {
  LogoFrame frame;
  frame.opacity = logoPhase(logoEaseOut, t, 0.0, 0.25);
  const double rise = logoPhase(logoRiseCurve, t, 0.583, 1.0);
  frame.letterDrop = 0.7 * (1 - rise);
  frame.boxRise = 0.7 * rise;
  frame.boxOpacity = std::clamp(1 - logoPhase(logoLinear, t, 0.833, 0.979), 0.0, 1.0);
  return frame;
}

// At s = 100 a letter of 80 gets a slot of 84, and one of 50 keeps 58.
double logoSlotWidth(double s, double letterWidth) {
  // The face's semi-bold "m" is about 0.8 sizes wide, more than the slot of 0.58 sizes holds: the
  // slot grows to the letter, so that the name's first letter is never cut off.
  return std::max(0.58 * s, letterWidth + 0.04 * s);
}

// The terms mirror the offsets in paintLogo(): 0.42 s before the slot, and 0.035 s as twice its e.
// With s = 100, a slot of 84 and a rest of 300 it gives 471.5 by 81.5.
QSizeF logoSize(double s, double restWidth, double slotWidth) {
  if (slotWidth <= 0) slotWidth = 0.58 * s;
  return QSizeF(slotWidth + restWidth + 0.42 * s + 0.42 * s + 0.035 * s, 0.05 * s + 0.66 * s + 0.07 * s + 0.035 * s);
}

void paintLogo(QPainter &painter, double t, double s, const QColor &accent, const QColor &ink) {
  using namespace detail_marlowen_logo;
  const LogoFrame frame = logoFrame(t);
  if (frame.opacity <= 0) return;
  const QFont font = nameFont(s, QFont::DemiBold);
  const QFontMetricsF metrics(font);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setOpacity(frame.opacity);
  painter.setFont(font);

  const double e = 0.0175 * s;
  const double slotLeft = 0.42 * s + e;
  const double slotWidth = logoSlotWidth(s, metrics.horizontalAdvance(firstLetter));
  const double baseline = 0.05 * s + e + 0.66 * s;
  // The slot is the window that letter and box move through. At s = 100 the baseline lies at 72.75
  // and the slot reaches from 1.75 to 76.75, while the letter starts with its baseline at 142.75.
  const QRectF slot(slotLeft, e, slotWidth, baseline + 0.04 * s - e);

  // The rest of the name on the baseline, right after the slot.
  const double restX = slotLeft + slotWidth;
  painter.setPen(accent);
  painter.drawText(QPointF(restX, baseline), accentRest);
  painter.setPen(ink);
  painter.drawText(QPointF(restX + metrics.horizontalAdvance(accentRest), baseline), inkRest);

  painter.save();
  painter.setClipRect(slot);
  const double letterWidth = metrics.horizontalAdvance(firstLetter);
  painter.setPen(accent);
  painter.drawText(QPointF(slotLeft + (slotWidth - letterWidth) / 2, baseline + frame.letterDrop * s), firstLetter);
  if (frame.boxOpacity > 0.001) {
    const double q = 0.56 * s;
    // The box stands on the baseline and is centred like the letter. Fully risen at s = 100 its
    // lower edge is at 2.75, still just inside the slot, so it takes the fade to hide it.
    const QRectF box(slotLeft + (slotWidth - q) / 2, baseline - 0.56 * s - frame.boxRise * s, q, q);
    QColor fill = accent;
    fill.setAlphaF(static_cast<float>(fill.alphaF() * frame.boxOpacity));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 0.2 * q, 0.2 * q);
    const double k = 0.42 * s;
    const double i = (q - k) / 2;
    QPainterPath tick;
    tick.moveTo(box.topLeft() + QPointF(i + 0.26 * k, i + 0.54 * k));
    tick.lineTo(box.topLeft() + QPointF(i + 0.43 * k, i + 0.71 * k));
    tick.lineTo(box.topLeft() + QPointF(i + 0.77 * k, i + 0.31 * k));
    QColor white(Qt::white);
    white.setAlphaF(static_cast<float>(frame.boxOpacity));
    painter.setPen(QPen(white, 0.14 * k, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
  }
  painter.restore();
  painter.restore();
}

MarlowenLogo::MarlowenLogo(double size, const QColor &accent, const QColor &ink, bool animate, QWidget *parent)
    : QWidget(parent), _size(size), _accent(accent), _ink(ink), _animate(animate) {
  setAccessibleName(QStringLiteral("Marlowen"));
  setCursor(Qt::PointingHandCursor);
  // Without animation the logo starts at its final frame; otherwise it stays at 0, which paints
  // nothing, until replay() runs.
  if (!animate || animationsDisabled()) _t = 1.0;
}

namespace detail_marlowen_logo {
bool reduceMotion = false;
}

bool MarlowenLogo::animationsDisabled() { return detail_marlowen_logo::reduceMotion; }

void MarlowenLogo::setAnimationsDisabled(bool disabled) { detail_marlowen_logo::reduceMotion = disabled; }

QSize MarlowenLogo::sizeHint() const {
  const QFontMetricsF metrics(detail_marlowen_logo::nameFont(_size, QFont::DemiBold));
  const QSizeF size = logoSize(_size, metrics.horizontalAdvance(QStringLiteral("arlowen")),
                               logoSlotWidth(_size, metrics.horizontalAdvance(QStringLiteral("m"))));
  return QSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
}

void MarlowenLogo::setFontSize(double size) {
  if (size == _size) return;
  _size = size;
  updateGeometry();
  update();
}

void MarlowenLogo::setValue(double t) {
  const double clamped = std::clamp(t, 0.0, 1.0);
  if (clamped == _t) return;
  _t = clamped;
  update();
}

void MarlowenLogo::replay() {
  if (!_animation) {
    _animation = new QVariantAnimation(this);
    _animation->setDuration(logoDurationMs);
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setValue(v.toDouble()); });
  }
  // Starting an animation that is still running has no effect, so it is stopped first for a click
  // half way.
  _animation->stop();
  setValue(0.0);
  _animation->start();
}

void MarlowenLogo::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (_started) return;
  // Set at the first show whatever follows, so hiding and showing again does not replay.
  _started = true;
  // Played from the start right after the first frame has been shown.
  if (_animate && !animationsDisabled()) QTimer::singleShot(0, this, [this] { replay(); });
}

void MarlowenLogo::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  paintLogo(painter, _t, _size, _accent, _ink);
}

void MarlowenLogo::mousePressEvent(QMouseEvent *event) {
  if (rect().contains(event->position().toPoint())) replay();
  // The base class ignores the press, so it also travels on to the parent.
  QWidget::mousePressEvent(event);
}

std::pair<QColor, QColor> wordmarkColours(const QPalette &palette) {
  // Lightness runs 0 to 255, so 127 is dark and 128 light.
  const bool dark = palette.color(QPalette::Window).lightness() < 128;
  return {QColor::fromRgba(dark ? logoAccentDark : logoAccentLight),
          dark ? palette.color(QPalette::WindowText) : QColor::fromRgba(logoInkLight)};
}

void MarlowenLogo::setColours(const QColor &accent, const QColor &ink) {
  _accent = accent;
  _ink = ink;
  update();
}

StartupWordmark::StartupWordmark(double size, bool dark, const QColor &darkInk, bool &played, QWidget *parent)
    : MarlowenLogo(size, QColor::fromRgba(dark ? logoAccentDark : logoAccentLight),
                   dark ? darkInk : QColor::fromRgba(logoInkLight), !played, parent),
      _plays(!played) {
  // Set only here, after the base class and _plays have read the old value.
  played = true;
  if (parent) {
    const auto [accent, ink] = wordmarkColours(palette());
    setColours(accent, ink);
  }
}

void StartupWordmark::changeEvent(QEvent *event) {
  MarlowenLogo::changeEvent(event);
  // The bar it sits in decides light or dark, also after a change of theme.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
    const auto [accent, ink] = wordmarkColours(palette());
    setColours(accent, ink);
  }
}

void MarlowenWordmark::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
    std::tie(_accent, _ink) = wordmarkColours(palette());
    update();
  }
}

MarlowenWordmark::MarlowenWordmark(double size, bool dark, const QColor &darkInk, QWidget *parent)
    : QWidget(parent),
      _size(size),
      _accent(QColor::fromRgba(dark ? logoAccentDark : logoAccentLight)),
      _ink(dark ? darkInk : QColor::fromRgba(logoInkLight)) {
  setAccessibleName(QStringLiteral("Marlowen"));
  // With a parent the palette overrules the dark and darkInk arguments.
  if (parent) std::tie(_accent, _ink) = wordmarkColours(palette());
}

QSize MarlowenWordmark::sizeHint() const {
  const QFontMetricsF metrics(detail_marlowen_logo::nameFont(_size, QFont::Medium));
  return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(QStringLiteral("marlowen")))),
               static_cast<int>(std::ceil(_size)));
}

void MarlowenWordmark::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QFont font = detail_marlowen_logo::nameFont(_size, QFont::Medium);
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  // Centres ascent plus descent in the height: 40 high with ascent 19 and descent 5 puts the
  // baseline at 27, leaving 8 above and below.
  const double baseline = (height() + metrics.ascent() - metrics.descent()) / 2;
  painter.setPen(_accent);
  painter.drawText(QPointF(0, baseline), QStringLiteral("marl"));
  painter.setPen(_ink);
  painter.drawText(QPointF(metrics.horizontalAdvance(QStringLiteral("marl")), baseline), QStringLiteral("owen"));
}

void paintFolderGlyph(QPainter &painter, const QRectF &rect, const QColor &color) {
  const double w = rect.width();
  const double h = rect.height();
  const double r = 0.09 * w;
  const QPointF o = rect.topLeft();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  // The tab: only its top corners are rounded.
  const QRectF tab(o + QPointF(0.10 * w, 0.18 * h), o + QPointF(0.52 * w, 0.32 * h + 0.09 * w));
  QPainterPath tabPath;
  tabPath.moveTo(tab.bottomLeft());
  tabPath.lineTo(tab.left(), tab.top() + r);
  tabPath.quadTo(tab.topLeft(), QPointF(tab.left() + r, tab.top()));
  tabPath.lineTo(tab.right() - r, tab.top());
  tabPath.quadTo(tab.topRight(), QPointF(tab.right(), tab.top() + r));
  tabPath.lineTo(tab.bottomRight());
  tabPath.closeSubpath();
  painter.drawPath(tabPath);
  painter.drawRoundedRect(QRectF(o + QPointF(0.08 * w, 0.32 * h), o + QPointF(0.92 * w, 0.82 * h)), r, r);
  painter.restore();
}

FilledFolderIcon::FilledFolderIcon(const QColor &color, QWidget *parent) : QWidget(parent), _color(color) {
  setFixedSize(18, 18);
}

void FilledFolderIcon::setColor(const QColor &color) {
  if (_color == color) return;
  _color = color;
  update();
}

void FilledFolderIcon::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  paintFolderGlyph(painter, QRectF(0, 0, 18, 18), _color);
}

std::optional<QDateTime> buildDate() {
  bool ok = false;
  // The identifier is read as seconds since the epoch; text that is not a whole number gives no
  // date.
  const qint64 seconds = UpdateChecker::buildIdentifier().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
}
