#include "app/auth/code_input.h"

#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>

namespace detail_code_input {
constexpr int boxWidth = 42;
constexpr int boxHeight = 52;
constexpr int boxGap = 8;

// The field's own style with a caret of no width: the highlighted box shows where the next digit
// goes, and a caret drawn over the first box would stand beside it.
class NoCaretStyle final : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override {
    if (metric == PM_TextCursorWidth) return 0;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};
}  // namespace detail_code_input

using namespace detail_code_input;

CodeInput::CodeInput(int length, QWidget *parent) : QWidget(parent), _length(length) {
  _field = new QLineEdit(this);
  // The field lies over the boxes, invisible: it only takes the keys, paste and input methods.
  _field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: transparent;"
                                       " selection-background-color: transparent; selection-color: transparent; }"));
  auto *noCaret = new NoCaretStyle;
  // A widget does not own its style: the field's children go with the field.
  noCaret->setParent(_field);
  _field->setStyle(noCaret);
  _field->setInputMethodHints(Qt::ImhDigitsOnly);
  _field->setMaxLength(1024);  // long pastes reach the filter, which keeps the digits
  _field->setContextMenuPolicy(Qt::DefaultContextMenu);
  _field->setCursor(Qt::IBeamCursor);
  _field->installEventFilter(this);
  connect(_field, &QLineEdit::textEdited, this, &CodeInput::onEdited);
  connect(_field, &QLineEdit::cursorPositionChanged, this, &CodeInput::onSelectionMoved);
  connect(_field, &QLineEdit::selectionChanged, this, &CodeInput::onSelectionMoved);
  connect(_field, &QLineEdit::textChanged, this, [this] { update(); });
  setFocusProxy(_field);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString CodeInput::code() const { return _field->text(); }

QSize CodeInput::sizeHint() const { return QSize(_length * boxWidth + (_length - 1) * boxGap, boxHeight); }

QString CodeInput::digitsOnly(const QString &text, int maxLength) {
  QString out;
  for (const QChar c : text)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && out.size() < maxLength) out += c;
  return out;
}

void CodeInput::onEdited(const QString &text) {
  const QString clean = digitsOnly(text, _length);
  // A typed letter or a digit past the last box is dropped and changes nothing.
  if (clean != text) {
    _filtering = true;
    _field->setText(clean);
    _filtering = false;
    if (clean == _shown) {
      _selection = selection();
      return;
    }
  }
  _shown = clean;
  _selection = selection();
  announce();
}

void CodeInput::onSelectionMoved() {
  // A move that is part of an edit is answered by the edit (before or after it, whichever signal
  // comes first); only the caret or selection moving over an unchanged code is a change of its own.
  if (_filtering || _field->text() != _shown) return;
  const Selection now = selection();
  if (now == _selection) return;
  _selection = now;
  announce();
}

CodeInput::Selection CodeInput::selection() const {
  return {_field->cursorPosition(), _field->selectionStart(), _field->selectionLength()};
}

void CodeInput::announce() {
  update();
  Q_EMIT changed(_shown);
  if (_shown.size() == _length) {
    _field->clearFocus();
    Q_EMIT completed(_shown);
  }
}

QRect CodeInput::boxRect(int index) const {
  const int total = _length * boxWidth + (_length - 1) * boxGap;
  const int left = (width() - total) / 2;
  return QRect(left + index * (boxWidth + boxGap), (height() - boxHeight) / 2, boxWidth, boxHeight);
}

void CodeInput::resizeEvent(QResizeEvent *) { _field->setGeometry(rect()); }

void CodeInput::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QString text = code();
  const bool focused = _field->hasFocus();
  QFont digitFont = font();
  digitFont.setPixelSize(24);
  p.setFont(digitFont);
  const QPalette &pal = palette();
  for (int i = 0; i < _length; ++i) {
    const bool next = focused && i == text.size() && text.size() < _length;
    // The pen is centred on the path: inset by half its width, the border's outer edge is the box's.
    const qreal pen = next ? 2 : 1;
    const QRectF box = QRectF(boxRect(i)).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    p.fillPath(path, pal.color(QPalette::Base));
    const QColor outline = pal.color(QPalette::Mid);
    p.setPen(QPen(next ? pal.color(QPalette::Highlight) : outline, pen));
    p.drawPath(path);
    if (i < text.size()) {
      p.setPen(isEnabled() ? pal.color(QPalette::Text) : pal.color(QPalette::Disabled, QPalette::Text));
      p.drawText(box, Qt::AlignCenter, text.mid(i, 1));
    }
  }
}

void CodeInput::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // The keyboard goes to the boxes when they first appear: a screen often builds them before it
  // is shown, when asking for the focus has no effect.
  if (_focusOnShow && isEnabled()) _field->setFocus();
  _focusOnShow = false;
}

void CodeInput::mousePressEvent(QMouseEvent *event) {
  if (isEnabled()) _field->setFocus();
  QWidget::mousePressEvent(event);
}

bool CodeInput::eventFilter(QObject *watched, QEvent *event) {
  if (watched == _field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
  return QWidget::eventFilter(watched, event);
}
