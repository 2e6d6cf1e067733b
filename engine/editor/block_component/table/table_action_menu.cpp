#include "engine/editor/block_component/table/table_action_menu.h"

#include <QIcon>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "engine/editor/block_component/standard_block_keys.h"
#include "engine/editor/block_component/table/table_action.h"
#include "engine/l10n/tessel_editor_l10n.h"
#include "engine/infra/tessel_editor_log.h"

std::optional<QString> currentTableBackgroundColor(const Node &table, int position, TableDirection direction) {
  const bool col = direction == TableDirection::col;
  const NodePtr cell = col ? getCellNode(table, position, 0) : getCellNode(table, 0, position);
  if (!cell) return std::nullopt;
  auto it = cell->attributes().find(col ? TableCellBlockKeys::colBackgroundColor : TableCellBlockKeys::rowBackgroundColor);
  if (it == cell->attributes().end() || !it->is_string()) return std::nullopt;
  return fromStd(it->get<std::string>());
}

QList<TableActionMenuEntry> tableActionMenuEntries(const NodePtr &table, int position, EditorState &editorState,
                                                   TableDirection direction,
                                                   std::function<void(std::optional<QString>)> openColorMenu) {
  const TesselEditorL10n &l10n = TesselEditorL10n::current();
  const bool col = direction == TableDirection::col;
  EditorState *state = &editorState;
  return {
      {col ? l10n.colAddBefore() : l10n.rowAddBefore(), col ? QStringLiteral("first_page") : QStringLiteral("vertical_align_top"),
       [=] { TableActions::add(table, position, *state, direction); }},
      {col ? l10n.colAddAfter() : l10n.rowAddAfter(), col ? QStringLiteral("last_page") : QStringLiteral("vertical_align_bottom"),
       [=] { TableActions::add(table, position + 1, *state, direction); }},
      {col ? l10n.colRemove() : l10n.rowRemove(), QStringLiteral("delete"),
       [=] { TableActions::delete_(table, position, *state, direction); }},
      {col ? l10n.colDuplicate() : l10n.rowDuplicate(), QStringLiteral("content_copy"),
       [=] { TableActions::duplicate(table, position, *state, direction); }},
      {l10n.backgroundColor(), QStringLiteral("format_color_fill"),
       [=] {
         if (openColorMenu) openColorMenu(currentTableBackgroundColor(*table, position, direction));
       }},
      {col ? l10n.colClear() : l10n.rowClear(), QStringLiteral("clear"),
       [=] { TableActions::clear(table, position, *state, direction); }},
  };
}

TableActionMenu::TableActionMenu(const QList<TableActionMenuEntry> &entries, QWidget *parent) : QWidget(parent) {
  setFixedSize(menuWidth, menuHeight);
  auto *scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  auto *column = new QWidget(scroll);
  auto *layout = new QVBoxLayout(column);
  layout->setContentsMargins(4, 6, 4, 6);
  layout->setSpacing(0);
  for (const TableActionMenuEntry &entry : entries) {
    auto *button = new QPushButton(QIcon(QStringLiteral("assets/images/%1.svg").arg(entry.icon)), entry.label, column);
    button->setFixedHeight(entryHeight);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 0 8px; border: none; }"
                                         "QPushButton:hover { background: rgba(0, 0, 0, 0.06); border-radius: 4px; }"));
    const std::function<void()> action = entry.action;
    connect(button, &QPushButton::clicked, this, [this, action] {
      try {
        if (action) action();
      } catch (const std::exception &error) {
        TesselEditorLog::editor().info(QStringLiteral("table action failed: ") + QString::fromUtf8(error.what()));
      }
      Q_EMIT closeRequested();
    });
    layout->addWidget(button);
  }
  layout->addStretch(1);
  scroll->setWidget(column);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);
}
