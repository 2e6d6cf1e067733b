#pragma once
// The engine's row and column action menu: six entries (add before, add after, remove, duplicate,
// background colour, clear content), 200 wide and 230 high. Each entry runs its table action with
// the handle's table, position and direction and then closes the menu.
#include <QList>
#include <QString>
#include <QFrame>
#include <functional>
#include <optional>

#include "engine/core/document/node.h"
#include "engine/editor/block_component/table/util.h"

class EditorState;
class QAbstractButton;

struct TableActionMenuEntry {
  QString label;
  QString icon;  // the editor icon's name (EditorSvg)
  // Runs the entry's table action; the colour entry instead asks for a colour (see below).
  std::function<void()> action;
};

// The entries for a handle, in menu order. `openColorMenu` receives the current colour of the row
// or column (none without one) and is what the background-colour entry does.
QList<TableActionMenuEntry> tableActionMenuEntries(const NodePtr &table, int position, EditorState &editorState,
                                                   TableDirection direction,
                                                   std::function<void(std::optional<QString>)> openColorMenu);

// The colour currently chosen for the column (its row-0 cell's "colBackgroundColor") or the row
// (its column-0 cell's "rowBackgroundColor").
std::optional<QString> currentTableBackgroundColor(const Node &table, int position, TableDirection direction);

// The menu in the popup frame: one flat row per entry, its icon and its label.
class TableActionMenu : public QFrame {
  Q_OBJECT
 public:
  static constexpr int menuWidth = 200;
  static constexpr int menuHeight = 230;
  static constexpr int entryHeight = 36;
  static constexpr int iconSize = 18;

  explicit TableActionMenu(const QList<TableActionMenuEntry> &entries, QWidget *parent = nullptr);

  // The entry rows in menu order.
  const QList<QAbstractButton *> &entries() const { return _entries; }

 Q_SIGNALS:
  // After an entry ran: whoever placed the menu removes it.
  void closeRequested();

 private:
  QList<QAbstractButton *> _entries;
};
