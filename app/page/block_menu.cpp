/*
 * Decides which actions a block's menu offers, shows the menu and carries out the choice.
 * showBlockMenu lists what blockMenuEntries allows, waits for the user and passes the chosen
 * action to runBlockMenuAction, which calls the matching function. The editing functions here put
 * their whole change into a single transaction and return without applying one when there is
 * nothing to do. Copying leaves the document alone and collects its text with nodePlainText, which
 * other code can extend per block type through registerSpecialBlockText.
 */
#include "app/page/block_menu.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QMenu>
#include <QPoint>

#include "app/blocks/block_actions.h"
#include "app/blocks/menu_icon_size.h"
#include "app/l10n/app_localizations.h"
#include "app/page/block_folding.h"
#include "app/blocks/marl_table_commands.h"
#include "app/blocks/table_menu.h"
#include "app/table/marl_table_model.h"
#include "app/theme/material_icons.h"
#include "engine/core/location/selection.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor_state/editor_state.h"

namespace detail_block_menu {

// Created on the first call, so a type can be registered at any time, even during static
// initialisation.
QHash<QString, SpecialBlockText> &specialTexts() {
  static QHash<QString, SpecialBlockText> texts;
  return texts;
}

void appendPlainText(const Node &node, QString &out) {
  if (const std::optional<Delta> delta = node.delta()) {
    const QString text = delta->toPlainText();
    if (!text.isEmpty()) out += text + QLatin1Char('\n');
  }
  // An unregistered type gives an empty function, which tests false.
  if (const SpecialBlockText special = specialTexts().value(node.type())) {
    const QString text = special(node);
    if (!text.isEmpty()) out += text + QLatin1Char('\n');
  }
  // Children are visited even when the type has its own text function, so such a function must
  // leave out its children's text or it appears twice.
  for (const NodePtr &child : node.children()) appendPlainText(*child, out);
}

// The place right after the block among its siblings: [2, 0] gives [2, 1]. The root has no last
// index to raise and must not be passed.
Path pathAfter(const Node &node) {
  Path path = node.path();
  path.last() += 1;
  return path;
}

}  // namespace detail_block_menu

bool isTodoChecked(const Node &node) {
  // A missing or non-boolean value counts as not checked.
  const auto it = node.attributes().find("checked");
  return it != node.attributes().end() && it->is_boolean() && it->get<bool>();
}

// Looks at direct to-do children only and needs at least one of each kind: one checked and one
// open can be split, two open ones cannot.
bool canSplitTodo(const Node &node) {
  if (node.type() != QLatin1String("todo_list")) return false;
  bool done = false, open = false;
  for (const NodePtr &child : node.children()) {
    if (child->type() != QLatin1String("todo_list")) continue;
    (isTodoChecked(*child) ? done : open) = true;
  }
  return done && open;
}

QList<BlockMenuAction> blockMenuEntries(const Node &node, bool editable) {
  QList<BlockMenuAction> entries{BlockMenuAction::copy};
  if (!editable) return entries;
  // A block in a table cell can be copied and its cell coloured, but not moved, duplicated or
  // deleted from this menu. The order in which entries are added is the order shown.
  if (insideTableCell(node)) {
    entries << BlockMenuAction::cellColor;
    return entries;
  }
  if (node.previousSibling()) entries << BlockMenuAction::up;
  if (node.nextSibling()) entries << BlockMenuAction::down;
  entries << BlockMenuAction::duplicate;
  if (canSplitTodo(node)) entries << BlockMenuAction::split;
  if (node.type() == QLatin1String("table") || node.type() == QLatin1String("marl_table"))
    entries << BlockMenuAction::autoWidth;
  entries << BlockMenuAction::remove;
  return entries;
}

QString blockMenuActionName(BlockMenuAction action) {
  switch (action) {
    case BlockMenuAction::copy: return QStringLiteral("copy");
    case BlockMenuAction::cellColor: return QStringLiteral("cellColor");
    case BlockMenuAction::up: return QStringLiteral("up");
    case BlockMenuAction::down: return QStringLiteral("down");
    case BlockMenuAction::duplicate: return QStringLiteral("duplicate");
    case BlockMenuAction::split: return QStringLiteral("split");
    case BlockMenuAction::autoWidth: return QStringLiteral("autoWidth");
    case BlockMenuAction::remove: return QStringLiteral("delete");
  }
  return {};
}

// An item with a checked child a and an open child b becomes a checked item holding a, followed by
// an unchecked one holding b. Children of other types stay with the first.
void splitTodoItem(EditorState &state, const NodePtr &node) {
  if (!canSplitTodo(*node)) return;
  QList<NodePtr> open;
  for (const NodePtr &child : node->children())
    if (child->type() == QLatin1String("todo_list") && !isTodoChecked(*child)) open << child;
  Json attributes = node->attributes();
  // The new item takes over all other attributes, but it has open work and its children should be
  // visible.
  attributes["checked"] = false;
  attributes["collapsed"] = false;
  QList<NodePtr> copies;
  // The originals are still in the tree until the transaction is applied, so the new item gets
  // copies and the originals are deleted.
  for (const NodePtr &child : open) copies << child->copyWith();
  const NodePtr fresh = Node::create(node->type(), attributes, copies);
  const Path freshPath = detail_block_menu::pathAfter(*node);
  Transaction transaction = state.transaction();
  transaction.insertNode(freshPath, fresh, false);
  // These nodes lie inside the old item, so removing them does not shift freshPath, on which the
  // selection below depends.
  transaction.deleteNodes(open);
  transaction.updateNode(node, Json{{"checked", true}});
  const std::optional<Delta> delta = node->delta();
  const int end = delta ? int(delta->toPlainText().size()) : 0;
  transaction.selectionAfter = Selection::collapsed(Position(freshPath, end));
  state.apply(std::move(transaction));
}

bool moveBlock(EditorState &state, const NodePtr &node, bool upward) {
  Transaction transaction = state.transaction();
  if (upward) {
    const NodePtr previous = node->previousSibling();
    if (!previous) return false;
    transaction.moveNode(previous->path(), node);
  } else {
    const NodePtr next = node->nextSibling();
    if (!next) return false;
    // Moving down is done by bringing the next block up to this one's place: for B in A B C, C
    // goes to B's path and the result is A C B.
    transaction.moveNode(node->path(), next);
  }
  state.apply(std::move(transaction));
  return true;
}

void duplicateBlock(EditorState &state, const NodePtr &node) {
  Transaction transaction = state.transaction();
  // A block at [3] gets its copy at [4], and later siblings move one further.
  transaction.insertNode(detail_block_menu::pathAfter(*node), node->copyWith());
  state.apply(std::move(transaction));
}

// Moves the item behind the unbroken run of to-do siblings after it; a sibling of another type
// ends the run. The item's own "checked" is not looked at, so the caller decides when to call
// this.
void sinkCheckedTodo(EditorState &state, const NodePtr &node) {
  if (!node->parent()) return;
  NodePtr last;
  for (NodePtr next = node->nextSibling(); next && next->type() == QLatin1String("todo_list"); next = next->nextSibling())
    last = next;
  if (!last) return;
  Transaction transaction = state.transaction();
  // The path is taken while the item still stands before the run: with the item at [2] and to-dos
  // at [3] and [4], it is [5].
  transaction.moveNode(last->path().next(), node);
  state.apply(std::move(transaction));
}

void deleteBlock(EditorState &state, const NodePtr &node) {
  Transaction transaction = state.transaction();
  transaction.deleteNode(node);
  state.apply(std::move(transaction));
}

QString nodePlainText(const Node &node) {
  QString out;
  detail_block_menu::appendPlainText(node, out);
  // Trims white space at the end only, including the last line break; indentation at the start is
  // kept.
  int end = int(out.size());
  while (end > 0 && out.at(end - 1).isSpace()) --end;
  return out.left(end);
}

// Replaces the function for the type and returns the earlier one, empty if there was none, so a
// caller can call it in turn or put it back.
SpecialBlockText registerSpecialBlockText(const QString &type, SpecialBlockText text) {
  SpecialBlockText previous = detail_block_menu::specialTexts().value(type);
  detail_block_menu::specialTexts().insert(type, std::move(text));
  return previous;
}

void runBlockMenuAction(EditorState &state, const NodePtr &node, BlockMenuAction action,
                        const std::function<void(const QString &)> &showMessage) {
  switch (action) {
    case BlockMenuAction::copy:
      if (QClipboard *clipboard = QGuiApplication::clipboard()) clipboard->setText(nodePlainText(*node));
      // Only a signal that the copy was made: the callback from showBlockMenu ignores the argument
      // and supplies the translated text.
      if (showMessage) showMessage(QString());
      return;
    case BlockMenuAction::cellColor:
      // Each table keeps its cells' colours in its own key: the spanning table in "bgColor", the
      // engine's table in "cellBackgroundColor".
      if (Node *cell = enclosingCell(*node)) {
        if (cell->type() == QLatin1String(MarlTableCellKeys::type)) pickMarlCellColorOf(state, cell->shared_from_this());
        else pickTableCellColor(state, cell->shared_from_this());
      }
      return;
    case BlockMenuAction::up: moveBlock(state, node, true); return;
    case BlockMenuAction::down: moveBlock(state, node, false); return;
    case BlockMenuAction::duplicate: duplicateBlock(state, node); return;
    case BlockMenuAction::split: splitTodoItem(state, node); return;
    case BlockMenuAction::autoWidth: applyAutoColumnWidth(state, node); return;
    case BlockMenuAction::remove: deleteBlock(state, node); return;
  }
}

void showBlockMenu(QWidget *anchor, const QPoint &globalPos, EditorState &state, const NodePtr &node,
                   const AppLocalizations &texts, const std::function<void(const QString &)> &showMessage) {
  QMenu menu(anchor);
  setMenuIconSize(menu, 18);
  setMenuRowHeight(menu, 48);
  const QColor iconColor = menu.palette().color(QPalette::Text);
  auto add = [&](BlockMenuAction action, const char *icon, const QString &text) {
    QAction *entry = menu.addAction(materialIcon(QString::fromLatin1(icon), iconColor, 18), text);
    // The action travels as a number in the entry's data and is read back after the choice, so
    // neither label nor position matters.
    entry->setData(int(action));
  };
  for (BlockMenuAction action : blockMenuEntries(*node, state.editable())) {
    switch (action) {
      case BlockMenuAction::copy: add(action, "content_copy", texts.copyText()); break;
      case BlockMenuAction::cellColor: add(action, "format_color_fill", texts.cellBg()); break;
      case BlockMenuAction::up: add(action, "arrow_upward", texts.moveUp()); break;
      case BlockMenuAction::down: add(action, "arrow_downward", texts.moveDown()); break;
      case BlockMenuAction::duplicate: add(action, "copy_all", texts.duplicate()); break;
      case BlockMenuAction::split: add(action, "call_split", texts.splitSubtasks()); break;
      case BlockMenuAction::autoWidth: add(action, "view_column", texts.autoColWidth()); break;
      case BlockMenuAction::remove: add(action, "delete", texts.delete_()); break;
    }
  }
  // Blocks until the menu closes, while other events are still handled; the result is null when it
  // is dismissed.
  QAction *chosen = menu.exec(globalPos);
  if (!chosen) return;
  const auto action = BlockMenuAction(chosen->data().toInt());
  // The block may have gone while the menu was open.
  if (!node->parent()) return;
  runBlockAction("block menu", [&] {
    runBlockMenuAction(state, node, action, [&](const QString &) {
      if (showMessage) showMessage(texts.textCopied());
    });
  });
}
