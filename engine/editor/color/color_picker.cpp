/*
 * Builds and paints the colour picker and passes the chosen colour text to one callback. A row
 * click reports that row's stored text with the custom flag false; Enter in a field makes
 * CustomColorItem combine both fields and report the result with the flag true. ColorPicker and
 * CustomColorItem share the two line edits, whose texts are the only source of the custom colour.
 * The callback runs inside runGuarded on both routes, so a standard exception from the host is
 * logged and the picker stays usable.
 */
#include "engine/editor/color/color_picker.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "engine/editor/color/color_extension.h"
#include "engine/editor/util/editor_svg.h"
#include "engine/infra/tessel_editor_log.h"
#include "engine/l10n/tessel_editor_l10n.h"

namespace {

QIcon circleIcon(const QColor &fill, int size) {
  // Twice the pixels with a device pixel ratio of 2 keeps the circle sharp on dense screens: size
  // 12 makes a 24 x 24 pixmap, while the drawing below still uses coordinates from 0 to 12.
  QPixmap pixmap(QSize(size, size) * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
  painter.setBrush(fill);
  // The half-pixel inset keeps the one-pixel outline inside the pixmap.
  painter.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
  painter.end();
  return QIcon(pixmap);
}

// Runs the action at once, so callers may capture locals by reference. Qt does not support
// exceptions leaving a signal handler, hence the catch; a thrown value that is not a
// std::exception still passes through.
void runGuarded(const std::function<void()> &action) {
  try {
    action();
  } catch (const std::exception &error) {
    TesselEditorLog::ui().info(QStringLiteral("colour picker action failed: ") + QString::fromUtf8(error.what()));
  }
}

// Outlined in the theme's outline colour, which the palette carries as its dark role (mid is the
// fainter outline variant of dividers and frames).
QLineEdit *outlinedField(QWidget *parent) {
  auto *field = new QLineEdit(parent);
  field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid palette(dark); border-radius: 4px; padding: 3px 6px; }"));
  return field;
}

}  // namespace

ColorOptionRow::ColorOptionRow(ColorOption option, bool selected, QWidget *parent)
    : QAbstractButton(parent), _option(std::move(option)), _selected(selected) {
  // Reads the member because the parameter has already been moved from. paintEvent draws the name
  // itself; the button text serves accessibility.
  setText(_option.name);
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(rowHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ColorOptionRow::sizeHint() const { return {ColorPicker::pickerWidth - 20, rowHeight}; }

void ColorOptionRow::enterEvent(QEnterEvent *event) {
  _hovered = true;
  // Hovering changes only what paintEvent draws, so a repaint has to be requested here and in
  // leaveEvent.
  update();
  QAbstractButton::enterEvent(event);
}

void ColorOptionRow::leaveEvent(QEvent *event) {
  _hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void ColorOptionRow::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (_hovered || isDown()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Midlight));
    painter.drawRoundedRect(rect(), 4, 4);
  }
  const int middle = height() / 2;
  // A colour text that cannot be read leaves out the circle; the name is still drawn at the same
  // place.
  if (const std::optional<QColor> color = tryToColor(_option.colorHex)) {
    painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
    painter.setBrush(*color);
    painter.drawEllipse(QRectF(8.5, middle - 5.5, 11, 11));
  }
  const int textLeft = 28;
  // A selected row keeps 36 pixels free on the right: the check mark starts 28 pixels from the
  // edge, which leaves a gap of 8. A row 280 wide has 216 pixels for its name when selected and
  // 244 otherwise.
  const int textRight = width() - (_selected ? 36 : 8);
  const QRect textArea(textLeft, 0, textRight - textLeft, height());
  if (fontMetrics().horizontalAdvance(_option.name) <= textArea.width()) {
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft, _option.name);
  } else {
    // Too long for one line: the name runs on and fades out over the area's last pixels.
    QLinearGradient ink(textArea.right() - fadeWidth, 0, textArea.right(), 0);
    QColor solid = palette().color(QPalette::Text);
    // The same colour with alpha 0, so the fade changes opacity and not hue.
    QColor clear = solid;
    clear.setAlpha(0);
    ink.setColorAt(0, solid);
    ink.setColorAt(1, clear);
    painter.setPen(QPen(QBrush(ink), 1));
    painter.setClipRect(textArea);
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, _option.name);
    // The check mark lies to the right of the text area and would be cut away if the clip stayed
    // on.
    painter.setClipping(false);
  }
  if (_selected) {
    const QIcon check = EditorSvg::icon(QStringLiteral("checkmark"), 20, palette().color(QPalette::Text));
    check.paint(&painter, QRect(width() - 28, middle - 10, 20, 20));
  }
}

// Takes over two fields made by the caller: they move into the body and are deleted with it. Their
// texts should be set beforehand, as the closing _refresh takes the first circle colour from them.
CustomColorItem::CustomColorItem(QLineEdit *hexController, QLineEdit *opacityController,
                                 std::function<void(const QString &)> onSubmitted, QWidget *parent)
    : QWidget(parent), _hex(hexController), _opacity(opacityController), _onSubmitted(std::move(onSubmitted)) {
  const TesselEditorL10n &l10n = TesselEditorL10n::current();
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  _header = new QToolButton(this);
  _header->setText(l10n.customColor());
  _header->setCheckable(true);
  _header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  applyOverlayButtonStyle(_header);
  // Appends to the style that applyOverlayButtonStyle has just set, so the order of these two
  // calls matters.
  _header->setStyleSheet(_header->styleSheet() + QStringLiteral(" QToolButton { padding-left: 8px; }"));
  column->addWidget(_header);

  _body = new QWidget(this);
  auto *fields = new QVBoxLayout(_body);
  fields->setContentsMargins(8, 6, 3, 6);
  fields->setSpacing(2);
  auto *hexLabel = new QLabel(l10n.hexValue(), _body);
  auto *opacityLabel = new QLabel(l10n.opacity(), _body);
  // Reparenting hides a widget; the fields show whenever the tile is expanded.
  _hex->setParent(_body);
  _opacity->setParent(_body);
  _hex->show();
  _opacity->show();
  fields->addWidget(hexLabel);
  fields->addWidget(_hex);
  fields->addSpacing(10);
  fields->addWidget(opacityLabel);
  fields->addWidget(_opacity);
  column->addWidget(_body);
  _body->setVisible(false);

  connect(_header, &QToolButton::toggled, this, [this](bool on) { setExpanded(on); });
  connect(_hex, &QLineEdit::textChanged, this, &CustomColorItem::_refresh);
  connect(_opacity, &QLineEdit::textChanged, this, &CustomColorItem::_refresh);
  connect(_hex, &QLineEdit::returnPressed, this, &CustomColorItem::_submit);
  connect(_opacity, &QLineEdit::returnPressed, this, &CustomColorItem::_submit);
  _refresh();
}

// Asks about visibility relative to the tile, so an expanded tile counts as expanded even while
// the picker itself is not on screen.
bool CustomColorItem::isExpanded() const { return _body->isVisibleTo(this); }

// Serves both callers and header clicks. Checking the header emits toggled, which enters this
// method once more; the second setChecked changes nothing and emits nothing, so the recursion
// stops there.
void CustomColorItem::setExpanded(bool expanded) {
  _header->setChecked(expanded);
  _body->setVisible(expanded);
  if (expanded) _hex->setFocus(Qt::OtherFocusReason);
}

// Runs on each text change, also for half-typed input, which combineCustomColor turns into some
// text and customColorAsNumber into some colour.
void CustomColorItem::_refresh() {
  _headerColor = customColorAsNumber(combineCustomColor(_hex->text(), _opacity->text()));
  _header->setIcon(circleIcon(_headerColor, 12));
}

// Sends the combined text, not _headerColor, because the host receives colours as text. An empty
// callback is skipped.
void CustomColorItem::_submit() {
  const QString colour = combineCustomColor(_hex->text(), _opacity->text());
  runGuarded([this, &colour] {
    if (_onSubmitted) _onSubmitted(colour);
  });
}

// Accepting the event without calling the base class ends its way here; an ignored key would go on
// to the parent widget.
void ColorPicker::keyPressEvent(QKeyEvent *event) { event->accept(); }

ColorPicker::ColorPicker(QString title, std::optional<QString> currentColor, QList<ColorOption> options,
                         Submitted onColorSubmitted, QWidget *parent)
    : PopupFrame(parent), _onColorSubmitted(std::move(onColorSubmitted)) {
  setFixedSize(pickerWidth, pickerHeight);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(1, 1, 1, 1);
  auto *scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  outer->addWidget(scroll);
  auto *content = new QWidget(scroll);
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(0);
  column->setAlignment(Qt::AlignTop);

  column->addWidget(new EditorOverlayTitle(title, content));
  column->addSpacing(6);

  _hex = outlinedField(content);
  _hex->setObjectName(QStringLiteral("hexValue"));
  // Both texts are in place before CustomColorItem connects to the fields, so filling them
  // triggers no refresh.
  _hex->setText(initialColorFieldText(currentColor));
  _opacity = outlinedField(content);
  _opacity->setObjectName(QStringLiteral("opacity"));
  _opacity->setText(initialOpacityFieldText(currentColor));
  // Needs no guard of its own, since CustomColorItem::_submit already calls it through runGuarded.
  _custom = new CustomColorItem(_hex, _opacity, [this](const QString &colorHex) {
    if (_onColorSubmitted) _onColorSubmitted(colorHex, true);
  }, content);
  column->addWidget(_custom);

  for (const ColorOption &option : options) {
    // Selection compares the texts exactly: the same colour written with # or in upper case gets
    // no check mark.
    auto *row = new ColorOptionRow(option, currentColor && option.colorHex == *currentColor, content);
    // The text is copied into the handler because the options list is gone once the constructor
    // returns.
    connect(row, &QAbstractButton::clicked, this, [this, hex = option.colorHex] {
      runGuarded([this, &hex] {
        if (_onColorSubmitted) _onColorSubmitted(hex, false);
      });
    });
    _rows.append(row);
    column->addWidget(row);
  }
  // The scroll area takes ownership of the content, and with it the rows that _rows only points
  // to. Qt asks for the content's layout to be set before this call.
  scroll->setWidget(content);
}
