/*
 * Builds the action menu of a table's row or column handle from a list of entries, each a label,
 * an icon name and a callback. The callbacks carry the table, position and direction they act on,
 * so the menu widget knows nothing of tables and just runs the one clicked. After a click the menu
 * asks to be closed by a signal; it does not close itself. The editor state is held by plain
 * pointer, so entries must not be run after it is gone.
 */
#include "engine/editor/block_component/table/table_action_menu.h"

#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "engine/editor/block_component/standard_block_keys.h"
#include "engine/editor/block_component/table/table_action.h"
#include "engine/editor/toolbar/overlay_utils.h"
#include "engine/editor/util/editor_svg.h"
#include "engine/l10n/tessel_editor_l10n.h"
#include "engine/infra/tessel_editor_log.h"

// One cell stands for the whole row or column: cells further along are not looked at, even if
// their colours differ. A missing cell, a missing key and a value that is not a string all give no
// colour.
std::optional<QString> currentTableBackgroundColor(const Node &table, int position, TableDirection direction) {
  const bool col = direction == TableDirection::col;
  const NodePtr cell = col ? getCellNode(table, position, 0) : getCellNode(table, 0, position);
  if (!cell) return std::nullopt;
  auto it = cell->attributes().find(col ? TableCellBlockKeys::colBackgroundColor : TableCellBlockKeys::rowBackgroundColor);
  if (it == cell->attributes().end() || !it->is_string()) return std::nullopt;
  return fromStd(it->get<std::string>());
}

namespace {

// An entry row whose label stays on one line inside the menu: when it is longer than the row,
// its end fades out instead of widening the menu or being cut off hard.
class MenuEntryButton final : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void resizeEvent(QResizeEvent *event) override {
    QPushButton::resizeEvent(event);
    _fadeIfTooLong();
  }

 private:
  static constexpr int fadeWidth = 32;
  static constexpr int endPadding = 8;  // the row style's right padding

  // Runs after each resize, since whether the label fits depends on the width. Passing null
  // removes and deletes an earlier effect, so a row that has become wide enough loses its fade;
  // otherwise the existing effect is reused with a new mask.
  void _fadeIfTooLong() {
    if (sizeHint().width() <= width()) {
      setGraphicsEffect(nullptr);
      return;
    }
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
    if (!effect) {
      effect = new QGraphicsOpacityEffect(this);
      setGraphicsEffect(effect);
    }
    // The fade ends where the right padding begins. In a row 190 wide it runs from 150 to 182; the
    // gradient's end values continue outside that span, so the label is kept before it and hidden
    // after it.
    QLinearGradient fade(width() - endPadding - fadeWidth, 0, width() - endPadding, 0);
    fade.setColorAt(0, Qt::black);
    fade.setColorAt(1, Qt::transparent);
    effect->setOpacityMask(fade);
  }
};

}  // namespace

QList<TableActionMenuEntry> tableActionMenuEntries(const NodePtr &table, int position, EditorState &editorState,
                                                   TableDirection direction,
                                                   std::function<void(std::optional<QString>)> openColorMenu) {
  const TesselEditorL10n &l10n = TesselEditorL10n::current();
  const bool col = direction == TableDirection::col;
  EditorState *state = &editorState;
  return {
      {col ? l10n.colAddBefore() : l10n.rowAddBefore(),
       col ? QStringLiteral("first_page") : QStringLiteral("vertical_align_top"),
       [=] { TableActions::add(table, position, *state, direction); }},
      {col ? l10n.colAddAfter() : l10n.rowAddAfter(),
       col ? QStringLiteral("last_page") : QStringLiteral("vertical_align_bottom"),
       [=] { TableActions::add(table, position + 1, *state, direction); }},
      {col ? l10n.colRemove() : l10n.rowRemove(), QStringLiteral("delete"),
       [=] { TableActions::delete_(table, position, *state, direction); }},
      {col ? l10n.colDuplicate() : l10n.rowDuplicate(), QStringLiteral("copy"),
       [=] { TableActions::duplicate(table, position, *state, direction); }},
      {l10n.backgroundColor(), QStringLiteral("fill_color"),
       [=] {
         // The colour is read when the entry is clicked, not when the list is built, so the picker
         // starts from the table's colour at that moment.
         if (openColorMenu) openColorMenu(currentTableBackgroundColor(*table, position, direction));
       }},
      {col ? l10n.colClear() : l10n.rowClear(), QStringLiteral("clear"),
       [=] { TableActions::clear(table, position, *state, direction); }},
  };
}

TableActionMenu::TableActionMenu(const QList<TableActionMenuEntry> &entries, QWidget *parent) : QFrame(parent) {
  setObjectName(QStringLiteral("tableActionMenu"));
  setFixedSize(menuWidth, menuHeight);
  buildOverlayDecoration(this);
  auto *scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The column takes the width of the visible area, so with the horizontal bar off a long label
  // cannot push the rows sideways.
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto *column = new QWidget(scroll);
  auto *layout = new QVBoxLayout(column);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(0);
  const QString buttonStyle = buildOverlayButtonStyle(this);
  const QColor iconColor = palette().color(QPalette::Text);
  for (const TableActionMenuEntry &entry : entries) {
    auto *button = new MenuEntryButton(EditorSvg::icon(entry.icon, iconSize, iconColor), entry.label, column);
    // The menu keeps its width; a long label fades at the row's end (MenuEntryButton).
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    button->setObjectName(entry.icon);
    button->setIconSize(QSize(iconSize, iconSize));
    button->setFixedHeight(entryHeight);
    button->setFlat(true);
    // Without a focus policy, a click on an entry does not take the keyboard focus from the widget
    // that has it.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(buttonStyle);
    // A copy, because the caller's list may be gone by the time the button is clicked.
    const std::function<void()> action = entry.action;
    connect(button, &QPushButton::clicked, this, [this, action] {
      try {
        if (action) action();
      } catch (const std::exception &error) {
        TesselEditorLog::editor().info(QStringLiteral("table action failed: ") + QString::fromUtf8(error.what()));
      }
      // Sent after a failed action too, as the failure is caught above. The colour entry has
      // already opened its own menu by now.
      Q_EMIT closeRequested();
    });
    layout->addWidget(button);
    _entries.append(button);
  }
  layout->addStretch(1);
  scroll->setWidget(column);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(1, 1, 1, 1);
  outer->addWidget(scroll);
}
