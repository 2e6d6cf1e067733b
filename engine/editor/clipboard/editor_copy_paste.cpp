/*
 * Moves text between the clipboard and the document, with each document change expressed as a
 * transaction on the editor state. There are two paste routes. pastePlainText builds a paragraph
 * per line and merges them with the caret's block, through the single-block or the multi-block
 * function. handlePaste reads the clipboard and goes through handlePastePlainText, which inserts
 * one line as text or adds whole blocks without splitting the caret's block. Both routes use the
 * same link and phone patterns, and both remove a selected range before they insert.
 */
#include "engine/editor/clipboard/editor_copy_paste.h"

#include <QRegularExpression>

#include "engine/core/transform/transaction.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/clipboard/tessel_clipboard.h"
#include "engine/editor/command/selection_transform.h"
#include "engine/editor/command/text_transforms.h"
#include "engine/editor_state/editor_state.h"

namespace {

// The pattern has no anchors, so it finds an address anywhere in a line. The optional path runs up
// to the next blank.
const QRegularExpression &linkPattern() {
  static const QRegularExpression pattern(
      QStringLiteral("https?://(?:www\\.)?[a-zA-Z0-9\\-\\.]+\\.[a-zA-Z]{2,}(?:/[^\\s]*)?"));
  return pattern;
}

const QRegularExpression &phonePattern() {
  // Anchored at both ends, so the whole text must be the number: an optional plus, then at least
  // two digits with at most one blank, dash or dot between neighbours. "12" and "555-01 23" match,
  // "1" and "5--5" do not.
  static const QRegularExpression pattern(QStringLiteral("^\\+?(?:[0-9][\\s\\-.]?)+[0-9]\\z"));
  return pattern;
}

bool isPhoneNumber(const QString &text) { return phonePattern().match(text).hasMatch(); }

bool isListType(const Node &node) {
  return node.type() == QLatin1String("bulleted_list") || node.type() == QLatin1String("todo_list") ||
         node.type() == QLatin1String("numbered_list");
}

// Gives the path that the deepest last descendant will have once `nodes` stand at `path`. For path
// {2} and three nodes, the last with two children, it is {4} followed by {1}, so {4, 1}. Neither
// the path nor the list may be empty.
Path calculatePath(Path path, const QList<NodePtr> &nodes) {
  path.last() += int(nodes.size()) - 1;
  const QList<NodePtr> children = nodes.last()->children();
  if (!children.isEmpty()) path.append(calculatePath(Path{0}, children));
  return path;
}

// Follows the same chain of last children as calculatePath, so the length belongs to the node at
// that path. A node without text gives 0.
int calculateLength(const QList<NodePtr> &nodes) {
  const QList<NodePtr> children = nodes.last()->children();
  if (!children.isEmpty()) return calculateLength(children);
  const std::optional<Delta> delta = nodes.last()->delta();
  return delta ? int(delta->length()) : 0;
}

void setDelta(const NodePtr &node, const Delta &delta) { node->updateAttributes(Json{{"delta", delta.toJson()}}); }

QString trimTrailing(QString line) {
  line.remove(QLatin1Char('\r'));
  qsizetype end = line.size();
  while (end > 0 && line.at(end - 1).isSpace()) --end;
  line.truncate(end);
  return line;
}

}  // namespace

Delta pastedLineDelta(const QString &line, const Attributes &attributes) {
  Delta delta;
  const QRegularExpressionMatch link = linkPattern().match(line);
  const bool phone = !link.hasMatch() && isPhoneNumber(line);
  if (!link.hasMatch() && !phone) {
    delta.insert(line, attributesEmpty(attributes) ? Attributes() : attributes);
    return delta;
  }
  // A phone number spans the whole line, so it starts at 0 and leaves no rest. A link may sit in
  // the middle: 20 characters found at 4 leave the first 4 before it and everything from 24 on
  // after it.
  const qsizetype start = phone ? 0 : link.capturedStart();
  const QString matched = phone ? line : link.captured();
  const QString target = phone ? QStringLiteral("tel:") + matched : matched;
  if (start > 0) delta.insert(line.left(start));
  delta.insert(matched, Json{{"href", toStd(target)}});
  const QString after = line.mid(start + matched.size());
  if (!after.isEmpty()) delta.insert(after);
  return delta;
}

namespace EditorCopyPaste {

std::optional<Selection> deleteSelectionIfNeeded(EditorState &editorState) {
  const std::optional<Selection> selection = editorState.selection();
  if (!selection) return std::nullopt;
  if (!selection->isCollapsed()) SelectionTransform::deleteSelection(editorState, *selection);
  // Read again, because the deletion has moved the selection; the copy taken above still describes
  // the removed range.
  return editorState.selection();
}

void pasteSingleLineNode(EditorState &editorState, const NodePtr &node) {
  const std::optional<Selection> selection = deleteSelectionIfNeeded(editorState);
  if (!selection) return;
  NodePtr target = editorState.getNodeAtPath(selection->start().path());
  if (!target) return;
  const std::optional<Delta> targetDelta = target->delta();
  if (!targetDelta) return;
  const std::optional<Delta> pasted = node->delta();
  Transaction transaction = editorState.transaction();
  transaction.selectionAfter.reset();
  if (target->type() == QLatin1String("paragraph") && targetDelta->isEmpty()) {
    QList<NodePtr> children;
    // Pasted children come first, then those of the empty paragraph, which would otherwise vanish
    // with it. Copies are used because the originals still belong to their own parents.
    for (const NodePtr &child : node->children()) children.append(child->copyWith());
    for (const NodePtr &child : target->children()) children.append(child->copyWith());
    // The new block takes over the target's path, so the caret can use the same path once the
    // target is deleted.
    const Path at = selection->end().path();
    transaction.insertNode(at, node->copyWith(std::nullopt, children), false);
    transaction.deleteNode(target);
    transaction.selectionAfter = Selection::collapsed(Position(at, pasted ? int(pasted->length()) : 0));
  } else if (pasted) {
    transaction.insertTextDelta(target, selection->normalized().end().offset(), *pasted);
    // Children of the pasted block come along only into a list item, where they become its first
    // children. In other targets only the text is spliced in.
    if (isListType(*target) && node->hasChildren()) {
      QList<NodePtr> children;
      for (const NodePtr &child : node->children()) children.append(child->copyWith());
      transaction.insertNodes(target->path().child(0), children, false);
    }
  }
  editorState.apply(std::move(transaction));
}

void pasteMultiLineNodes(EditorState &editorState, QList<NodePtr> nodes) {
  const std::optional<Selection> selection = deleteSelectionIfNeeded(editorState);
  if (!selection || nodes.isEmpty()) return;
  NodePtr target = editorState.getNodeAtPath(selection->start().path());
  if (!target) return;
  const std::optional<Delta> targetDelta = target->delta();
  if (!targetDelta) return;

  Transaction transaction = editorState.transaction();
  // A first block without text cannot be joined to the text before the caret, so the target stays
  // whole and the blocks are inserted after it unchanged.
  if (!nodes.first()->delta()) {
    transaction.insertNodes(target->path().next(), nodes);
    transaction.selectionAfter.reset();
    editorState.apply(std::move(transaction));
    return;
  }
  // Both caret values must be taken before the nodes are altered below. Later the last node also
  // holds the rest of the target's text and its children, and the caret would land behind that
  // text or inside those children.
  const int caretOffset = calculateLength(nodes);
  const Path caretPath = calculatePath(selection->start().path(), nodes);

  if (targetDelta->length() > 0) {
    if (const std::optional<Delta> first = nodes.first()->delta()) {
      // The text before the caret goes in front of the first block and the text after it behind
      // the last. Pasting "a" and "b" into "Hello" at offset 2 gives "Hea" and "bllo", with the
      // caret at offset 1 of the second. The nodes are shared with the caller and are changed in
      // place.
      Delta joined = targetDelta->slice(0, selection->start().offset());
      joined.addAll(*first);
      setDelta(nodes.first(), joined);
    }
    if (const std::optional<Delta> last = nodes.last()->delta()) {
      Delta joined = *last;
      joined.addAll(targetDelta->slice(selection->end().offset()));
      setDelta(nodes.last(), joined);
    }
  } else if (target->type() != QLatin1String("paragraph")) {
    // An empty block of another type, such as a to-do, keeps its type and attributes: the first
    // pasted block adopts them, and its own attributes, the text among them, win where both have a
    // key.
    const NodePtr &first = nodes.first();
    Attributes attributes = target->attributes();
    for (auto it = first->attributes().begin(); it != first->attributes().end(); ++it)
      attributes[it.key()] = it.value();
    nodes.first() = first->copyWith(target->type(), std::nullopt, attributes);
  }
  // The target is deleted below together with its children, so copies of them are handed to the
  // last pasted block.
  for (const NodePtr &child : target->children()) nodes.last()->insert(child->copyWith());

  transaction.insertNodes(selection->end().path(), nodes, false);
  transaction.deleteNode(target);
  transaction.selectionAfter = Selection::collapsed(Position(caretPath, caretOffset));
  editorState.apply(std::move(transaction));
}

}  // namespace EditorCopyPaste

void pastePlainText(EditorState &editorState, const QString &text) {
  const std::optional<Selection> current = editorState.selection();
  if (!current) return;
  // Read before the selection is deleted, since the deletion may remove the very text that carries
  // these attributes.
  const Attributes attributes = TextTransforms::getDeltaAttributesInSelectionStart(editorState).value_or(Attributes());

  const bool phone = isPhoneNumber(text);
  if (!current->isCollapsed() && current->start().path() == current->end().path() &&
      (phone || linkPattern().match(text).hasMatch())) {
    NodePtr node = editorState.getNodeAtPath(current->start().path());
    if (node && node->delta()) {
      // Formatting needs a start and a positive length, while a selection may have been dragged
      // backwards: offsets 8 to 3 become start 3, length 5.
      const Selection normalized = current->normalized();
      const QString target = phone ? QStringLiteral("tel:") + text : text;
      Transaction transaction = editorState.transaction();
      transaction.formatText(node, normalized.start().offset(),
                             normalized.end().offset() - normalized.start().offset(), Json{{"href", toStd(target)}});
      // Keeps the same range selected after it has become a link.
      transaction.selectionAfter = transaction.selectionBefore;
      editorState.apply(std::move(transaction));
      return;
    }
  }

  // The paste functions make this call again, but by then only a caret is left and nothing more is
  // deleted.
  if (!EditorCopyPaste::deleteSelectionIfNeeded(editorState)) return;
  // A final line break counts: "a" followed by one gives two paragraphs, the second empty, so the
  // multi-block route is taken. Empty text still gives one empty line.
  const QStringList lines = text.split(QLatin1Char('\n'));
  QList<NodePtr> nodes;
  nodes.reserve(lines.size());
  for (const QString &line : lines) {
    ParagraphNodeArgs args;
    args.delta = pastedLineDelta(trimTrailing(line), attributes);
    nodes.append(paragraphNode(args));
  }
  if (nodes.isEmpty()) return;
  if (nodes.size() == 1) EditorCopyPaste::pasteSingleLineNode(editorState, nodes.first());
  else EditorCopyPaste::pasteMultiLineNodes(editorState, nodes);
}

void handleCopy(EditorState &editorState) {
  const std::optional<Selection> selection = editorState.selection();
  if (!selection) return;
  std::optional<QString> text;
  if (selection->isCollapsed()) {
    NodePtr node = editorState.getNodeAtPath(selection->end().path());
    if (!node) return;
    const std::optional<Delta> delta = node->delta();
    // A block without text yields an empty string rather than none, and setData writes that to the
    // clipboard.
    text = delta ? delta->toPlainText() : QString();
  } else {
    if (editorState.getSelectedNodes(selection).isEmpty()) return;
    text = TextTransforms::getTextInSelection(editorState, selection->normalized()).join(QLatin1Char('\n'));
  }
  TesselClipboard::setData(text);
}

void deleteSelectedContent(EditorState &editorState) {
  const std::optional<Selection> selection = editorState.selection();
  if (!selection) return;
  if (!selection->isCollapsed()) {
    SelectionTransform::deleteSelection(editorState, *selection);
    Transaction transaction = editorState.transaction();
    // A transaction that carries only a selection. It puts the caret where the range began in
    // document order, whichever way it was dragged.
    transaction.selectionAfter = Selection::collapsed(selection->normalized().start());
    editorState.apply(std::move(transaction));
    return;
  }
  NodePtr node = editorState.getNodeAtPath(selection->end().path());
  if (!node) return;
  // The walk starts at the node itself, so neither a table nor a block at any depth inside one is
  // removed by a caret deletion.
  for (const Node *n = node.get(); n; n = n->parent())
    if (n->type() == QLatin1String("table")) return;
  Transaction transaction = editorState.transaction();
  const Path path = node->path();
  transaction.deleteNode(node);
  transaction.selectionAfter.reset();
  // The next sibling is looked up while the node is still in the tree. After the deletion it moves
  // up into the removed node's path, so the caret goes there, at the end of its text. Without such
  // a sibling the transaction names no caret.
  if (NodePtr next = node->nextSibling(); next && next->delta())
    transaction.selectionAfter = Selection::collapsed(Position(path, int(next->delta()->length())));
  editorState.apply(std::move(transaction));
}

void handleCut(EditorState &editorState) {
  // Copying has to come first, because the deletion removes the text it reads. With a caret inside
  // a table the text is copied and the block stays.
  handleCopy(editorState);
  deleteSelectedContent(editorState);
}

PasteMarkdownParser &pasteMarkdownParser() {
  static PasteMarkdownParser parser;
  return parser;
}

void handlePaste(EditorState &editorState) {
  const std::optional<QString> text = TesselClipboard::getData().text;
  const std::optional<Selection> selection = editorState.selection();
  // The engine applies transactions at once: the deletion is in place when the paste reads it.
  if (!selection || !selection->isCollapsed()) deleteSelectedContent(editorState);
  handlePastePlainText(editorState, text);
}

void handlePastePlainText(EditorState &editorState, const std::optional<QString> &text) {
  if (!text) return;
  const std::optional<Selection> selection = editorState.selection();
  if (!selection) return;
  QStringList lines = text->split(QLatin1Char('\n'));
  for (QString &line : lines) line.remove(QLatin1Char('\r'));
  const Selection normalized = selection->normalized();
  NodePtr node = editorState.getNodeAtPath(selection->end().path());
  if (!node) return;

  if (lines.size() == 1) {
    if (!node->delta()) return;
    const QString &line = lines.first();
    const bool isLink = linkPattern().match(line).hasMatch() || isPhoneNumber(line);
    const int offset = int(normalized.start().offset());
    Transaction transaction = editorState.transaction();
    transaction.insertText(node, offset, line, isLink ? Json{{"href", toStd(line)}} : Json::object());
    transaction.selectionAfter = Selection::collapsed(Position(node->path(), offset + int(line.size())));
    editorState.apply(std::move(transaction));
    return;
  }

  QList<NodePtr> nodes;
  if (const PasteMarkdownParser &parser = pasteMarkdownParser()) {
    // The parser receives the text as it came, carriage returns included; only the paragraph
    // fallback uses the cleaned lines.
    nodes = parser(*text);
  } else {
    for (const QString &line : std::as_const(lines)) nodes.append(paragraphNode(line));
  }
  if (nodes.isEmpty()) return;
  const std::optional<Delta> delta = node->delta();
  // With an empty block at the caret, the pasted blocks start at its own path. A block that has
  // text, or that cannot hold any, gets them at the next path.
  const Path path = delta && delta->isEmpty() ? node->path() : node->path().next();
  Transaction transaction = editorState.transaction();
  transaction.insertNodes(path, nodes);
  Path last = path;
  // Four blocks inserted at {3} put the caret in {6}. Unlike calculatePath, this stays on the last
  // inserted block itself and does not descend into its children.
  last.last() += int(nodes.size()) - 1;
  const std::optional<Delta> lastDelta = nodes.last()->delta();
  transaction.selectionAfter = Selection::collapsed(Position(last, lastDelta ? int(lastDelta->length()) : 0));
  editorState.apply(std::move(transaction));
}
