/*
 * Binds the shortcuts that act on the editor rather than on its text: history, selecting
 * everything, leaving the editor and working with links. The link handlers need a selection that
 * is not collapsed and otherwise return ignored. They share one test for whether the whole
 * selection is linked, except the one that opens several links, which collects addresses from the
 * blocks' deltas. Select-all records a reason with its selection, which Backspace later reads.
 */
#include "engine/editor/editor_component/service/shortcuts/command/editing_commands.h"

#include "engine/editor/command/block_caret.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/editor/command/text_transforms.h"
#include "engine/editor/editor_component/service/shortcuts/command/make_command.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/link/editor_launch_url.h"
#include "engine/editor/link/show_link_menu.h"
#include "engine/editor_state/editor_state.h"

namespace {

// The key may be present with a null value, which counts as no link.
bool hasLink(const Attributes &attributes) {
  const auto it = attributes.find("href");
  return it != attributes.end() && !it->is_null();
}

// Selects from offset 0 of the first block to the end of the last block that can hold a caret. The
// selectAll reason matters beyond this function: Backspace uses it to replace the selected content
// with one empty paragraph. If no block can hold a caret, the key is used up without a change.
KeyEventResult selectAll(EditorState &editorState) {
  if (!editorState.document().root()->hasChildren() || !editorState.selection()) return KeyEventResult::ignored;
  NodePtr last = BlockCaret::lastCaretBlock(*editorState.document().root(), editorState);
  if (!last) return KeyEventResult::handled;
  editorState.updateSelectionWithReason(Selection(Position(Path{0}, 0), BlockCaret::end(*last)),
                                        SelectionUpdateReason::selectAll);
  return KeyEventResult::handled;
}

// Opens a single link, and only if all selected text is linked. A partly linked selection opens
// nothing, yet the key is still reported as handled.
KeyEventResult openInlineLink(EditorState &editorState) {
  const std::optional<Selection> selection = editorState.selection();
  if (!selection || selection->isCollapsed()) return KeyEventResult::ignored;
  const bool linked = NodesExtensions::allSatisfyInSelection(
      editorState.getNodesInSelection(*selection), *selection,
      [](const Delta &delta) { return NodeExtensions::everyAttributes(delta, hasLink); });
  if (linked) {
    if (const std::optional<QString> link = TextTransforms::getDeltaAttributeValueInSelection(editorState, selection))
      launchEditorUrl(*link);
  }
  return KeyEventResult::handled;
}

KeyEventResult openLinks(EditorState &editorState) {
  const std::optional<Selection> selection = editorState.selection();
  if (!selection || selection->isCollapsed()) return KeyEventResult::ignored;
  // Collected in order of first appearance and without duplicates, so links A, B, A open A and
  // then B once each.
  QStringList links;
  for (const NodePtr &node : editorState.getNodesInSelection(*selection)) {
    const std::optional<Delta> delta = node->delta();
    if (!delta) continue;
    for (const TextOperation &op : *delta) {
      if (!op.attributes().is_object()) continue;
      const auto it = op.attributes().find("href");
      // The type is checked before the value is read as a string, because reading a null or other
      // value that way would throw.
      if (it == op.attributes().end() || !it->is_string()) continue;
      const QString link = fromStd(it->get<std::string>());
      if (!links.contains(link)) links.append(link);
    }
  }
  // Each link goes through the one opening rule, which asks before any scheme other than web,
  // mail and note links, so a note cannot open local files or custom handlers on its own.
  for (const QString &link : links) launchEditorUrl(link);
  return KeyEventResult::handled;
}

// The menu needs the on-screen view of the block at the selection's end. Without a node, view or
// context the key is ignored. The menu is also told whether the whole selection is already linked.
KeyEventResult showLinkMenuForSelection(EditorState &editorState) {
  const std::optional<Selection> selection = editorState.selection();
  if (!selection || selection->isCollapsed()) return KeyEventResult::ignored;
  NodePtr node = editorState.getNodeAtPath(selection->end().path());
  BlockView *view = node ? NodeExtensions::context(*node, editorState) : nullptr;
  if (!view || !view->context()) return KeyEventResult::ignored;
  const bool linked = NodesExtensions::allSatisfyInSelection(
      editorState.getNodesInSelection(*selection), *selection,
      [](const Delta &delta) { return NodeExtensions::everyAttributes(delta, hasLink); });
  showLinkMenu(*view->context(), editorState, *selection, linked);
  return KeyEventResult::handled;
}

}  // namespace

using L = TesselEditorLocalizations;
// Undo and redo report handled whatever the undo manager finds to do, so an empty history does not
// pass the key on.
MARLOWEN_COMMAND(undoCommand, "undo", "ctrl+z", &L::cmdUndo, [](EditorState &s) {
  s.undoManager().undo();
  return KeyEventResult::handled;
}, "cmd+z")
MARLOWEN_COMMAND(redoCommand, "redo", "ctrl+y,ctrl+shift+z", &L::cmdRedo, [](EditorState &s) {
  s.undoManager().redo();
  return KeyEventResult::handled;
}, "cmd+shift+z")
MARLOWEN_COMMAND(selectAllCommand, "select all the selectable content", "ctrl+a", &L::cmdSelectAll, selectAll, "cmd+a")
MARLOWEN_COMMAND(exitEditingCommand, "exit the editing mode", "escape", &L::cmdExitEditing, [](EditorState &s) {
  // Leaving the editor means dropping the selection; the handlers that require one then return
  // ignored.
  s.setSelection(std::nullopt);
  return KeyEventResult::handled;
})
MARLOWEN_COMMAND(openInlineLinkCommand, "open inline link", "alt+enter", &L::cmdOpenLink, openInlineLink)
MARLOWEN_COMMAND(openLinksCommand, "open links", "alt+shift+enter", &L::cmdOpenLinks, openLinks)
MARLOWEN_COMMAND(showLinkMenuCommand, "link menu", "ctrl+k", &L::cmdConvertToLink, showLinkMenuForSelection, "cmd+k")
