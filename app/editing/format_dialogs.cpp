/*
 * Builds the two style dialogs and the coroutines that open them from the editor. A FormatTarget
 * read from the selection decides what the format dialog edits; its apply methods meet in
 * update(), which writes either a stored style behind styleSettings() or the selected text, then
 * calls refresh() to show the result. The mark dialog edits the stored mark style and counts its
 * changes, so that its flow knows on closing whether to restyle the document. The editor state and
 * the dialog may go away while a flow waits, so both are held in QPointers and checked afterwards.
 */
#include "app/editing/format_dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "app/widgets/color_picker_dialog.h"
#include "app/widgets/editor_dialog_scope.h"
#include "app/widgets/text_styles.h"
#include "app/settings/heading_text_style.h"
#include "app/editing/mark_highlighter.h"
#include "app/editing/note_links.h"
#include "app/l10n/app_localizations.h"
#include "app/theme/material_icons.h"
#include "app/l10n/localization_scope.h"
#include "engine/core/document/delta.h"
#include "engine/editor/command/text_transforms.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/detached_task.h"
#include "engine/infra/log.h"

namespace detail_format_dialogs {

// The values behind styleSettings() until other accessors are installed. They live in memory only,
// so they are lost when the program ends.
struct MemoryStyles {
  HeadingStyles headings;
  HeadingStyle link;
  HeadingStyle noteLink;
  MarkStyle mark = MarkStyle::settingsDefault();
};

MemoryStyles &memory() {
  static MemoryStyles styles;
  return styles;
}

// The "href" of the text insert that holds the character at `offset`.
std::optional<QString> hrefAt(const Node &node, int offset) {
  const std::optional<Delta> delta = node.delta();
  if (!delta) return std::nullopt;
  int position = 0;
  for (const TextOperation &op : *delta) {
    const int length = int(op.length());
    // The range is half open, so an offset on a boundary belongs to the insert that follows. With
    // inserts of 5 and 3 characters, offset 5 is in the second one, and offset 8, the end of the
    // text, matches neither and gives no link.
    if (offset >= position && offset < position + length) {
      const Json &attributes = op.attributes();
      if (!attributes.is_object()) return std::nullopt;
      const auto href = attributes.find("href");
      if (href == attributes.end() || !href->is_string()) return std::nullopt;
      return QString::fromStdString(href->get<std::string>());
    }
    position += length;
  }
  return std::nullopt;
}

// A row in a box with a 1 px outline-variant border and corners of 8: a 24 px colour circle
// ringed in the outline colour (without a colour: the highest surface container with the
// colour-reset icon), 10 px, "#RRGGBB" or "Default", and the tune icon; dimmed when disabled.
class ColorField final : public QPushButton {
 public:
  // The label is stored as the button's own text, and paintEvent() draws it from there with an
  // ellipsis when it is too long. A missing colour shows the `inherit` wording instead of a hex
  // value.
  ColorField(std::optional<QRgb> color, bool enabled, const QString &inherit, QWidget *parent)
      : QPushButton(parent), _color(color) {
    setEnabled(enabled);
    setFlat(true);
    setText(color ? QLatin1Char('#') + hex6(*color) : inherit);
    setMinimumHeight(40);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The palette's roles: mid the outline variant, dark the outline, midlight the highest
    // surface container, placeholder text the on-surface-variant colour.
    // The dialog's palette: the style sheet gives a flat button's own palette the accent.
    const QPalette colours = (parentWidget() ? parentWidget() : this)->palette();
    painter.setPen(QPen(colours.color(QPalette::Active, QPalette::Mid), 1));
    painter.setBrush(Qt::NoBrush);
    // A 1 px pen is centred on the path, so the half-pixel inset puts the border on whole pixels
    // and keeps it inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    // The ellipse is 23 wide and its 1 px pen adds half a pixel on each side, which makes the 24
    // px circle from x = 8 to x = 32.
    const QRectF dot(8.5, (height() - 24) / 2.0 + 0.5, 23, 23);
    painter.setPen(QPen(colours.color(QPalette::Active, QPalette::Dark), 1));
    painter.setBrush(_color ? QColor::fromRgba(*_color) : colours.color(QPalette::Active, QPalette::Midlight));
    painter.drawEllipse(dot);
    const QColor muted = colours.color(QPalette::Active, QPalette::PlaceholderText);
    if (!_color) {
      const QPixmap reset = materialIconPixmap(QStringLiteral("format_color_reset"), muted, 14, devicePixelRatioF());
      painter.drawPixmap(QPointF(dot.center().x() - 7, dot.center().y() - 7), reset);
    }
    const QRectF tune(width() - 8 - 18, (height() - 18) / 2.0, 18, 18);
    painter.drawPixmap(tune.topLeft(), materialIconPixmap(QStringLiteral("tune"), muted, 18, devicePixelRatioF()));
    painter.setPen(colours.color(QPalette::Active, QPalette::WindowText));
    // The 18 subtracted is the 10 px gap after the circle plus 8 px before the tune icon. In a
    // field 200 wide the circle ends at 31.5 and the icon starts at 174, so the label runs from
    // 41.5 to 166. The lower bound of zero keeps a very narrow field from getting a negative
    // width.
    const QRectF label(dot.right() + 10, 0, std::max(0.0, tune.left() - dot.right() - 18), height());
    painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(text(), Qt::ElideRight, int(label.width())));
  }

 private:
  std::optional<QRgb> _color;
};

// Entry 0 is the inherit entry and carries no data; the sizes follow it, so their index is the
// list position plus one. Size 18 is at position 3 and becomes entry 4. A size that is not in the
// list gives -1 from indexOf and so selects entry 0.
QComboBox *sizeDropdown(std::optional<double> size, bool enabled, const QString &inherit, QWidget *parent) {
  auto *box = new QComboBox(parent);
  box->addItem(inherit);
  for (double value : formatFontSizes()) box->addItem(QStringLiteral("%1 px").arg(value), value);
  box->setCurrentIndex(size ? int(formatFontSizes().indexOf(*size)) + 1 : 0);
  box->setEnabled(enabled);
  return box;
}

// Uses the same index scheme as sizeDropdown(): entry 0 means no family, and a family outside the
// list also falls back to it.
QComboBox *fontDropdown(const std::optional<QString> &family, bool enabled, const QString &inherit, QWidget *parent) {
  auto *box = new QComboBox(parent);
  box->addItem(inherit);
  for (const QString &name : formatFontFamilies()) box->addItem(name, name);
  box->setCurrentIndex(family ? int(formatFontFamilies().indexOf(*family)) + 1 : 0);
  box->setEnabled(enabled);
  return box;
}

// Adding `child` to the layout makes `box` its parent, whatever parent it was created with.
// Deleting the box therefore deletes the title and the control together.
QWidget *section(const QString &label, QWidget *child, QWidget *parent) {
  auto *box = new QWidget(parent);
  auto *layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  // The large label style: 14 px, weight 500.
  auto *title = new QLabel(label, box);
  QFont labelLarge = title->font();
  labelLarge.setPixelSize(14);
  labelLarge.setWeight(QFont::Medium);
  title->setFont(labelLarge);
  layout->addWidget(title);
  layout->addWidget(child);
  return box;
}

// The dialogs' column: the gaps between its parts are the ones given, not the layout's.
void addWithGapBefore(QVBoxLayout *column, int gap, QWidget *part) {
  column->addSpacing(gap);
  column->addWidget(part);
}
void addWithGapBefore(QVBoxLayout *column, int gap, QLayout *part) {
  column->addSpacing(gap);
  column->addLayout(part);
}

// The column is 360 wide inside the dialog's margins.
void fitColumn(QDialog *dialog, QVBoxLayout *column) {
  column->setSpacing(0);
  const QMargins margins = column->contentsMargins();
  dialog->setMinimumWidth(360 + margins.left() + margins.right());
}

// The preview text drawn in a style; a rounded box at least 56 px high.
void stylePreview(QLabel *label, double size, std::optional<QRgb> color, std::optional<QRgb> bg, bool bold,
                  bool italic, bool underline, const std::optional<QString> &family) {
  QTextCharFormat format;
  format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
  // Only the family list is taken from the returned format; weight, slant and underline are set on
  // the font directly below.
  format = applyGoogleFont(family, format);
  QFont font = label->font();
  if (format.hasProperty(QTextFormat::FontFamilies)) font.setFamilies(format.fontFamilies().toStringList());
  // Pixel sizes are whole numbers, so a fraction is cut off: 13.5 is previewed at 13.
  font.setPixelSize(int(size));
  font.setBold(bold);
  font.setItalic(italic);
  font.setUnderline(underline);
  label->setFont(font);
  const QColor text = color ? QColor::fromRgba(*color) : label->palette().color(QPalette::Text);
  // HexArgb writes the alpha first, as #AARRGGBB, which is the form Qt style sheets read, so a
  // translucent colour stays translucent in the preview.
  QString css = QStringLiteral("color:%1;").arg(text.name(QColor::HexArgb));
  if (bg) css += QStringLiteral("background:%1;").arg(QColor::fromRgba(*bg).name(QColor::HexArgb));
  // A 1 px border in the outline-variant colour (the palette's mid).
  label->setStyleSheet(QStringLiteral("QLabel{%1 border:1px solid palette(mid);border-radius:8px;padding:8px;}").arg(css));
}

}  // namespace detail_format_dialogs

namespace fmtdlg = detail_format_dialogs;

// There is one access object for the whole process, and both dialogs read it anew at each use, so
// accessors assigned later take effect at once. The dialogs call these functions without testing
// them, so none may be left empty.
StyleSettingsAccess &styleSettings() {
  static StyleSettingsAccess access{
      [] { return fmtdlg::memory().headings; },  [](const HeadingStyles &v) { fmtdlg::memory().headings = v; },
      [] { return fmtdlg::memory().link; },      [](const HeadingStyle &v) { fmtdlg::memory().link = v; },
      [] { return fmtdlg::memory().noteLink; },  [](const HeadingStyle &v) { fmtdlg::memory().noteLink = v; },
      [] { return fmtdlg::memory().mark; },      [](const MarkStyle &v) { fmtdlg::memory().mark = v; },
  };
  return access;
}

const QList<double> &formatFontSizes() {
  static const QList<double> sizes{12, 14, 16, 18, 20, 24, 28, 32, 40};
  return sizes;
}

const QStringList &formatFontFamilies() {
  static const QStringList families{QStringLiteral("Inter"), QStringLiteral("Roboto"), QStringLiteral("Lato"),
                                    QStringLiteral("Lora"), QStringLiteral("JetBrains Mono")};
  return families;
}

// Works from the start of the selection alone, even when the selection spans several blocks.
// Without a selection or a node at its path the defaults remain: no heading, level 1, no link. A
// selection whose node is not found is still kept in the target.
FormatTarget FormatTarget::of(const EditorState &state) {
  FormatTarget target;
  target.selection = state.selection();
  NodePtr node = target.selection ? state.getNodeAtPath(target.selection->start().path()) : nullptr;
  if (!node) return target;
  target.isHeading = node->type() == QLatin1String("heading");
  const auto level = node->attributes().find("level");
  // A level that is missing or is not an integer counts as 1; the range of the number is not
  // checked here.
  target.level = level != node->attributes().end() && level->is_number_integer() ? level->get<int>() : 1;
  // The lookup takes the character after the caret. For a link over offsets 4 to 8, a caret at 4
  // is in the link and a caret at 9, just behind it, is not.
  const std::optional<QString> href = fmtdlg::hrefAt(*node, target.selection->start().offset());
  // An empty href counts as no link. An address in which noteLinkId() finds a note is a note link,
  // and any other is external.
  if (href && !href->isEmpty()) target.linkKind = noteLinkId(href) ? LinkKind::note : LinkKind::external;
  return target;
}

// The link test comes first, so a caret on a link inside a heading edits the link style and not
// the heading style.
FormatMode formatModeOf(const FormatTarget &target) {
  if (target.linkKind != LinkKind::none) return FormatMode::link;
  return target.isHeading ? FormatMode::heading : FormatMode::selection;
}

// The mode is computed from _target because the parameter has already been moved from. This relies
// on _target being declared before _mode in the class.
FormatDialog::FormatDialog(EditorState &state, FormatTarget target, QWidget *parent)
    : QDialog(parent), _state(state), _target(std::move(target)), _mode(formatModeOf(_target)) {
  // In selection mode _shown stays empty: the controls start on the inherit entry and do not
  // reflect formatting the text already has.
  StyleSettingsAccess &styles = styleSettings();
  if (_mode == FormatMode::link) {
    _shown = _target.linkKind == LinkKind::note ? styles.noteLinkStyle() : styles.linkStyle();
  } else if (_mode == FormatMode::heading) {
    _shown = styles.headingStyles().forLevel(_target.level);
  }
  setWindowTitle(titleText());
  // The layout has to be installed before refresh(), which uses layout() without a null check and
  // casts it to QVBoxLayout.
  detail_format_dialogs::fitColumn(this, new QVBoxLayout(this));
  refresh();
}

QString FormatDialog::titleText() const {
  const AppLocalizations &l10n = viewTexts(parentWidget());
  switch (_mode) {
    case FormatMode::link:
      return _target.linkKind == LinkKind::note ? l10n.fmtTitleNoteLink() : l10n.fmtTitleLink();
    case FormatMode::heading:
      return l10n.fmtTitleHeading() + QStringLiteral(" H") + QString::number(_target.level);
    case FormatMode::selection:
      return l10n.fmtTitleSelection();
  }
  return {};
}

QString FormatDialog::scopeText() const {
  const AppLocalizations &l10n = viewTexts(parentWidget());
  switch (_mode) {
    case FormatMode::link:
      return _target.linkKind == LinkKind::note ? l10n.fmtScopeNoteLinks() : l10n.fmtScopeLinks();
    case FormatMode::heading:
      return l10n.fmtScopeHeading();
    case FormatMode::selection:
      return controlsEnabled() ? l10n.fmtScopeSelection() : l10n.fmtScopeSelectFirst();
  }
  return {};
}

// Links and headings edit a stored style and need no selected text. Only selection mode depends on
// a range, so with a bare caret the controls are disabled and scopeText() asks for a selection.
bool FormatDialog::controlsEnabled() const { return _mode != FormatMode::selection || _target.canFormatInline(); }

// Rebuilds the whole column from _shown, so no control has to be updated individually. It runs
// once from the constructor and again after every change.
void FormatDialog::refresh() {
  using namespace detail_format_dialogs;
  const AppLocalizations &l10n = viewTexts(parentWidget());
  QLayout *old = layout();
  while (QLayoutItem *item = old->takeAt(0)) {
    // Deletion is deferred because this often runs inside a signal of one of these widgets, such
    // as a dropdown's activated; deleting the sender at once would pull it away from under its own
    // handler. The spacers have no widget, so only the item is deleted.
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  auto *layout = static_cast<QVBoxLayout *>(old);
  auto *title = new QLabel(titleText(), this);
  QFont bold = title->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  title->setFont(bold);
  layout->addWidget(title);
  addWithGapBefore(layout, 6, new QLabel(scopeText(), this));
  _preview = new QLabel(l10n.stylePreviewSample(), this);
  _preview->setMinimumHeight(56);
  // The size previewed when the style sets none: 30, 24 and 20 for heading levels 1 to 3, 18 for
  // the other levels, and 16 outside headings. It is not written to the style.
  const double defaultSize = _mode == FormatMode::heading ? (_target.level == 1 ? 30 : _target.level == 2 ? 24 : _target.level == 3 ? 20 : 18) : 16;
  stylePreview(_preview, _shown.size.value_or(defaultSize), _shown.color, _shown.bg, _mode == FormatMode::heading, false,
               false, _shown.family);
  addWithGapBefore(layout, 12, _preview);
  const bool enabled = controlsEnabled();
  QPointer<FormatDialog> self = this;
  auto pick = [self](bool background) {
    if (!self) return;
    // The coroutine lambda captures nothing and receives its values as parameters. Parameters are
    // copied into the coroutine frame, while captures would live in the lambda object, which is
    // gone once `pick` returns and the picker is still open.
    auto flow = [](QPointer<FormatDialog> self, bool background) -> QCoro::Task<> {
      const AppLocalizations &l10n = viewTexts(self->parentWidget());
      // Named first: a temporary made inside ?: within a co_await expression is destroyed twice by
      // GCC 12.
      QString title = background ? l10n.fmtBackground() : l10n.fmtTextColor();
      auto picking = showColorPickerDialog(self.data(), background ? self->_shown.bg : self->_shown.color,
                                           background ? ColorPresets::background() : ColorPresets::text(),
                                           std::move(title));
      const std::optional<ColorChoice> choice = co_await std::move(picking);
      // A cancelled picker gives no choice and changes nothing. The dialog may also have been
      // destroyed during the wait, so `self` is tested before it is used again.
      if (!choice || !self) co_return;
      // The standard choice is different from cancelling: it goes on as an empty colour, which
      // removes the one that was set.
      const std::optional<QRgb> color = choice->isStandard ? std::nullopt : choice->color;
      if (background) {
        self->applyBackgroundColor(color);
      } else {
        self->applyColor(color);
      }
    };
    runDetached(flow(self, background), lcEditor(), QStringLiteral("format colour"));
  };
  auto *text = new ColorField(_shown.color, enabled, l10n.fmtInherit(), this);
  connect(text, &QPushButton::clicked, this, [pick] { pick(false); });
  addWithGapBefore(layout, 16, section(l10n.fmtTextColor(), text, this));
  auto *background = new ColorField(_shown.bg, enabled, l10n.fmtInherit(), this);
  connect(background, &QPushButton::clicked, this, [pick] { pick(true); });
  addWithGapBefore(layout, 16, section(l10n.fmtBackground(), background, this));
  QComboBox *size = sizeDropdown(_shown.size, enabled, l10n.fmtInherit(), this);
  // The activated signal comes from the user's choice and not from setCurrentIndex, so filling the
  // dropdown during a rebuild does not trigger another change. Entry 0 has no data and is passed
  // on as no size.
  connect(size, &QComboBox::activated, this, [this, size](int index) {
    applyFontSize(index == 0 ? std::nullopt : std::optional<double>(size->itemData(index).toDouble()));
  });
  addWithGapBefore(layout, 16, section(l10n.fmtFontSize(), size, this));
  QComboBox *font = fontDropdown(_shown.family, enabled, l10n.fmtInherit(), this);
  connect(font, &QComboBox::activated, this, [this, font](int index) {
    applyFontFamily(index == 0 ? std::nullopt : std::optional<QString>(font->itemData(index).toString()));
  });
  addWithGapBefore(layout, 16, section(l10n.fmtFont(), font, this));
  // ColorField paints with the active palette colours even when disabled, so the dimming has to
  // come from an effect. The field takes ownership of it.
  for (QWidget *field : {static_cast<QWidget *>(text), static_cast<QWidget *>(background)})
    if (!enabled) {
      auto *fade = new QGraphicsOpacityEffect(field);
      fade->setOpacity(0.4);
      field->setGraphicsEffect(fade);
    }
  auto *buttons = new QDialogButtonBox(this);
  connect(buttons->addButton(l10n.close(), QDialogButtonBox::AcceptRole), &QPushButton::clicked, this, &QDialog::accept);
  addWithGapBefore(layout, 6, buttons);
}

// `change` is applied twice: to the shown copy, and to the style as it is stored now, so that only
// the one field is replaced there. `key` and `value` describe the same change as a text attribute
// and are used only in selection mode.
void FormatDialog::update(const std::function<HeadingStyle(HeadingStyle)> &change, const char *key, const Json &value) {
  _shown = change(_shown);
  StyleSettingsAccess &styles = styleSettings();
  if (_mode == FormatMode::link) {
    if (_target.linkKind == LinkKind::note) {
      styles.setNoteLinkStyle(change(styles.noteLinkStyle()));
    } else {
      styles.setLinkStyle(change(styles.linkStyle()));
    }
  } else if (_mode == FormatMode::heading) {
    const HeadingStyles all = styles.headingStyles();
    // withLevel() gives a new set in which this one level is replaced, and the whole set is then
    // stored. With the target at level 2, the styles of the other levels are written back as they
    // were read.
    styles.setHeadingStyles(all.withLevel(_target.level, change(all.forLevel(_target.level))));
  } else if (_target.canFormatInline() && !_state.isDisposed()) {
    // The range is the one remembered in the target, because showFormatPopup() clears the editor's
    // own selection while the dialog is open.
    TextTransforms::formatDelta(_state, _target.selection, Json{{key, value}}, false);
  }
  refresh();
}

// Each apply method passes one change in two forms: a function on HeadingStyle for the stored
// styles, and an attribute name with its JSON value for selected text. No value becomes JSON null,
// so the attribute is still passed on when it is being reset.
void FormatDialog::applyColor(std::optional<QRgb> color) {
  update([color](HeadingStyle s) { s.color = color; return s; }, "font_color",
         color ? Json(toStd(colorToHex(*color))) : Json(nullptr));
}

void FormatDialog::applyBackgroundColor(std::optional<QRgb> color) {
  update([color](HeadingStyle s) { s.bg = color; return s; }, "bg_color",
         color ? Json(toStd(colorToHex(*color))) : Json(nullptr));
}

// The size is written as a JSON number, while the colours and the family are written as strings.
void FormatDialog::applyFontSize(std::optional<double> size) {
  update([size](HeadingStyle s) { s.size = size; return s; }, "font_size", size ? Json(*size) : Json(nullptr));
}

void FormatDialog::applyFontFamily(std::optional<QString> family) {
  update([family](HeadingStyle s) { s.family = family; return s; }, "font_family",
         family ? Json(toStd(*family)) : Json(nullptr));
}

QCoro::Task<> showFormatPopup(QWidget *context, EditorState &state) {
  // The target must be read before the selection is cleared below, since of() takes everything
  // from the state's current selection.
  const FormatTarget target = FormatTarget::of(state);
  if (!target.selection) co_return;
  QPointer<EditorState> guard(&state);
  const std::optional<Selection> remembered = state.selection();
  EditorDialogScope scope(state, context);
  state.updateSelectionWithReason(std::nullopt, SelectionUpdateReason::uiEvent);
  // The dialog belongs to `context` and can be deleted with it during the wait, hence the QPointer
  // and the test before deleteLater().
  QPointer<FormatDialog> dialog = new FormatDialog(state, target, context);
  dialog->open();
  // open() returns at once, and the wait ends on finished, which is emitted for Close and for
  // Escape alike. Changes already made stay in both cases.
  co_await qCoro(dialog.data(), &QDialog::finished);
  if (dialog) dialog->deleteLater();
  // The remembered selection is put back as it was, after checking that the state still exists and
  // has not been disposed.
  if (guard && !guard->isDisposed()) guard->updateSelectionWithReason(remembered, SelectionUpdateReason::uiEvent);
}

MarkStyleDialog::MarkStyleDialog(QWidget *parent) : QDialog(parent) {
  setWindowTitle(viewTexts(parent).markStyleTitle());
  detail_format_dialogs::fitColumn(this, new QVBoxLayout(this));
  refresh();
}

// Tests isHidden() and not isVisible(), because a child is not visible until its dialog is shown,
// while isHidden() already tells what refresh() decided.
bool MarkStyleDialog::showsEmptyWarning() const { return _warning && !_warning->isHidden(); }

// Starts from the stored style each time; the dialog keeps no copy of its own. The counter rises
// for each call, so switching bold on and off again counts as 2 although the style ends where it
// began.
void MarkStyleDialog::update(const std::function<MarkStyle(MarkStyle)> &change) {
  StyleSettingsAccess &styles = styleSettings();
  styles.setMarkStyle(change(styles.markStyle()));
  ++_changes;
  refresh();
}

void MarkStyleDialog::refresh() {
  using namespace detail_format_dialogs;
  const AppLocalizations &l10n = viewTexts(parentWidget());
  const MarkStyle style = styleSettings().markStyle();
  QLayout *old = layout();
  while (QLayoutItem *item = old->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  auto *layout = static_cast<QVBoxLayout *>(old);
  auto *hint = new QLabel(l10n.markStyleHint(), this);
  hint->setWordWrap(true);
  layout->addWidget(hint);
  _preview = new QLabel(l10n.stylePreviewSample(), this);
  _preview->setMinimumHeight(56);
  stylePreview(_preview, style.size.value_or(16), style.color, style.bg, style.bold, style.italic, style.underline,
               style.family);
  addWithGapBefore(layout, 12, _preview);
  auto *chips = new QHBoxLayout;
  chips->setSpacing(8);
  const QColor primary = palette().color(QPalette::Highlight);
  // Makes one toggle button. `chip` itself is used only within this method and may capture by
  // reference, but the click handler outlives the call and therefore copies `flip`.
  auto chip = [&](const QString &icon, bool active, const QString &tip, std::function<MarkStyle(MarkStyle)> flip) {
    auto *button = new QToolButton(this);
    button->setIcon(materialIcon(icon, active ? primary : palette().color(QPalette::PlaceholderText), 20));
    button->setIconSize(QSize(20, 20));
    // 10 px around the 20 px icon.
    button->setFixedSize(40, 40);
    button->setToolTip(tip);
    button->setCheckable(true);
    button->setChecked(active);
    button->setAutoRaise(true);
    // A chip with corners of 8 and 10 px around the icon, on the primary colour at 16 % when on.
    QColor on = primary;
    on.setAlphaF(0.16);
    button->setStyleSheet(QStringLiteral("QToolButton{border:none;border-radius:8px;padding:10px;background:transparent;}"
                                         "QToolButton:checked{background:%1;}")
                              .arg(on.name(QColor::HexArgb)));
    connect(button, &QToolButton::clicked, this, [this, flip] { update(flip); });
    chips->addWidget(button);
  };
  // Each flip inverts the stored flag and does not read the button's checked state, so the setting
  // alone decides what the next click does.
  chip(QStringLiteral("format_bold"), style.bold, l10n.tbBold(), [](MarkStyle s) { s.bold = !s.bold; return s; });
  chip(QStringLiteral("format_italic"), style.italic, l10n.tbItalic(), [](MarkStyle s) { s.italic = !s.italic; return s; });
  chip(QStringLiteral("format_underline"), style.underline, l10n.tbUnderline(),
       [](MarkStyle s) { s.underline = !s.underline; return s; });
  chips->addStretch(1);
  addWithGapBefore(layout, 16, chips);
  QPointer<MarkStyleDialog> self = this;
  auto pick = [self](bool background) {
    auto flow = [](QPointer<MarkStyleDialog> self, bool background) -> QCoro::Task<> {
      const AppLocalizations &l10n = viewTexts(self->parentWidget());
      // The style is read when the picker opens, so the picker starts from the current colour and
      // not from the one present when the field was built.
      const MarkStyle now = styleSettings().markStyle();
      // Named first, as in the format dialog above.
      QString title = background ? l10n.fmtBackground() : l10n.fmtTextColor();
      auto picking = showColorPickerDialog(self.data(), background ? now.bg : now.color,
                                           background ? ColorPresets::background() : ColorPresets::text(),
                                           std::move(title));
      const std::optional<ColorChoice> choice = co_await std::move(picking);
      if (!choice || !self) co_return;
      const std::optional<QRgb> color = choice->isStandard ? std::nullopt : choice->color;
      // update() hands in the style as it is stored after the wait, so only the background or the
      // text colour is replaced and the other fields keep their present values.
      self->update([background, color](MarkStyle s) {
        (background ? s.bg : s.color) = color;
        return s;
      });
    };
    runDetached(flow(self, background), lcEditor(), QStringLiteral("mark colour"));
  };
  auto *text = new ColorField(style.color, true, l10n.fmtInherit(), this);
  connect(text, &QPushButton::clicked, this, [pick] { pick(false); });
  addWithGapBefore(layout, 16, section(l10n.fmtTextColor(), text, this));
  auto *background = new ColorField(style.bg, true, l10n.fmtInherit(), this);
  connect(background, &QPushButton::clicked, this, [pick] { pick(true); });
  addWithGapBefore(layout, 16, section(l10n.fmtBackground(), background, this));
  QComboBox *size = sizeDropdown(style.size, true, l10n.fmtInherit(), this);
  connect(size, &QComboBox::activated, this, [this, size](int index) {
    // As in the format dialog, entry 0 means that the mark sets no size of its own.
    const std::optional<double> value = index == 0 ? std::nullopt : std::optional<double>(size->itemData(index).toDouble());
    update([value](MarkStyle s) { s.size = value; return s; });
  });
  addWithGapBefore(layout, 16, section(l10n.fmtFontSize(), size, this));
  QComboBox *font = fontDropdown(style.family, true, l10n.fmtInherit(), this);
  connect(font, &QComboBox::activated, this, [this, font](int index) {
    const std::optional<QString> value = index == 0 ? std::nullopt : std::optional<QString>(font->itemData(index).toString());
    update([value](MarkStyle s) { s.family = value; return s; });
  });
  addWithGapBefore(layout, 16, section(l10n.fmtFont(), font, this));
  _warning = new QLabel(l10n.markStyleEmptyHint(), this);
  // The theme's error colour: a fixed red does not read on the dark dialog.
  _warning->setStyleSheet(QStringLiteral("color: palette(bright-text);"));
  setSmallText(_warning);
  _warning->setVisible(style.isEmpty());
  // A hidden label takes no room in the layout but a spacer does, so the 12 px gap is added only
  // when the warning is shown.
  layout->addSpacing(style.isEmpty() ? 12 : 0);
  layout->addWidget(_warning);
  auto *buttons = new QDialogButtonBox(this);
  connect(buttons->addButton(l10n.close(), QDialogButtonBox::AcceptRole), &QPushButton::clicked, this, &QDialog::accept);
  addWithGapBefore(layout, 6, buttons);
}

// The selection is remembered in normalized form before the dialog opens, so its start comes
// before its end however it was dragged.
QCoro::Task<> openMarkStyleSettings(QWidget *context, EditorState &state) {
  std::optional<Selection> remembered = state.selection();
  if (remembered) remembered = remembered->normalized();
  QPointer<EditorState> guard(&state);
  EditorDialogScope scope(state, context);
  QPointer<MarkStyleDialog> dialog = new MarkStyleDialog(context);
  dialog->open();
  co_await qCoro(dialog.data(), &QDialog::finished);
  // Every change is a new value, also one that undoes an earlier change.
  const int changes = dialog ? dialog->changes() : 0;
  if (dialog) dialog->deleteLater();
  // Nothing is restyled when no change was made. A dialog that was destroyed early reads as 0
  // changes and also ends here, while the stored style keeps what was set.
  if (!guard || guard->isDisposed() || changes == 0) co_return;
  const MarkStyle after = styleSettings().markStyle();
  // Existing marks come first and then the remembered selection, if it covers any text. That
  // selection has to be set on the state beforehand, because applyMarkStyle() receives no range.
  restyleAllMarks(state, after);
  if (remembered && !remembered->isCollapsed()) {
    state.updateSelectionWithReason(remembered, SelectionUpdateReason::uiEvent);
    applyMarkStyle(state, after, false);
  }
}

// `view` is called at each key press and not when the command is built, so the dialog opens over
// the view of that moment; an empty function gives a null context. The key is reported as handled
// at once, while the dialog flow continues on its own.
CommandShortcutEventPtr markSettingsCommand(std::function<QWidget *()> view) {
  return std::make_shared<CommandShortcutEvent>(
      QStringLiteral("open the mark style settings"), QStringLiteral("ctrl+shift+m"),
      [] { return QStringLiteral("Markeringsinstellingen"); },
      [view](EditorState &editorState) {
        runDetached(openMarkStyleSettings(view ? view() : nullptr, editorState), lcEditor(), QStringLiteral("mark style"));
        return KeyEventResult::handled;
      },
      QStringLiteral("cmd+shift+m"));
}
