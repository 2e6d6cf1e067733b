/*
 * Decides which blocks folding hides, and finds headings and their sections. Fold state is the
 * block's own `collapsed` attribute, written by `toggleFold` through a transaction. A folded list
 * block hides its children, while a folded heading hides the siblings after it up to the next
 * heading of its level or a smaller number. `isBlockShown` works this out afresh for one block,
 * walking its earlier siblings; `FoldVisibility` gives the same answers from a store per parent,
 * filled on demand by `extend` and cut back by `forget` after a change. The two must follow the
 * same rules.
 */
#include "app/page/block_folding.h"

#include <QSet>
#include <limits>

#include "engine/core/document/attributes.h"
#include "engine/core/transform/operation.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/json_number.h"

namespace detail_block_folding {

// A paragraph with no delta, or with nothing but white space, counts as empty.
bool isEmptyLine(const Node &node) {
  if (node.type() != QLatin1String("paragraph")) return false;
  const std::optional<Delta> delta = node.delta();
  return !delta || delta->toPlainText().trimmed().isEmpty();
}

}  // namespace detail_block_folding

// A missing or non-boolean attribute reads as open. The block's type is not checked, so callers
// that need a list or heading test that themselves.
bool isCollapsedBlock(const Node &node) {
  const auto it = node.attributes().find("collapsed");
  return it != node.attributes().end() && it->is_boolean() && it->get<bool>();
}

bool isListBlock(const Node &node) {
  const QString &type = node.type();
  return type == QLatin1String("todo_list") || type == QLatin1String("bulleted_list") ||
         type == QLatin1String("numbered_list");
}

bool isHeadingBlock(const Node &node) { return node.type() == QLatin1String("heading"); }

// Falls back to 1 when the attribute is missing or yields no whole number for the bounds 1 and 6.
// A smaller number is a higher heading.
int headingLevel(const Node &node) {
  const auto it = node.attributes().find("level");
  if (it == node.attributes().end()) return 1;
  return int(jsonWholeNumber(*it, 1, 6).value_or(1));
}

// Starts at the parent, so a cell is not its own enclosing cell; with nested tables the innermost
// one is returned.
Node *enclosingCell(const Node &node) {
  for (Node *p = node.parent(); p; p = p->parent())
    if (p->type() == QLatin1String("table/cell") || p->type() == QLatin1String("marl_table_cell")) return p;
  return nullptr;
}

bool isDraggableBlock(const Node &node) {
  return node.type() != QLatin1String("page") && node.type() != QLatin1String("table/cell");
}

// A level 2 heading followed by a level 3 one has a section; followed by level 2 or 1, or by
// nothing, it has none.
bool headingHasSection(const Node &node) {
  const NodePtr next = node.nextSibling();
  if (!next) return false;
  return !(isHeadingBlock(*next) && headingLevel(*next) <= headingLevel(node));
}

bool canFold(const Node &node) {
  if (isListBlock(node)) return node.hasChildren();
  return isHeadingBlock(node) && headingHasSection(node);
}

// Looks at the direct parent only. A block deeper inside a folded list is hidden because its
// ancestor is, which is not answered here.
bool hiddenByCollapsedParent(const Node &node) {
  const Node *parent = node.parent();
  return parent && isListBlock(*parent) && isCollapsedBlock(*parent);
}

// Such a line stays visible even in a folded section. Of two blank lines at the end only the last
// counts, since the first is followed by neither a heading nor the end.
bool isTrailingEmptyLine(const Node &node, const QList<NodePtr> &siblings, int index) {
  if (!detail_block_folding::isEmptyLine(node)) return false;
  // Every sibling up to the next heading must be a blank paragraph; that holds trivially for the
  // last block and for the one right before a heading, and those are the only ones that count.
  if (index + 1 >= siblings.size()) return true;
  return isHeadingBlock(*siblings.at(index + 1));
}

bool isHiddenByCollapsedHeading(const Node &node) {
  const Node *parent = node.parent();
  if (!parent) return false;
  const QList<NodePtr> siblings = parent->children();
  const int index = node.indexInParent();
  if (index <= 0) return false;
  // The level of the folded heading whose section is running, 0 for none.
  int open = 0;
  for (int i = 0; i < index; ++i) {
    const Node &sibling = *siblings.at(i);
    if (!isHeadingBlock(sibling)) continue;
    const int level = headingLevel(sibling);
    // The order matters: a heading may end the running section and, being folded itself, start the
    // next. Folded headings inside a running section are passed over, as the outer one already
    // hides them. After a folded level 2, a level 3 heading leaves `open` at 2 and the next level
    // 2 resets it.
    if (open && open >= level) open = 0;
    if (!open && isCollapsedBlock(sibling)) open = level;
  }
  // The block itself may be the heading that ends the section, and then it is shown.
  if (isHeadingBlock(node) && open && open >= headingLevel(node)) open = 0;
  return open && !isTrailingEmptyLine(node, siblings, index);
}

bool isBlockShown(const Node &node) { return !hiddenByCollapsedParent(node) && !isHiddenByCollapsedHeading(node); }

// Lists what must be unfolded to bring the block into view: folded list ancestors from the
// outermost in, then folded headings before it, outer before inner.
QList<NodePtr> collapsedBlocksHiding(const Node &node) {
  QList<NodePtr> lists;
  for (Node *p = node.parent(); p; p = p->parent())
    if (isListBlock(*p) && isCollapsedBlock(*p)) lists.prepend(p->shared_from_this());
  // Unlike the single level in `isHiddenByCollapsedHeading`, this keeps nested folded headings
  // too: below a folded level 1 and a folded level 2 both are returned, since opening one alone
  // would not show the block.
  QList<QPair<int, NodePtr>> stack;
  const Node *parent = node.parent();
  const int index = node.indexInParent();
  if (parent && index > 0) {
    const QList<NodePtr> siblings = parent->children();
    for (int i = 0; i < index; ++i) {
      const NodePtr &sibling = siblings.at(i);
      if (!isHeadingBlock(*sibling)) continue;
      const int level = headingLevel(*sibling);
      while (!stack.isEmpty() && stack.last().first >= level) stack.removeLast();
      if (isCollapsedBlock(*sibling)) stack.append({level, sibling});
    }
  }
  if (isHeadingBlock(node)) {
    while (!stack.isEmpty() && stack.last().first >= headingLevel(node)) stack.removeLast();
  }
  for (const auto &entry : stack) lists.append(entry.second);
  return lists;
}

namespace detail_block_folding {
struct TopLevelTouch {
  // The first block of the page the transaction touches (itself or anything inside it).
  qsizetype first = std::numeric_limits<qsizetype>::max();
  // Blocks added to the page less those removed.
  qsizetype added = 0;
};

// An update at [2, 0] and an insert of two blocks at [4] give `first` 2 and `added` 2. Without
// operations `first` keeps its maximum, which makes `keepBefore` keep all answers.
TopLevelTouch topLevelTouch(const Transaction &transaction) {
  // Each operation's path is read in the document as the operations before it left it; none
  // changes the blocks before the index its path starts with, so neither do they all together.
  TopLevelTouch touch;
  for (const Operation &operation : transaction.operations()) {
    const Path &path = operation.path();
    touch.first = std::min<qsizetype>(touch.first, path.isEmpty() ? 0 : std::max(0, path.first()));
    // A longer path changes the inside of a top-level block, not the number of them.
    if (path.size() != 1) continue;
    if (operation.isInsert()) touch.added += operation.nodes().size();
    if (operation.isDelete()) touch.added -= operation.nodes().size();
  }
  return touch;
}

// Adds a heading before those inside it, which gives document order. The starting node is not
// added.
void collectHeadings(const Node &node, QList<NodePtr> &out) {
  for (const NodePtr &child : node.children()) {
    if (isHeadingBlock(*child)) out.append(child);
    collectHeadings(*child, out);
  }
}
}  // namespace detail_block_folding

QList<NodePtr> documentHeadings(const Node &root) {
  QList<NodePtr> out;
  detail_block_folding::collectHeadings(root, out);
  return out;
}

// The heading comes first, then its following siblings, whose children come along inside them. For
// a level 2 heading followed by a paragraph, a level 3 and another level 2, the result is the
// first three. A heading without a parent stands alone.
QList<NodePtr> sectionNodes(const NodePtr &heading) {
  QList<NodePtr> nodes{heading};
  if (!heading->parent()) return nodes;
  const int level = headingLevel(*heading);
  for (NodePtr next = heading->nextSibling(); next; next = next->nextSibling()) {
    if (isHeadingBlock(*next) && headingLevel(*next) <= level) break;
    nodes.append(next);
  }
  return nodes;
}

void toggleFold(EditorState &state, const NodePtr &node) {
  Transaction transaction = state.transaction();
  transaction.updateNode(node, Json{{"collapsed", !isCollapsedBlock(*node)}});
  state.apply(std::move(transaction));
}

// True for a transaction without operations. An update that carries another attribute next to
// `delta` does not count, as it could change a level or a fold.
bool onlyTextEdits(const Transaction &transaction) {
  for (const Operation &operation : transaction.operations()) {
    if (!operation.isUpdate()) return false;
    const Attributes &attributes = operation.attributes();
    if (!attributes.is_object() || attributes.size() != 1 || !attributes.contains("delta")) return false;
  }
  return true;
}

// Continues from the last answered child up to `index`, carrying `entry.open` along, so a pass
// down the page visits each child once instead of walking back for each block.
void FoldVisibility::extend(Entry &entry, int index) {
  const Node &parent = *entry.parent;
  const QList<NodePtr> children = parent.children();
  const int end = std::min(index + 1, int(children.size()));
  const bool parentFolded = isListBlock(parent) && isCollapsedBlock(parent);
  for (int i = int(entry.shown.size()); i < end; ++i) {
    const Node &node = *children.at(i);
    // Records the state before this child, so that `keepBefore` can later resume from here.
    entry.openBefore.push_back(entry.open);
    bool hidden = parentFolded;
    if (isHeadingBlock(node)) {
      const int level = headingLevel(node);
      if (entry.open && entry.open >= level) entry.open = 0;
      hidden = hidden || entry.open;
      if (isCollapsedBlock(node)) entry.foldedHeading = true;
      if (!entry.open && isCollapsedBlock(node)) {
        // Opens after this heading: the heading itself stays as it was decided above.
        entry.shown.push_back(hidden ? 0 : 1);
        entry.open = level;
        continue;
      }
    } else {
      // This answer depends on the following sibling too, which is why `forget` drops one block
      // more than was touched.
      hidden = hidden || (entry.open && !isTrailingEmptyLine(node, children, i));
    }
    entry.shown.push_back(hidden ? 0 : 1);
  }
}

// A block without a parent, or not found in it, counts as shown.
bool FoldVisibility::shown(const Node &node) {
  const Node *parent = node.parent();
  if (!parent) return true;
  const int index = node.indexInParent();
  if (index < 0) return true;
  auto it = _byParent.find(parent);
  if (it == _byParent.end())
    it = _byParent.emplace(parent, Entry{const_cast<Node *>(parent)->shared_from_this()}).first;
  Entry &entry = it->second;
  // A different child count means the stored answers no longer line up with the children, so they
  // start over.
  if (entry.children != parent->childCount()) entry = Entry{std::move(entry.parent), parent->childCount()};
  if (std::size_t(index) >= entry.shown.size()) extend(entry, index);
  return entry.shown[std::size_t(index)];
}

// Keeps the answers before `index` and drops the rest. With ten answered and `index` 5, children 0
// to 4 stay and `extend` resumes at 5.
void FoldVisibility::keepBefore(Entry &entry, qsizetype index, qsizetype added) {
  // Blocks joined or let go outside any transaction (a long note's rest) leave nothing to keep.
  if (entry.children + added != entry.parent->childCount()) {
    entry = Entry{std::move(entry.parent)};
    return;
  }
  entry.children = entry.parent->childCount();
  if (index >= qsizetype(entry.shown.size())) return;
  index = std::max<qsizetype>(index, 0);
  // Must be read before `openBefore` is cut, as the cut removes this very element.
  entry.open = entry.openBefore[std::size_t(index)];
  entry.shown.resize(std::size_t(index));
  entry.openBefore.resize(std::size_t(index));
}

// Has to run after the transaction was applied, since it compares with the child counts as they
// are now. Without a transaction nothing is known about the change, so the remaining parents start
// over.
void FoldVisibility::forget(const Transaction *transaction) {
  const bool textOnly = transaction && onlyTextEdits(*transaction);
  for (auto it = _byParent.begin(); it != _byParent.end();) {
    Entry &entry = it->second;
    // A parent that left the document is forgotten whole (the root has no parent and stays).
    const bool root = !entry.parent->parent();
    if (root && entry.parent->type() != QLatin1String("page")) {
      it = _byParent.erase(it);
      continue;
    }
    // Text can change only whether a line is blank, and that matters only under a folded heading.
    if (textOnly && !entry.foldedHeading) {
      ++it;
      continue;
    }
    if (root && transaction) {
      const detail_block_folding::TopLevelTouch touch = detail_block_folding::topLevelTouch(*transaction);
      // The block before the first one touched is answered by whether the next is a heading.
      keepBefore(entry, touch.first - 1, touch.added);
    } else {
      // `topLevelTouch` tells only about children of the page, so nested parents are worked out
      // again in full.
      entry = Entry{std::move(entry.parent)};
    }
    ++it;
  }
}
