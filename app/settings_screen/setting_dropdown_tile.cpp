/*
 * Lays out a settings row with an optional icon, its texts and a drop-down, and moves the
 * drop-down below the texts when the row gets narrow. The constructor creates the widgets once;
 * later width changes only place them again in the same grid. A choice made by the user goes to
 * the callback as the entry's stored value, not its text.
 */
#include "app/settings_screen/setting_dropdown_tile.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "app/settings_screen/settings_screen.h"
#include "app/widgets/switch_row.h"
#include "app/theme/material_icons.h"

SettingDropdownTile::SettingDropdownTile(const QString &label, const QString &description, const QString &iconName,
                                         const QVariant &current, const QList<std::pair<QVariant, QString>> &items,
                                         std::function<void(const QVariant &)> onChanged, QWidget *parent)
    : QWidget(parent) {
  _grid = new QGridLayout(this);
  _grid->setContentsMargins(0, 8, 0, 8);
  _grid->setHorizontalSpacing(16);
  _grid->setVerticalSpacing(4);
  if (!iconName.isEmpty()) {
    auto *icon = new QLabel(this);
    icon->setPixmap(materialIconPixmap(iconName, palette().color(QPalette::PlaceholderText), 24, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignTop);
    _icon = icon;
  }
  _text = new QWidget(this);
  auto *t = new QVBoxLayout(_text);
  t->setContentsMargins(0, 0, 0, 0);
  t->setSpacing(2);
  t->addWidget(rowTitleLabel(label, _text));
  t->addWidget(rowSubtitleLabel(description, _text));
  _combo = new QComboBox(this);
  for (const auto &[value, text] : items) _combo->addItem(text, value);
  // `findData` gives -1 for a value that is not in the list, and the first entry is shown instead.
  _combo->setCurrentIndex(std::max(0, _combo->findData(current)));
  // `activated` comes only from the user's own choice, so selecting the current entry above
  // reports nothing. Choosing the entry already shown does report it.
  connect(_combo, &QComboBox::activated, this, [this, onChanged](int index) {
    const QVariant value = _combo->itemData(index);
    if (value.isValid() && onChanged) onChanged(value);
  });
  arrange(width() > 0 ? width() : 560);
}

void SettingDropdownTile::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // The grid is rebuilt only when the width crosses the limit, not on every resize step.
  if (settingDropdownInOneRow(event->size().width()) != _oneRow) arrange(event->size().width());
}

void SettingDropdownTile::arrange(int width) {
  _oneRow = settingDropdownInOneRow(width);
  // Each widget leaves its old cell first, so that none is held by the grid twice.
  if (_icon) _grid->removeWidget(_icon);
  _grid->removeWidget(_text);
  _grid->removeWidget(_combo);
  const int textColumn = _icon ? 1 : 0;
  if (_icon) _grid->addWidget(_icon, 0, 0, Qt::AlignTop);
  _grid->addWidget(_text, 0, textColumn);
  for (int c = 0; c < 3; ++c) _grid->setColumnStretch(c, 0);
  _grid->setColumnStretch(textColumn, 1);
  // In the narrow form the drop-down starts at column 0 and spans 2 columns with an icon, or 1
  // without.
  if (_oneRow)
    _grid->addWidget(_combo, 0, textColumn + 1, Qt::AlignVCenter);
  else
    _grid->addWidget(_combo, 1, 0, 1, textColumn + 1);
}
