/*
 * Lays out a wrapping row of icon buttons and turns clicks into the callbacks handed over at
 * construction; it holds no sheet data itself. The constructor builds the controls once, in
 * display order, and keeps those that format cells in a second list so that setState can enable or
 * disable them together. Tooltips double as lookup keys: setState finds its toggles by the text
 * they were created with. One routine both measures the height for a width and moves the buttons,
 * and it leaves the separator positions behind for painting.
 */
#include "app/blocks/spreadsheet_toolbar.h"

#include "app/blocks/block_actions.h"
#include "app/blocks/block_palette.h"

#include <QFont>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

#include "app/widgets/menu_button.h"
#include "engine/infra/log.h"

namespace detail_spreadsheet_toolbar {

// Icons are glyphs of the Material Design icon font, named by their ligatures.
QFont iconFont(int pixelSize) {
  QFont font(QStringLiteral("Material Icons"));
  font.setPixelSize(pixelSize);
  return font;
}

// One pixel of line with 4 pixels on either side, 9 in all.
constexpr int separatorWidth = 1 + 2 * 4;


}  // namespace detail_spreadsheet_toolbar

SpreadsheetToolbar::SpreadsheetToolbar(Actions actions, QWidget *parent) : QWidget(parent), _actions(std::move(actions)) {
  using namespace detail_spreadsheet_toolbar;
  setAttribute(Qt::WA_NoSystemBackground);
  auto *grid = new QToolButton(this);
  grid->setText(QStringLiteral("grid_on"));
  grid->setFont(iconFont(16));
  grid->setAutoRaise(true);
  // Serves as a plain label: disabled, so it takes no clicks, with its colour fixed by the style
  // sheet below.
  grid->setEnabled(false);
  grid->setFixedSize(22, 28);
  grid->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; }").arg(blockColors(parent).onSurfaceVariant.name()));
  _items << grid;
  // Callbacks are tested at click time, so one that was left empty makes its button do nothing.
  _items << _button(QStringLiteral("add"), QStringLiteral("Rij toevoegen"), [this] { if (_actions.addRow) _actions.addRow(); });
  _items << _button(QStringLiteral("remove"), QStringLiteral("Rij verwijderen"), [this] { if (_actions.removeRow) _actions.removeRow(); });
  _items << _button(QStringLiteral("add_box"), QStringLiteral("Kolom toevoegen"), [this] { if (_actions.addCol) _actions.addCol(); });
  _items << _button(QStringLiteral("indeterminate_check_box"), QStringLiteral("Kolom verwijderen"),
                    [this] { if (_actions.removeCol) _actions.removeCol(); });
  // A null entry marks the separator. Code that walks _items must expect it.
  _items << nullptr;
  _formatControls << _button(QStringLiteral("format_color_text"), QStringLiteral("Tekstkleur"),
                             [this] { if (_actions.textColor) _actions.textColor(); });
  _formatControls << _button(QStringLiteral("format_color_fill"), QStringLiteral("Celkleur"),
                             [this] { if (_actions.cellColor) _actions.cellColor(); });

  // The empty action makes _button skip its clicked connection, leaving the click to the menu. The
  // menu is a child of the button and is deleted with it.
  auto *font = _button(QStringLiteral("font_download"), QStringLiteral("Lettertype"), {});
  auto *fontMenu = new QMenu(font);
  fontMenu->addAction(QStringLiteral("Standaard"), this, [this] { if (_actions.font) _actions.font(std::nullopt); });
  for (const QString &family : {QStringLiteral("Inter"), QStringLiteral("Roboto"), QStringLiteral("Lato"),
                                QStringLiteral("Lora"), QStringLiteral("JetBrains Mono")}) {
    QAction *action = fontMenu->addAction(family, this, [this, family] { if (_actions.font) _actions.font(family); });
    action->setFont(QFont(family));
  }
  openMenuOnClick(font, fontMenu);
  _formatControls << font;

  auto *size = _button(QStringLiteral("format_size"), QStringLiteral("Tekstgrootte"), {});
  auto *sizeMenu = new QMenu(size);
  // -1 stands for the default size, as nullopt does for the font.
  sizeMenu->addAction(QStringLiteral("Standaard"), this, [this] { if (_actions.size) _actions.size(-1); });
  for (int value : {12, 14, 16, 18, 20, 24, 28, 32, 40})
    sizeMenu->addAction(QString::number(value), this, [this, value] { if (_actions.size) _actions.size(value); });
  openMenuOnClick(size, sizeMenu);
  _formatControls << size;

  const QList<std::pair<QString, QString>> toggles = {{QStringLiteral("format_bold"), QStringLiteral("Vet")},
                                                       {QStringLiteral("format_italic"), QStringLiteral("Cursief")},
                                                       {QStringLiteral("format_underlined"), QStringLiteral("Onderstrepen")},
                                                       {QStringLiteral("strikethrough_s"), QStringLiteral("Doorhalen")}};
  // Paired with toggles by index, so both lists must keep the same order: index 2 joins
  // "Onderstrepen" to "underline".
  const QStringList flags = {QStringLiteral("bold"), QStringLiteral("italic"), QStringLiteral("underline"),
                             QStringLiteral("strike")};
  for (int i = 0; i < toggles.size(); ++i) {
    const QString flag = flags[i];
    _formatControls << _button(toggles[i].first, toggles[i].second, [this, flag] { if (_actions.toggle) _actions.toggle(flag); }, true);
  }
  const QList<std::pair<QString, QString>> aligns = {{QStringLiteral("format_align_left"), QStringLiteral("Links")},
                                                      {QStringLiteral("format_align_center"), QStringLiteral("Midden")},
                                                      {QStringLiteral("format_align_right"), QStringLiteral("Rechts")}};
  // Paired by index with aligns in the same way.
  const QStringList alignValues = {QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right")};
  for (int i = 0; i < aligns.size(); ++i) {
    const QString value = alignValues[i];
    _formatControls << _button(aligns[i].first, aligns[i].second, [this, value] { if (_actions.align) _actions.align(value); }, true);
  }
  _formatControls << _button(QStringLiteral("format_clear"), QStringLiteral("Opmaak wissen"),
                             [this] { if (_actions.clearFormat) _actions.clearFormat(); });
  // Appended after the separator, so the order of creation above is the order on screen.
  for (QToolButton *control : std::as_const(_formatControls)) _items << control;
  // Formatting stays disabled until the first setState call that reports a selection.
  setState(false, CellFormat{});
}

// Creates and wires a button but adds it to neither list; the caller must do that, or it is never
// placed.
QToolButton *SpreadsheetToolbar::_button(const QString &icon, const QString &tooltip, std::function<void()> action,
                                         bool checkable) {
  auto *button = new QToolButton(this);
  button->setText(icon);
  button->setFont(detail_spreadsheet_toolbar::iconFont(iconSize));
  button->setToolTip(tooltip);
  button->setAutoRaise(true);
  button->setCheckable(checkable);
  // A click must not pull the keyboard focus away from the grid or the cell editor.
  button->setFocusPolicy(Qt::NoFocus);
  button->setFixedSize(28, 28);
  // A toggle shows the focus cell's state: the block sets it after every change.
  if (action) {
      connect(button, &QToolButton::clicked, this, [action] { runBlockAction("a spreadsheet toolbar action", action); });
  }
  return button;
}

// The texts below must equal the tooltips given in the constructor; a mismatch finds no button and
// is skipped silently. setChecked does not emit clicked, so showing a state never triggers an
// action. An alignment other than the three listed leaves all three buttons unchecked.
void SpreadsheetToolbar::setState(bool hasSelection, const CellFormat &f) {
  for (QToolButton *control : std::as_const(_formatControls)) control->setEnabled(hasSelection);
  auto check = [this](const QString &tooltip, bool on) {
    if (QToolButton *b = control(tooltip)) {
      b->setChecked(on);
      b->setStyleSheet(on ? QStringLiteral("QToolButton { color: %1; }").arg(blockColors(this).primary.name())
                          : QString());
    }
  };
  check(QStringLiteral("Vet"), f.bold);
  check(QStringLiteral("Cursief"), f.italic);
  check(QStringLiteral("Onderstrepen"), f.underline);
  check(QStringLiteral("Doorhalen"), f.strike);
  check(QStringLiteral("Links"), f.align == QStringLiteral("left"));
  check(QStringLiteral("Midden"), f.align == QStringLiteral("center"));
  check(QStringLiteral("Rechts"), f.align == QStringLiteral("right"));
}

// Returns the first match in row order, or null. The cast also yields null for the separator
// entry, which skips it.
QToolButton *SpreadsheetToolbar::control(const QString &tooltip) const {
  for (QWidget *item : _items)
    if (auto *b = qobject_cast<QToolButton *>(item); b && b->toolTip() == tooltip) return b;
  return nullptr;
}

// Walks the items left to right and returns the total height; with apply set it also moves them
// and records the separators. Two 28 pixel buttons at width 50 do not fit side by side, so the
// second goes to a new row and the height is 28 + spacing + 28.
int SpreadsheetToolbar::_place(int width, bool apply) const {
  int x = 0, y = 0, line = 28;
  // Measuring has to be const for heightForWidth; members are changed only when apply is true.
  auto *self = const_cast<SpreadsheetToolbar *>(this);
  if (apply) self->_separatorX.clear();
  for (QWidget *item : _items) {
    const int w = item ? item->width() : detail_spreadsheet_toolbar::separatorWidth;
    // The x > 0 test keeps an item wider than the whole row at the start of its row instead of
    // wrapping again.
    if (x > 0 && x + w > width) {
      x = 0;
      y += line + spacing;
    }
    // Separators are stored as flat x, y pairs, with x at the middle of the 9 pixels (offset 4)
    // and y at the top of the row.
    if (apply) {
      if (item) item->move(x, y + (line - item->height()) / 2);
      else self->_separatorX << (x + detail_spreadsheet_toolbar::separatorWidth / 2) << y;
    }
    x += w + spacing;
  }
  return y + line;
}

int SpreadsheetToolbar::heightForWidth(int width) const { return _place(width, false); }

QSize SpreadsheetToolbar::sizeHint() const { return QSize(600, heightForWidth(600)); }

// Buttons get their positions only here, using the same walk that computed the height.
void SpreadsheetToolbar::resizeEvent(QResizeEvent *) { _place(width(), true); }

void SpreadsheetToolbar::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  // Reads the pairs written by _place. Each line is 20 pixels tall and starts 4 below the row top,
  // which centres it in the 28 pixel row.
  for (int i = 0; i + 1 < _separatorX.size(); i += 2)
    painter.fillRect(QRect(_separatorX[i], _separatorX[i + 1] + 4, 1, 20), blockColors(this).outlineVariant);
}
