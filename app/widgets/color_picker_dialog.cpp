/*
 * Builds a dialog around one edited colour and a shared preset list. The hex field, the sliders
 * and, while managing, a tapped preset go through setEdit, which stores the colour and then brings
 * the field, the preview and the sliders into line with it. Whatever ends with an answer goes
 * through finish, which stores the choice before accepting. The preset list reports its own
 * changes, and rebuildPresets then makes the swatches anew. showColorPickerDialog opens the
 * dialog, waits for it to finish and reads the choice.
 */
#include "app/widgets/color_picker_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <qcoro/qcorosignal.h>

#include "app/l10n/app_localizations.h"
#include "app/theme/button_kind.h"
#include "app/theme/material_icons.h"
#include "app/theme/theme_style.h"
#include "app/widgets/flow_layout.h"
#include "app/widgets/shell_dialogs.h"
#include "app/l10n/localization_scope.h"

namespace detail_color_picker_dialog {

constexpr int swatchInset = 3;

// A 32 px round swatch; `selected` draws the thicker primary ring.
class Swatch final : public QToolButton {
 public:
  Swatch(std::optional<QRgb> color, bool selected, QWidget *parent) : QToolButton(parent), _color(color), _selected(selected) {
    setFixedSize(32 + 2 * swatchInset, 32 + 2 * swatchInset);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(swatchInset, swatchInset, 32, 32);
    // The standard swatch on the highest surface container (the palette's midlight); the ring in
    // the primary colour when chosen, else in the outline colour (the palette's dark).
    painter.setBrush(_color ? QColor::fromRgba(*_color) : palette().color(QPalette::Midlight));
    const double ring = _selected ? 2.5 : 1.0;
    painter.setPen(QPen(_selected ? palette().color(QPalette::Highlight) : palette().color(QPalette::Dark), ring));
    // The pen is centred on the outline it follows, so the circle shrinks by half the ring: 2.5
    // gives 1.25 on each side, and the ring's outer edge stays at 32 px with either thickness.
    painter.drawEllipse(circle.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    if (!_color) {
      const QPixmap icon = materialIconPixmap(QStringLiteral("format_color_reset"),
                                              palette().color(QPalette::PlaceholderText), 16, devicePixelRatioF());
      // A 16 px icon centred in the box of 32 + 2 * 3 = 38 px: (38 - 16) / 2 = 11.
      painter.drawPixmap(QPointF(11, 11), icon);
    }
  }

 private:
  std::optional<QRgb> _color;
  bool _selected;
};

}  // namespace detail_color_picker_dialog

void ColorPresetList::add(QRgb color) {
  if (_colors.contains(color)) return;
  QList<QRgb> next = _colors;
  next << color;
  _colors = std::move(next);
  Q_EMIT changed();
}

void ColorPresetList::removeAt(int index) {
  if (index < 0 || index >= _colors.size()) return;
  QList<QRgb> next = _colors;
  next.removeAt(index);
  _colors = std::move(next);
  Q_EMIT changed();
}

// Made on the first call and the same object on later ones, so a preset saved in one dialog shows
// up in the next one given this list.
ColorPresetList &ColorPresets::text() {
  static ColorPresetList list({0xFF1F1F1F, 0xFF616161, 0xFF9E9E9E, 0xFFD32F2F, 0xFFE64A19, 0xFFF57C00, 0xFFF9A825,
                               0xFF558B2F, 0xFF2E7D32, 0xFF00897B, 0xFF0097A7, 0xFF1976D2, 0xFF3949AB, 0xFF7B1FA2,
                               0xFFC2185B, 0xFF6D4C41});
  return list;
}

ColorPresetList &ColorPresets::background() {
  static ColorPresetList list({0xFFFFFFFF, 0xFFF5F5F5, 0xFFEEEEEE, 0xFFE0E0E0, 0xFFFFEBEE, 0xFFFCE4EC, 0xFFFFF3E0,
                               0xFFFFF8E1, 0xFFFFFDE7, 0xFFF1F8E9, 0xFFE8F5E9, 0xFFE0F2F1, 0xFFE0F7FA, 0xFFE1F5FE,
                               0xFFE3F2FD, 0xFFE8EAF6, 0xFFF3E5F5, 0xFFEFEBE9});
  return list;
}

// The mask drops the alpha and the padding keeps leading zeros: 0xFF00897B gives "00897B", where
// "897B" would be too short for parseHexColor.
QString hex6(QRgb color) { return QStringLiteral("%1").arg(color & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper(); }

std::optional<QRgb> parseHexColor(const QString &text) {
  QString digits = text.trimmed();
  digits.remove(QLatin1Char('#'));
  // Eight digits put the alpha first, so the last six are kept: "80FF8800" becomes "FF8800" and,
  // with full alpha put on below, 0xFFFF8800.
  if (digits.size() == 8) digits = digits.mid(2);
  if (digits.size() != 6) return std::nullopt;
  // Six hexadecimal digits and nothing else: the number reader would also take "0x", a sign or
  // a blank in front.
  for (const QChar c : digits) {
    const char16_t u = c.unicode();
    if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F'))) return std::nullopt;
  }
  bool ok = false;
  const uint value = digits.toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  return QRgb(0xFF000000u | value);
}

// `presets` is kept by reference and must outlive the dialog. `current` stays as given and decides
// which swatch wears the ring, while `_edit` starts from it and changes.
ColorPickerDialog::ColorPickerDialog(const QString &title, std::optional<QRgb> current, ColorPresetList &presets,
                                     QWidget *parent)
    : QDialog(parent), _current(current), _presets(presets), _edit(current.value_or(0xFF1F1F1F)) {
  const AppLocalizations &l10n = viewTexts(parent);
  setWindowTitle(title);
  auto *layout = new QVBoxLayout(this);
  auto *titleRow = new QHBoxLayout;
  auto *titleLabel = new QLabel(title, this);
  QFont bold = titleLabel->font();
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  titleLabel->setFont(bold);
  titleRow->addWidget(titleLabel, 1);
  auto *manage = new QToolButton(this);
  manage->setCheckable(true);
  manage->setIcon(materialIcon(QStringLiteral("edit_outlined"), palette().color(QPalette::Text), 20));
  manage->setToolTip(l10n.presetsManage());
  connect(manage, &QToolButton::toggled, this, [this, manage, &l10n](bool on) {
    manage->setToolTip(on ? l10n.presetsDone() : l10n.presetsManage());
    setManaging(on);
  });
  _manageButton = manage;
  titleRow->addWidget(manage);
  layout->addLayout(titleRow);

  const int width = int(dialogContentWidth(parent, 380));
  _presetArea = new QWidget(this);
  _presetArea->setFixedWidth(width);
  layout->addWidget(_presetArea);
  auto *hint = new QLabel(l10n.presetManageHint(), this);
  hint->setWordWrap(true);
  hint->setVisible(false);
  _hint = hint;
  layout->addWidget(hint);
  // A divider 24 px high, then the large label style (14 px, weight 500) and 8 px.
  auto *line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setForegroundRole(QPalette::Mid);
  line->setFixedHeight(24);
  layout->addWidget(line);
  auto *custom = new QLabel(l10n.customColor(), this);
  QFont labelLarge = custom->font();
  labelLarge.setPixelSize(14);
  labelLarge.setWeight(QFont::Medium);
  custom->setFont(labelLarge);
  layout->addWidget(custom);
  layout->addSpacing(8 - layout->spacing());

  auto *customRow = new QHBoxLayout;
  _preview = new QLabel(this);
  _preview->setFixedSize(40, 40);
  customRow->addWidget(_preview);
  customRow->addSpacing(12);
  customRow->addWidget(new QLabel(QStringLiteral("Hex  #"), this));
  _hex = new QLineEdit(this);
  _hex->setText(hex6(_edit));
  // textEdited comes from the user's typing and not from setText, so setEdit can write the field
  // without ending up here again.
  connect(_hex, &QLineEdit::textEdited, this, [this](const QString &text) {
    // A half-typed colour changes nothing. Longer forms, such as a pasted "#ff8800" with its 7
    // characters, wait for Enter.
    if (text.size() == 6)
      if (const auto parsed = parseHexColor(text)) setEdit(*parsed);
  });
  connect(_hex, &QLineEdit::returnPressed, this, [this] {
    if (const auto parsed = parseHexColor(_hex->text())) setEdit(*parsed);
  });
  customRow->addWidget(_hex, 1);
  layout->addLayout(customRow);

  auto *channels = new QGridLayout;
  // The row order red, green, blue is shared with the shift in the slider handler and with the
  // channel array in setEdit; the three must agree.
  const QStringList names{QStringLiteral("R"), QStringLiteral("G"), QStringLiteral("B")};
  const QColor actives[] = {Qt::red, Qt::green, Qt::blue};
  for (int i = 0; i < 3; ++i) {
    auto *name = new QLabel(names.at(i), this);
    name->setFixedWidth(16);
    channels->addWidget(name, i, 0);
    auto *slider = new QSlider(Qt::Horizontal, this);
    slider->setRange(0, 255);
    // The slider's filled part in its channel's colour.
    QPalette colours = slider->palette();
    colours.setColor(QPalette::Highlight, actives[i]);
    slider->setPalette(colours);
    auto *value = new QLabel(this);
    value->setFixedWidth(32);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setNum(0);
    // Puts this channel's byte into the edited colour and leaves the other bits, alpha included.
    // For green i is 1 and the shift 8: 0xFF1F1F1F with v = 128 becomes 0xFF1F801F.
    connect(slider, &QSlider::valueChanged, this, [this, i, value](int v) {
      value->setNum(v);
      const int shift = 16 - 8 * i;
      const QRgb next = (_edit & ~(0xFFu << shift)) | (QRgb(v) << shift);
      // When setEdit moves the slider, `_edit` already holds the new colour, so `next` equals it
      // and the chain of calls stops here.
      if (next != _edit) setEdit(next);
    });
    channels->addWidget(slider, i, 1);
    channels->addWidget(value, i, 2);
    _sliders << slider;
  }
  layout->addLayout(channels);
  auto *save = new QPushButton(materialIcon(QStringLiteral("add"), palette().color(QPalette::Highlight), 18),
                               l10n.saveAsPreset(), this);
  setButtonKind(save, ButtonKind::text);
  connect(save, &QPushButton::clicked, this, &ColorPickerDialog::saveAsPreset);
  layout->addWidget(save, 0, Qt::AlignLeft);

  auto *buttons = new QDialogButtonBox(this);
  addTextButton(buttons, l10n.cancel());
  QPushButton *use = addFilledButton(buttons, l10n.useColor());
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(use, &QPushButton::clicked, this, &ColorPickerDialog::useColor);
  layout->addWidget(buttons);
  connect(&_presets, &ColorPresetList::changed, this, &ColorPickerDialog::rebuildPresets);
  rebuildPresets();
  // Needed although the colour is the same: the sliders still stand at 0 and the preview has no
  // colour yet.
  setEdit(_edit);
}

void ColorPickerDialog::rebuildPresets() {
  // A widget takes one layout at a time, so the old one must go before the new wrap is installed.
  // Deleting a layout does not delete the widgets in it.
  delete _presetArea->layout();
  for (QWidget *child : _presetArea->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) delete child;
  // A wrap of 32 px circles 8 apart: each swatch's box keeps 3 px around its circle (room for the
  // thicker ring and the remove badge), so the boxes stand 2 apart.
  auto *wrap = new FlowLayout(8 - 2 * detail_color_picker_dialog::swatchInset, _presetArea);
  wrap->setContentsMargins(0, 0, 0, 0);
  auto place = [wrap](QWidget *widget, int) { wrap->addWidget(widget); };
  auto *standard = new detail_color_picker_dialog::Swatch(std::nullopt, !_current, _presetArea);
  standard->setToolTip(QStringLiteral("Standaard (geen kleur)"));
  connect(standard, &QToolButton::clicked, this, [this] { tapSwatch(-1); });
  place(standard, 0);
  const QList<QRgb> &colors = _presets.colors();
  for (int i = 0; i < colors.size(); ++i) {
    // The ring marks the colour the dialog was opened with, not the one being edited; when that
    // colour is no preset, no swatch has the thicker ring.
    auto *swatch = new detail_color_picker_dialog::Swatch(colors.at(i), _current && *_current == colors.at(i), _presetArea);
    swatch->setToolTip(QLatin1Char('#') + hex6(colors.at(i)));
    // The swatch carries its position, not its colour. That holds because each change of the list
    // makes the swatches again with fresh positions.
    connect(swatch, &QToolButton::clicked, this, [this, i] { tapSwatch(i); });
    if (_managing) {
      // The remove badge: the error container of the dialog's theme, ringed in the outline colour,
      // over the swatch's top right corner.
      const ColorScheme &scheme = schemeOfPalette(palette());
      auto *badge = new QToolButton(swatch);
      badge->setObjectName(QStringLiteral("presetRemove"));
      badge->setIcon(materialIcon(QStringLiteral("close"), QColor::fromRgba(scheme.onErrorContainer), 12));
      badge->setFixedSize(16, 16);
      badge->move(22, 0);
      badge->setStyleSheet(QStringLiteral("QToolButton{background:%1;border:1px solid %2;border-radius:8px;}")
                               .arg(QColor::fromRgba(scheme.errorContainer).name(), QColor::fromRgba(scheme.outline).name()));
      connect(badge, &QToolButton::clicked, this, [this, i] { _presets.removeAt(i); });
    }
    place(swatch, i + 1);
  }
}

void ColorPickerDialog::setManaging(bool managing) {
  _managing = managing;
  _hint->setVisible(managing);
  rebuildPresets();
}

// `_edit` is stored before the controls are touched, because the slider handlers build their
// colour from it; with the old value there, moving the first slider would start a second setEdit
// with a mixed colour.
void ColorPickerDialog::setEdit(QRgb color) {
  _edit = color;
  // setText moves the cursor to the end, so a field that already reads right is left alone. Typed
  // "ff8800" is rewritten as "FF8800".
  if (_hex->text() != hex6(color)) _hex->setText(hex6(color));
  _preview->setStyleSheet(QStringLiteral("background:%1;border:1px solid palette(dark);border-radius:8px;")
                              .arg(QColor::fromRgba(color).name(QColor::HexRgb)));
  const int channels[3] = {qRed(color), qGreen(color), qBlue(color)};
  for (int i = 0; i < _sliders.size(); ++i) {
    // The slider's own change handler shows the value; an unchanged channel changes nothing.
    _sliders.at(i)->setValue(channels[i]);
  }
}

// The standard swatch gives its answer even while managing; a preset then loads its colour for
// editing and keeps the dialog open.
void ColorPickerDialog::tapSwatch(int index) {
  if (index < 0) {
    finish(ColorChoice{std::nullopt, true});
    return;
  }
  if (index >= _presets.colors().size()) return;
  if (_managing) {
    setEdit(_presets.colors().at(index));
    return;
  }
  finish(ColorChoice{_presets.colors().at(index), false});
}

void ColorPickerDialog::saveAsPreset() { _presets.add(_edit); }

void ColorPickerDialog::useColor() { finish(ColorChoice{_edit, false}); }

void ColorPickerDialog::finish(ColorChoice choice) {
  // Stored before accept, which emits the finished signal that showColorPickerDialog waits for.
  _choice = choice;
  accept();
}

QCoro::Task<std::optional<ColorChoice>> showColorPickerDialog(QWidget *context, std::optional<QRgb> current,
                                                              ColorPresetList &presets, QString title) {
  // The dialog is a child of `context` and can be destroyed with it during the wait; the QPointer
  // then reads null and the result is none.
  QPointer<ColorPickerDialog> dialog = new ColorPickerDialog(title, current, presets, context);
  dialog->open();
  co_await qCoro(dialog.data(), &QDialog::finished);
  if (!dialog) co_return std::nullopt;
  const std::optional<ColorChoice> choice = dialog->choice();
  // Deferred, because the coroutine can resume while the dialog is still emitting finished. The
  // choice was copied out beforehand.
  dialog->deleteLater();
  co_return choice;
}
