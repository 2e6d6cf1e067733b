/*
 * Implements the shortcuts that format text and restructure blocks. The inline toggles and heading
 * changes go through TextTransforms, while the to-do toggle and the moves in and out build their
 * own transactions. Indent and outdent work in two stages: a predicate checks the selected blocks,
 * then the move copies them to their new place and adjusts the selection paths. The move relies on
 * that check and dereferences what it has proved to exist, so the order must be kept.
 */
#include "engine/editor/editor_component/service/shortcuts/command/format_commands.h"

#include "engine/core/transform/transaction.h"
#include "engine/editor/color/color_extension.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/editor/command/selection_transform.h"
#include "engine/editor/command/text_transforms.h"
#include "engine/editor/editor_component/service/shortcuts/command/make_command.h"
#include "engine/editor_state/editor_state.h"

namespace {

// The handler outlives this call, so it captures its own QString copy of the attribute name rather
// than the raw pointer.
CommandShortcutEvent::Handler toggleHandler(const char *key) {
  const QString attribute = QString::fromLatin1(key);
  return [attribute](EditorState &editorState) {
    if (!editorState.selection()) return KeyEventResult::ignored;
    TextTransforms::toggleAttribute(editorState, attribute);
    return KeyEventResult::handled;
  };
}

// A missing attribute comes back as a null Json, so callers can test its type or pass it on
// without a separate lookup.
Json attributeOrNull(const Node &node, const char *key) {
  const auto it = node.attributes().find(key);
  return it != node.attributes().end() ? *it : Json();
}

// Asking for the level a heading already has turns it back into a paragraph: level 2 on a level 2
// heading sets body, level 3 on it makes a level 3 heading. The block at the selection's start
// decides this. With body set by the caller, the result is a paragraph in any case.
KeyEventResult convertHeading(EditorState &editorState, int level, bool body) {
  const std::optional<Selection> selection = editorState.selection();
  if (!selection) return KeyEventResult::ignored;
  NodePtr node = editorState.getNodeAtPath(selection->start().path());
  if (!node) return KeyEventResult::ignored;
  if (!body) {
    const Json current = attributeOrNull(*node, "level");
    body = node->type() == QLatin1String("heading") && current.is_number_integer() && current.get<int>() == level;
  }
  const std::optional<Delta> text = node->delta();
  // A block without text contributes an empty operation list.
  const Json delta = text ? text->toJson() : Json::array();
  const QString type = body ? QStringLiteral("paragraph") : QStringLiteral("heading");
  TextTransforms::formatNode(editorState, std::nullopt, [=](const NodePtr &block) {
    // Built from an empty object, so attributes not named here, such as a to-do's "checked", are
    // not passed to the converted block.
    Json attributes = Json::object();
    attributes["level"] = level;
    attributes["bgColor"] = attributeOrNull(*block, "bgColor");
    attributes["textDirection"] = attributeOrNull(*block, "textDirection");
    attributes["delta"] = delta;
    return block->copyWith(type, std::nullopt, attributes);
  });
  return KeyEventResult::handled;
}

// This is the inline text attribute "bg_color", not the block attribute "bgColor" used for
// headings above; the two keys are not interchangeable.
bool hasBackgroundColor(const Attributes &attributes) {
  const auto it = attributes.find("bg_color");
  return it != attributes.end() && !it->is_null();
}

// The highlight is removed only when all the selected text has a background colour, by writing
// null. A partly highlighted selection is therefore filled in by the first press and cleared by
// the second.
KeyEventResult toggleHighlight(EditorState &editorState) {
  const std::optional<Selection> selection = editorState.selection();
  if (!selection || selection->isCollapsed()) return KeyEventResult::ignored;
  const bool all = NodesExtensions::allSatisfyInSelection(
      editorState.getNodesInSelection(*selection), *selection,
      [](const Delta &delta) { return NodeExtensions::everyAttributes(delta, hasBackgroundColor); });
  const Json value = all ? Json() : Json(toStd(standardToggleColorsStyle().highlightColor));
  TextTransforms::formatDelta(editorState, selection, Json{{"bg_color", value}});
  return KeyEventResult::handled;
}

// Brings all selected to-dos to one state instead of flipping each. With one checked and one
// unchecked, both become checked, and the next press unchecks both. Selected blocks of other types
// are skipped, and without any to-do the key is ignored.
KeyEventResult toggleTodo(EditorState &editorState) {
  const std::optional<Selection> selection = editorState.selection();
  if (!selection) return KeyEventResult::ignored;
  QList<NodePtr> todos;
  for (const NodePtr &node : editorState.getNodesInSelection(*selection))
    if (node->type() == QLatin1String("todo_list")) todos.append(node);
  if (todos.isEmpty()) return KeyEventResult::ignored;
  const bool allChecked = std::all_of(todos.begin(), todos.end(), [](const NodePtr &node) {
    const Json checked = attributeOrNull(*node, "checked");
    // A missing or non-boolean "checked" counts as unchecked.
    return checked.is_boolean() && checked.get<bool>();
  });
  Transaction transaction = editorState.transaction();
  for (const NodePtr &node : todos) transaction.updateNode(node, Json{{"checked", !allChecked}});
  transaction.selectionAfter = selection;
  editorState.apply(std::move(transaction));
  return KeyEventResult::handled;
}

// Gives an empty list when there is no selection. The predicates below test for that; indent and
// outdent take the first element without a test.
QList<NodePtr> selectedInOrder(const EditorState &editorState) {
  const std::optional<Selection> selection = editorState.selection();
  if (!selection) return {};
  return NodesExtensions::normalized(editorState.getNodesInSelection(*selection));
}

bool indentableType(const Node &node) { return indentableBlockTypes().contains(node.type()); }

// Depth is the length of the path: [2] has depth 1 and [2, 0] has depth 2. Of [1], [1, 0] and [2],
// depth 1 keeps [1] and [2], so a nested block is not moved separately from its parent.
QList<NodePtr> atDepth(const QList<NodePtr> &nodes, qsizetype depth) {
  QList<NodePtr> result;
  for (const NodePtr &node : nodes)
    if (node->path().size() == depth) result.append(node);
  return result;
}

// The selection with new paths for its document-order start and end, offsets kept.
Selection withPaths(const Selection &selection, const Path &startPath, const Path &endPath) {
  // The paths are assigned in document order, and the result is reversed again where the original
  // was forward, so the selection keeps its direction.
  const Selection normalized = selection.normalized();
  const Selection moved(normalized.start().copyWith(startPath), normalized.end().copyWith(endPath));
  return selection.isForward() ? moved.reversed() : moved;
}

// Copies are inserted because the originals are deleted in the same transaction. The target path
// must not be shifted by those deletions, which holds for both callers: one inserts under the
// sibling before the moved blocks, the other right after their parent.
void moveBlocks(EditorState &editorState, const QList<NodePtr> &blocks, const Path &to, const Selection &after) {
  Transaction transaction = editorState.transaction();
  QList<NodePtr> copies;
  for (const NodePtr &node : blocks) {
    copies.append(node->copyWith());
    transaction.deleteNode(node);
  }
  transaction.insertNodes(to, copies, false);
  transaction.selectionAfter = after;
  editorState.apply(std::move(transaction));
}

// Call only after isIndentable has returned true, since the previous sibling is used without a
// null check. The blocks become its last children: with a previous sibling [1] that has 2
// children, three moved blocks land at [1, 2] to [1, 4], and the selection is stretched between
// those two paths.
void indent(EditorState &editorState) {
  const QList<NodePtr> nodes = selectedInOrder(editorState);
  NodePtr previous = nodes.first()->previousSibling();
  const QList<NodePtr> moved = atDepth(nodes, previous->path().size());
  const int count = int(previous->childCount());
  const Path base = previous->path();
  moveBlocks(editorState, moved, base.child(count),
             withPaths(*editorState.selection(), base.child(count), base.child(count + int(moved.size()) - 1)));
}

// Call only after isOutdentable has returned true. The blocks go right behind their former parent,
// one level up.
void outdent(EditorState &editorState) {
  const QList<NodePtr> nodes = selectedInOrder(editorState);
  Node *parent = nodes.first()->parent();
  const Path parentPath = parent->path();
  const QList<NodePtr> moved = atDepth(nodes, parentPath.size() + 1);
  Path endPath = moved.last()->path().parent();
  // The last block lands as many places after the parent as there are moved blocks. Moving [2, 0]
  // and [2, 1] puts them at [3] and [4], and [2] plus 2 gives that [4].
  endPath.last() += int(moved.size());
  moveBlocks(editorState, moved, parentPath.next(), withPaths(*editorState.selection(), parentPath.next(), endPath));
}

}  // namespace

// Requires a sibling before the first selected block to serve as the new parent, and an indentable
// type for both it and the blocks at its depth. Deeper blocks are not checked.
bool isIndentable(const EditorState &editorState) {
  const QList<NodePtr> nodes = selectedInOrder(editorState);
  if (nodes.isEmpty()) return false;
  NodePtr previous = nodes.first()->previousSibling();
  if (!previous || !indentableType(*previous)) return false;
  const QList<NodePtr> moved = atDepth(nodes, previous->path().size());
  return std::all_of(moved.begin(), moved.end(), [](const NodePtr &node) { return indentableType(*node); });
}

// The parent must itself have a parent, as blocks directly under the root have no level to move up
// to.
bool isOutdentable(const EditorState &editorState) {
  const QList<NodePtr> nodes = selectedInOrder(editorState);
  if (nodes.isEmpty()) return false;
  Node *parent = nodes.first()->parent();
  if (!parent || !parent->parent() || !indentableType(*parent)) return false;
  // A selection can begin in a nested block and run on into a top-level one, such as [1, 0] to
  // [2]. That is refused as a whole rather than moved in part.
  if (std::any_of(nodes.begin(), nodes.end(), [](const NodePtr &node) { return node->path().size() == 1; }))
    return false;
  const QList<NodePtr> moved = atDepth(nodes, parent->path().size() + 1);
  return std::all_of(moved.begin(), moved.end(), [](const NodePtr &node) { return indentableType(*node); });
}

// The value is converted to hex text once and kept for the life of the program, so the returned
// reference stays valid.
const ToggleColorsStyle &standardToggleColorsStyle() {
  static const ToggleColorsStyle style{toHex(QColor::fromRgba(0x60FFCE00u))};
  return style;
}

using L = TesselEditorLocalizations;
// The heading commands differ only in the level they pass to convertHeading. The body command
// passes true for its last argument, which skips the comparison with the current level.
MARLOWEN_COMMAND(toggleBoldCommand, "toggle bold", "ctrl+b", &L::cmdToggleBold, toggleHandler("bold"), "cmd+b")
MARLOWEN_COMMAND(toggleItalicCommand, "toggle italic", "ctrl+i", &L::cmdToggleItalic, toggleHandler("italic"), "cmd+i")
MARLOWEN_COMMAND(toggleUnderlineCommand, "toggle underline", "ctrl+u", &L::cmdToggleUnderline,
                 toggleHandler("underline"), "cmd+u")
MARLOWEN_COMMAND(toggleStrikethroughCommand, "toggle strikethrough", "ctrl+shift+s", &L::cmdToggleStrikethrough,
                 toggleHandler("strikethrough"), "cmd+shift+s")
MARLOWEN_COMMAND(toggleCodeCommand, "toggle code", "ctrl+e", &L::cmdToggleCode, toggleHandler("code"), "cmd+e")
MARLOWEN_COMMAND(toggleHighlightCommand, "toggle highlight", "ctrl+shift+h", &L::cmdToggleHighlight, toggleHighlight,
                 "cmd+shift+h")
MARLOWEN_COMMAND(toggleH1, "toggle into Heading 1", "ctrl+shift+t", &L::cmdToggleH1,
                 [](EditorState &s) { return convertHeading(s, 1, false); }, "cmd+shift+t")
MARLOWEN_COMMAND(toggleH2, "toggle into Heading 2", "ctrl+shift+g", &L::cmdToggleH2,
                 [](EditorState &s) { return convertHeading(s, 2, false); }, "cmd+shift+g")
MARLOWEN_COMMAND(toggleH3, "toggle into Heading 3", "ctrl+shift+j", &L::cmdToggleH3,
                 [](EditorState &s) { return convertHeading(s, 3, false); }, "cmd+shift+j")
MARLOWEN_COMMAND(toggleBody, "toggle Body", "ctrl+shift+b", &L::cmdToggleBody,
                 [](EditorState &s) { return convertHeading(s, 1, true); }, "cmd+shift+b")
MARLOWEN_COMMAND(toggleTodoListCommand, "toggle the todo list", "ctrl+enter", &L::cmdToggleTodoList, toggleTodo,
                 "cmd+enter")
MARLOWEN_COMMAND(indentCommand, "indent", "tab", &L::cmdIndent, [](EditorState &s) {
  if (!s.selection()) return KeyEventResult::ignored;
  // Tab counts as handled even where the blocks cannot be indented, so with a selection present
  // the key is not left for something else to act on.
  if (isIndentable(s)) indent(s);
  return KeyEventResult::handled;
})
MARLOWEN_COMMAND(outdentCommand, "outdent", "shift+tab", &L::cmdOutdent, [](EditorState &s) {
  if (!s.selection()) return KeyEventResult::ignored;
  // As with Tab, an outdent that is not possible still uses up the key.
  if (isOutdentable(s)) outdent(s);
  return KeyEventResult::handled;
})

const CommandShortcutEvents &toggleMarkdownCommands() {
  // Built on the first call, which avoids depending on the order in which statics of different
  // source files are initialised.
  static const CommandShortcutEvents list{toggleBoldCommand(), toggleItalicCommand(), toggleUnderlineCommand(),
                                          toggleStrikethroughCommand(), toggleCodeCommand()};
  return list;
}

const CommandShortcutEvents &toggleHeadingCommands() {
  // The order is the one the header promises: the three levels, then body.
  static const CommandShortcutEvents list{toggleH1(), toggleH2(), toggleH3(), toggleBody()};
  return list;
}
