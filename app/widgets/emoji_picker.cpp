/*
 * Runs the emoji picker as an awaitable dialog: showEmojiPickerDialog() opens it, waits for it to
 * finish and hands back the picked emoji or nothing. The grid is filled through fill() from one of
 * two sources, the current category or the search, and the search text decides which. A skin tone
 * is applied while the lists are built, so a new tone means a refill. Picks go into a recent list
 * that is shared by the whole process and outlives the single dialog.
 */
#include "app/widgets/emoji_picker.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "app/widgets/emoji_data.h"
#include "app/l10n/app_localizations.h"
#include "app/theme/material_icons.h"
#include "app/widgets/shell_dialogs.h"
#include "app/l10n/localization_scope.h"

namespace detail_emoji_picker {

constexpr int columns = 8;
constexpr int emojiSize = 26;
constexpr int maxRecent = 28;

QFont emojiFont(int pixelSize) {
  QFont font(QStringLiteral("Noto Color Emoji"));
  font.setPixelSize(pixelSize);
  return font;
}

// Tone 0 is the base emoji and 1 to 5 index the variants from zero, so tone 3 takes
// variants.at(2). An emoji without that many variants falls back to its base form.
QString withTone(const EmojiEntry &entry, int tone) {
  return tone > 0 && entry.variants.size() >= tone ? entry.variants.at(tone - 1) : entry.emoji;
}

}  // namespace detail_emoji_picker

QStringList &recentEmoji() {
  static QStringList recent;
  return recent;
}

void rememberRecentEmoji(const QString &emoji) {
  QStringList &recent = recentEmoji();
  // Removing first keeps each emoji in the list once: picking c from [a, b, c] gives [c, a, b]. A
  // new emoji beyond the limit pushes the oldest out.
  recent.removeAll(emoji);
  recent.prepend(emoji);
  while (recent.size() > detail_emoji_picker::maxRecent) recent.removeLast();
}

// The catalog is held by reference and must outlive the dialog.
EmojiPickerDialog::EmojiPickerDialog(const EmojiCatalog &catalog, QWidget *parent) : QDialog(parent), _catalog(catalog) {
  using namespace detail_emoji_picker;
  const AppLocalizations &l10n = viewTexts(parent);
  setWindowTitle(QStringLiteral("Emoji"));
  const int width = int(dialogContentWidth(parent, 380));
  setFixedSize(width, 400);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  const QColor primary = palette().color(QPalette::Highlight);
  auto *bar = new QWidget(this);
  bar->setFixedHeight(46);
  // The category and bottom bars on the high surface container (the palette's button role).
  bar->setAutoFillBackground(true);
  bar->setBackgroundRole(QPalette::Button);
  auto *barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(4, 0, 4, 0);
  barLayout->setSpacing(0);
  _categories = new QButtonGroup(this);
  _categories->setExclusive(true);
  auto addCategory = [&](int index, QWidget *face) {
    auto *button = qobject_cast<QToolButton *>(face);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setFixedHeight(40);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setStyleSheet(QStringLiteral("QToolButton:checked{border-bottom:2px solid %1;}").arg(primary.name()));
    _categories->addButton(button, index);
    barLayout->addWidget(button);
  };
  auto *recent = new QToolButton(bar);
  recent->setIcon(materialIcon(QStringLiteral("access_time"), primary, 20));
  addCategory(-1, recent);
  for (int i = 0; i < catalog.groups().size(); ++i) {
    auto *button = new QToolButton(bar);
    // A group's first emoji serves as its button's face, so every group needs at least one entry.
    button->setText(catalog.groups().at(i).entries.first().emoji);
    button->setFont(emojiFont(18));
    button->setToolTip(catalog.groups().at(i).name);
    addCategory(i, button);
  }
  // Clearing a non-empty search emits textChanged at once, which refills the grid with the old
  // category; showCategory() then replaces it with the clicked one. idClicked follows user clicks
  // alone, so the setChecked() in there does not come back here.
  connect(_categories, &QButtonGroup::idClicked, this, [this](int id) {
    _search->clear();
    showCategory(id);
  });
  layout->addWidget(bar);

  _model = new QStandardItemModel(this);
  _grid = new QListView(this);
  _grid->setViewMode(QListView::IconMode);
  _grid->setMovement(QListView::Static);
  _grid->setResizeMode(QListView::Adjust);
  _grid->setUniformItemSizes(true);
  _grid->setSpacing(0);
  _grid->setFrameShape(QFrame::NoFrame);
  // The grid lies on the surface colour (the palette's base), not on the dialog's container.
  _grid->setStyleSheet(QStringLiteral("QListView { background: %1; }").arg(palette().color(QPalette::Base).name()));
  _grid->setFont(emojiFont(emojiSize));
  // At a width of 380 this gives (380 - 18) / 8 = 45 pixels a cell, and eight cells take 360.
  _grid->setGridSize(QSize((width - 18) / columns, 44));
  _grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  _grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  _grid->setModel(_model);
  connect(_grid, &QListView::clicked, this, [this](const QModelIndex &index) { pick(index.data(Qt::UserRole).toString()); });
  connect(_grid, &QListView::activated, this, [this](const QModelIndex &index) { pick(index.data(Qt::UserRole).toString()); });
  layout->addWidget(_grid, 1);
  _empty = new QLabel(QStringLiteral("No Recents"), _grid);
  _empty->setAlignment(Qt::AlignCenter);

  auto *bottom = new QWidget(this);
  bottom->setAutoFillBackground(true);
  bottom->setBackgroundRole(QPalette::Button);
  auto *bottomLayout = new QHBoxLayout(bottom);
  bottomLayout->setContentsMargins(6, 4, 6, 4);
  auto *tone = new QToolButton(bottom);
  tone->setText(QStringLiteral("\u270B"));
  tone->setFont(emojiFont(18));
  tone->setAutoRaise(true);
  tone->setToolTip(l10n.emojiSkinTone());
  connect(tone, &QToolButton::clicked, this, [this, tone] {
    // The tone runs 0 to 5 and back to 0. It is set before the face is looked up, and the six
    // faces stand in the same order.
    setSkinTone((_tone + 1) % 6);
    static const QStringList faces{QStringLiteral("\u270B"), QStringLiteral("\u270B\U0001F3FB"),
                                   QStringLiteral("\u270B\U0001F3FC"), QStringLiteral("\u270B\U0001F3FD"),
                                   QStringLiteral("\u270B\U0001F3FE"), QStringLiteral("\u270B\U0001F3FF")};
    tone->setText(faces.at(_tone));
  });
  bottomLayout->addWidget(tone);
  _search = new QLineEdit(bottom);
  _search->setPlaceholderText(l10n.search());
  _search->setClearButtonEnabled(true);
  _search->addAction(materialIcon(QStringLiteral("search"), palette().color(QPalette::PlaceholderText), 18),
                     QLineEdit::LeadingPosition);
  connect(_search, &QLineEdit::textChanged, this, [this] { runSearch(); });
  bottomLayout->addWidget(_search, 1);
  auto *backspace = new QToolButton(bottom);
  backspace->setIcon(materialIcon(QStringLiteral("backspace"), primary, 20));
  backspace->setAutoRaise(true);
  connect(backspace, &QToolButton::clicked, this, [this] {
    QString text = _search->text();
    text.chop(1);
    _search->setText(text);
  });
  bottomLayout->addWidget(backspace);
  layout->addWidget(bottom);

  showCategory(-1);
}

void EmojiPickerDialog::fill(const QStringList &emoji, const QStringList &names) {
  _model->clear();
  for (qsizetype i = 0; i < emoji.size(); ++i) {
    auto *item = new QStandardItem(emoji.at(i));
    item->setData(emoji.at(i), Qt::UserRole);
    // The recent list comes without names; value() then gives an empty string and so no tooltip,
    // where at() would go out of range.
    item->setToolTip(names.value(i));
    item->setTextAlignment(Qt::AlignCenter);
    _model->appendRow(item);
  }
  _empty->setVisible(emoji.isEmpty());
  _empty->resize(_grid->viewport()->size());
  _empty->move(_grid->viewport()->pos());
}

void EmojiPickerDialog::showCategory(int index) {
  _category = index;
  if (QAbstractButton *button = _categories->button(index)) button->setChecked(true);
  QStringList emoji;
  QStringList names;
  if (index < 0) {
    // Recent emoji were stored with the tone they were picked in, so the current tone is not
    // applied to them.
    emoji = recentEmoji();
    _empty->setText(QStringLiteral("No Recents"));
  } else if (index < _catalog.groups().size()) {
    for (const EmojiEntry &entry : _catalog.groups().at(index).entries) {
      emoji << detail_emoji_picker::withTone(entry, _tone);
      names << _catalog.displayName(entry);
    }
  }
  fill(emoji, names);
}

void EmojiPickerDialog::runSearch() {
  const QString query = _search->text().trimmed();
  // Blanks alone count as no search. The search leaves _category untouched, so emptying the field
  // brings the former category back.
  if (query.isEmpty()) {
    showCategory(_category);
    return;
  }
  QStringList emoji;
  QStringList names;
  for (const EmojiEntry &entry : _catalog.search(query)) {
    emoji << detail_emoji_picker::withTone(entry, _tone);
    names << _catalog.displayName(entry);
  }
  _empty->setText(viewTexts(parentWidget()).noResults());
  fill(emoji, names);
}

void EmojiPickerDialog::setSkinTone(int tone) {
  _tone = tone;
  // The same test as in runSearch() tells which source the grid shows now, and that one is built
  // again with the new tone.
  if (_search->text().trimmed().isEmpty()) {
    showCategory(_category);
  } else {
    runSearch();
  }
}

void EmojiPickerDialog::pick(const QString &emoji) {
  if (emoji.isEmpty()) return;
  rememberRecentEmoji(emoji);
  // Set before accept(), which emits finished and so wakes the waiting coroutine that reads
  // picked().
  _picked = emoji;
  accept();
}

QCoro::Task<std::optional<QString>> showEmojiPickerDialog(QWidget *context) {
  const QString language = languageCodeOf(viewTexts(context).localeName());
  // The context owns the dialog and may take it along while it is open; the guarded pointer then
  // turns null instead of dangling.
  QPointer<EmojiPickerDialog> dialog = new EmojiPickerDialog(EmojiCatalog::forLanguage(language), context);
  dialog->open();
  co_await qCoro(dialog.data(), &QDialog::finished);
  if (!dialog) co_return std::nullopt;
  // Copied out before the dialog goes; it is empty when the dialog was dismissed without a pick.
  // deleteLater() leaves the destruction to the event loop, as the dialog may still be inside its
  // own signal here.
  const std::optional<QString> picked = dialog->picked();
  dialog->deleteLater();
  co_return picked;
}
