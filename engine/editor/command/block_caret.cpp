/*
 * Answers caret questions from the document tree and block text, without needing a layout.
 * Positions combine a node's path with an offset into its text, and word lookups pass that text to
 * wordBoundaryAt. Only canHoldCaret consults an attached view, and lastCaretBlock relies on it for
 * each candidate.
 */
#include "engine/editor/command/block_caret.h"

#include <QTextBoundaryFinder>

#include "engine/editor/block_component/standard_block_keys.h"
#include "engine/editor_state/editor_state.h"
#include "engine/editor_state/editor_view_bridge.h"

std::pair<int, int> wordBoundaryAt(const QString &text, int offset) {
  const int length = int(text.size());
  if (length == 0) return {0, 0};
  // An offset at or past the end is moved onto the last character: in "hello world", offset 11
  // becomes 10 and gives (6, 11), while offset 5 gives the blank, (5, 6).
  const int probe = std::clamp(offset, 0, length - 1);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
  finder.setPosition(probe);
  int from = finder.isAtBoundary() ? probe : int(finder.toPreviousBoundary());
  if (from < 0) from = 0;
  finder.setPosition(probe);
  int to = int(finder.toNextBoundary());
  if (to < 0 || to <= probe) to = length;
  return {from, to};
}

namespace BlockCaret {

bool canHoldCaret(const EditorState &editorState, const Node &node) {
  // An attached view decides alone; the type list below is not consulted then.
  if (const EditorViewBridge *view = editorState.service().view)
    return view->blockComponentSelectable(node.type()) != nullptr;
  const QString &type = node.type();
  return node.parent() != nullptr && type != QLatin1String(PageBlockKeys::type) &&
         type != QLatin1String(TableBlockKeys::type) && type != QLatin1String(TableCellBlockKeys::type);
}

NodePtr lastCaretBlock(const Node &node, const EditorState &editorState) {
  const QList<NodePtr> children = node.children();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    // Descendants follow their parent in document order, so they are tried before the child
    // itself. The starting node is never returned.
    if (NodePtr found = lastCaretBlock(**it, editorState)) return found;
    if (canHoldCaret(editorState, **it)) return *it;
  }
  return nullptr;
}

Position start(const Node &node) { return Position(node.path(), 0); }

Position end(const Node &node) {
  const std::optional<Delta> delta = node.delta();
  return Position(node.path(), delta ? int(delta->length()) : 0);
}

std::optional<Selection> wordBoundaryInPosition(const Node &node, const Position &position) {
  const std::optional<Delta> delta = node.delta();
  if (!delta) return std::nullopt;
  const auto [from, to] = wordBoundaryAt(delta->toPlainText(), position.offset());
  // An empty text gives a collapsed selection at offset 0, not none.
  return Selection(Position(position.path(), from), Position(position.path(), to));
}

bool isRightToLeft(const Node &node) {
  const auto it = node.attributes().find(BlockComponentKeys::textDirection);
  // The type is checked before the value is read, so a number or null counts as not right to left,
  // as does "RTL".
  return it != node.attributes().end() && it->is_string() && it->get<std::string>() == "rtl";
}

}  // namespace BlockCaret
