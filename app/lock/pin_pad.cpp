/*
 * Builds the PIN pad: a row of dots, a line for the error or the busy bar, the keys, and an
 * optional forgotten-PIN button below. Clicked keys and typed characters meet in typeDigit,
 * backspace and clear, which change the entry and redraw the dots through entryChanged. The digit
 * that fills the entry starts a short pause, after which submit empties the entry and hands the
 * digits to onComplete. The pad does not judge the PIN: its owner does that, and uses setBusy and
 * setErrorText to show the progress and the result.
 */
#include "app/lock/pin_pad.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStackedLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/theme/button_kind.h"
#include "app/theme/material_icons.h"
#include "engine/infra/clock.h"

namespace detail_pin_pad {

constexpr int dotSize = 14;
constexpr double dotBorder = 1.5;
constexpr int errorLineHeight = 24;

// One circle per digit: filled in the primary colour for each digit entered.
class PinDots : public QWidget {
 public:
  PinDots(const PinPadLook &look, QWidget *parent) : QWidget(parent), _look(look) {
    setObjectName(QStringLiteral("pinDots"));
    // Each dot owns a slot of its size plus a gap on both sides. With 4 digits and a gap of 8 that
    // is 4 * (14 + 16) = 120 wide; the extra 4 in height leaves 2 above and below.
    setFixedSize(look.digits * (dotSize + 2 * look.dotGap), dotSize + 4);
  }
  void setFilled(int filled) {
    _filled = filled;
    update();
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = palette().color(QPalette::Highlight);
    const QColor outline = palette().color(QPalette::Dark);
    for (int i = 0; i < _look.digits; ++i) {
      const bool filled = i < _filled;
      // The pen is centred on the outline, so the circle is inset by half the border and made one
      // border smaller. With a gap of 8, the first starts at 8.75 and is 12.5 wide, and its stroke
      // covers exactly 8 to 22; the second starts at 38.75.
      const double x = i * (dotSize + 2 * _look.dotGap) + _look.dotGap + dotBorder / 2;
      const QRectF circle(x, 2 + dotBorder / 2, dotSize - dotBorder, dotSize - dotBorder);
      p.setPen(QPen(filled ? primary : outline, dotBorder));
      p.setBrush(filled ? primary : Qt::transparent);
      p.drawEllipse(circle);
    }
  }

 private:
  PinPadLook _look;
  int _filled = 0;
};

QPushButton *key(const QSize &cell, QWidget *parent) {
  auto *button = new QPushButton(parent);
  button->setFixedSize(cell);
  button->setFlat(true);
  // The pad keeps the focus, so typed digits keep reaching it after a click.
  button->setFocusPolicy(Qt::NoFocus);
  button->setProperty("pinKey", true);
  // No padding: the app's buttons pad their labels by 16 on each side, which in a key cell of 72
  // left a word such as "Löschen" cut at both ends.
  button->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: %1px; padding: 0; background: transparent; }"
                                       "QPushButton:hover { background: palette(button); }"
                                       "QPushButton:pressed { background: palette(mid); }")
                            .arg(qMin(cell.width(), cell.height()) / 2));
  return button;
}

}  // namespace detail_pin_pad

// Written as a style sheet rule on the pad, so that it reaches every key below it. HexArgb keeps
// the alpha of a translucent disabled colour, which the plain form would drop.
QString pinPadDisabledKeysStyle(const QPalette &palette) {
  return QStringLiteral("QPushButton:disabled { color: %1; }")
      .arg(palette.color(QPalette::Disabled, QPalette::WindowText).name(QColor::HexArgb));
}

// Goes by the text the key produced, not by its key code, so the keypad and layouts that need
// Shift for digits work too. Only ASCII 0 to 9 pass; empty text, several characters or digits of
// other scripts give a null QChar.
QChar typedPinDigit(const QKeyEvent &event) {
  const QString text = event.text();
  if (text.size() != 1) return QChar();
  const QChar c = text.front();
  return c >= u'0' && c <= u'9' ? c : QChar();
}

// Copies the forgotten-PIN label now because setForgotPin may need it later, when t is no longer
// at hand.
PinPad::PinPad(PinPadLook look, Clock &clock, const AppLocalizations &t, QWidget *parent)
    : QWidget(parent), _look(look), _forgotLabel(t.forgotPin()), _pause(clock.createTimer()) {
  using namespace detail_pin_pad;
  setObjectName(QStringLiteral("pinPad"));
  setFocusPolicy(Qt::StrongFocus);
  setStyleSheet(pinPadDisabledKeysStyle(palette()));
  connect(_pause.get(), &ClockTimer::timeout, this, &PinPad::submit);

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _dots = new PinDots(_look, this);
  column->addWidget(_dots, 0, Qt::AlignHCenter);
  // The error line and the busy bar share one line of fixed height, so the keys never move.
  auto *line = new QWidget(this);
  line->setFixedHeight(errorLineHeight);
  auto *lineStack = new QStackedLayout(line);
  _error = new QLabel(line);
  _error->setObjectName(QStringLiteral("pinError"));
  _error->setAlignment(Qt::AlignCenter);
  QFont errorFont = _error->font();
  errorFont.setPixelSize(12);
  _error->setFont(errorFont);
  QPalette errorPalette = _error->palette();
  errorPalette.setColor(QPalette::WindowText, palette().color(QPalette::BrightText));
  _error->setPalette(errorPalette);
  lineStack->addWidget(_error);
  // The stacked layout gives its page the whole line; the holder lets the bar keep its small size
  // in the middle.
  auto *busyHolder = new QWidget(line);
  auto *busyRow = new QHBoxLayout(busyHolder);
  busyRow->setContentsMargins(0, 0, 0, 0);
  auto *bar = new QProgressBar(busyHolder);
  bar->setObjectName(QStringLiteral("pinBusy"));
  // An empty range makes the bar run without showing a percentage.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedSize(120, 6);
  busyRow->addWidget(bar, 0, Qt::AlignCenter);
  lineStack->addWidget(busyHolder);
  _busyBar = busyHolder;
  column->addWidget(line);

  auto *grid = new QGridLayout;
  grid->setSpacing(0);
  QFont digitFont = font();
  digitFont.setPixelSize(26);
  digitFont.setWeight(QFont::Light);
  // Counts to 10 so that 0 comes last: 10 % 10 gives the digit 0, placed alone in the middle of
  // the fourth row. For 5, (5 - 1) / 3 and (5 - 1) % 3 give row 1, column 1.
  for (int d = 1; d <= 10; ++d) {
    const QChar digit = QChar(u'0' + d % 10);
    QPushButton *button = key(_look.keyCell, this);
    button->setObjectName(QStringLiteral("pinKey") + digit);
    button->setText(digit);
    button->setFont(digitFont);
    connect(button, &QPushButton::clicked, this, [this, digit] { typeDigit(digit); });
    if (d < 10) grid->addWidget(button, (d - 1) / 3, (d - 1) % 3);
    else grid->addWidget(button, 3, 1);
  }
  QPushButton *clearKey = key(_look.keyCell, this);
  clearKey->setObjectName(QStringLiteral("pinClear"));
  clearKey->setText(t.pinClear());
  QFont small = font();
  small.setPixelSize(13);
  clearKey->setFont(small);
  connect(clearKey, &QPushButton::clicked, this, &PinPad::clear);
  grid->addWidget(clearKey, 3, 0);
  QPushButton *backKey = key(_look.keyCell, this);
  backKey->setObjectName(QStringLiteral("pinBackspace"));
  backKey->setIcon(materialIcon(QStringLiteral("backspace"), palette().color(QPalette::WindowText), 22));
  backKey->setIconSize(QSize(22, 22));
  connect(backKey, &QPushButton::clicked, this, &PinPad::backspace);
  grid->addWidget(backKey, 3, 2);
  _keys = new QWidget(this);
  // Setting the layout makes the keys children of this widget, so setBusy can disable them all at
  // once.
  _keys->setLayout(grid);
  column->addWidget(_keys, 0, Qt::AlignHCenter);

  _under = new QWidget(this);
  auto *underRow = new QVBoxLayout(_under);
  underRow->setContentsMargins(0, 4, 0, 0);
  _under->hide();
  column->addWidget(_under, 0, Qt::AlignHCenter);
}

PinPad::~PinPad() = default;

void PinPad::setErrorText(const QString &text) { _error->setText(text); }

QString PinPad::errorText() const { return _error->text(); }

void PinPad::setForgotPin(std::function<void()> action, const QString &label) {
  // Empties the row first, so a repeated call replaces the button instead of adding a second one.
  // A layout item does not own its widget, so both are deleted.
  while (QLayoutItem *item = _under->layout()->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  _under->setVisible(bool(action));
  if (!action) return;
  auto *button = new QPushButton(label.isEmpty() ? _forgotLabel : label, _under);
  button->setObjectName(QStringLiteral("pinForgot"));
  setButtonKind(button, ButtonKind::text);
  button->setFocusPolicy(Qt::NoFocus);
  connect(button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
  _under->layout()->addWidget(button);
}

// The pad itself stays enabled and still gets typed keys, which is why typeDigit, backspace and
// clear test _busy themselves. The error text is only covered by the bar and shows again
// afterwards unless it was changed.
void PinPad::setBusy(bool busy) {
  _busy = busy;
  _keys->setEnabled(!busy);
  _under->setEnabled(!busy);
  auto *line = static_cast<QStackedLayout *>(_error->parentWidget()->layout());
  line->setCurrentWidget(busy ? _busyBar : static_cast<QWidget *>(_error));
}

void PinPad::typeDigit(QChar digit) {
  // During the pause after the last digit further digits are dropped, even if a Backspace has made
  // room in the entry.
  if (_busy || _submitting || _entry.size() >= _look.digits) return;
  _entry.append(digit);
  entryChanged();
  if (_entry.size() < _look.digits) return;
  _submitting = true;
  // Kept apart from the entry, which can still change during the pause. With four digits, 1234
  // followed by a quick Backspace shows three dots but still submits 1234.
  _completed = _entry;
  _pause->start(submitPauseMs);
}

void PinPad::backspace() {
  if (_busy || _entry.isEmpty()) return;
  _entry.chop(1);
  entryChanged();
}

void PinPad::clear() {
  if (_busy) return;
  _entry.clear();
  entryChanged();
}

void PinPad::submit() {
  // A pad that is no longer shown hands nothing on.
  if (!isVisible()) return;
  // The digits that completed the entry, whatever a Backspace did to the dots meanwhile.
  const QString pin = _completed;
  _entry.clear();
  _submitting = false;
  entryChanged();
  // Called last, with a copy of the digits and the entry already empty, so the owner can set the
  // pad busy or show an error at once.
  if (onComplete) onComplete(pin);
}

// Has to follow each change of _entry, as the dots keep their own count.
void PinPad::entryChanged() { static_cast<detail_pin_pad::PinDots *>(_dots)->setFilled(static_cast<int>(_entry.size())); }

void PinPad::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Backspace) {
    backspace();
    event->accept();
    return;
  }
  if (const QChar digit = typedPinDigit(*event); !digit.isNull()) {
    typeDigit(digit);
    // Accepted even when typeDigit drops the digit, so a surplus digit does not travel on to the
    // parent.
    event->accept();
    return;
  }
  // Other keys, such as Escape, are left to the parent widgets.
  event->ignore();
  QWidget::keyPressEvent(event);
}

void PinPad::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Takes the focus on the first showing only; later ones leave it where it is.
  if (_focusTaken) return;
  _focusTaken = true;
  setFocus(Qt::OtherFocusReason);
}
