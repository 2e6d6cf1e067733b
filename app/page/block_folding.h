#pragma once
// Folding of a note's blocks: which blocks can fold, which are hidden by a folded list item or a
// folded heading, which folded blocks hide a given block, a document's headings and a heading's
// section. The fold flag is the block attribute "collapsed", stored like any other attribute.
#include <QList>
#include <QString>
#include <unordered_map>
#include <vector>

#include "engine/core/document/node.h"

class EditorState;
class Transaction;

bool isCollapsedBlock(const Node &node);
bool isListBlock(const Node &node);
bool isHeadingBlock(const Node &node);
// "level", 1 when absent.
int headingLevel(const Node &node);
// The nearest ancestor (the block itself excluded) that is a cell of either table, or null.
Node *enclosingCell(const Node &node);
inline bool insideTableCell(const Node &node) { return enclosingCell(node) != nullptr; }
// Neither the page nor a cell of the engine's table.
bool isDraggableBlock(const Node &node);
// The heading has a next sibling that is not a heading of its own or a lower level number.
bool headingHasSection(const Node &node);
bool canFold(const Node &node);
bool hiddenByCollapsedParent(const Node &node);
bool isHiddenByCollapsedHeading(const Node &node);
// The empty paragraph that stays visible under a folded heading: the last of its siblings or the
// one right before the next heading.
bool isTrailingEmptyLine(const Node &node, const QList<NodePtr> &siblings, int index);
// Neither hidden by a folded parent nor by a folded heading.
bool isBlockShown(const Node &node);

// The folded blocks that hide `node`, outermost first: folded list ancestors, then the folded
// headings above it among its siblings.
QList<NodePtr> collapsedBlocksHiding(const Node &node);
// Every heading of the tree below `root`, each block before its children, in document order.
QList<NodePtr> documentHeadings(const Node &root);
// The heading and its next siblings up to the first heading of the same or a lower level number.
QList<NodePtr> sectionNodes(const NodePtr &heading);

// The transaction only changes the text of blocks (no block added, removed, moved or restyled).
bool onlyTextEdits(const Transaction &transaction);

// One transaction that flips "collapsed" of `node`.
void toggleFold(EditorState &state, const NodePtr &node);

// Whether each block is shown, computed per parent from its first child up to the block asked
// about, and kept until the document changes: a long note costs what has been asked (the blocks
// laid out), not all its blocks.
class FoldVisibility {
 public:
  bool shown(const Node &node);
  // Forgets the answers the transaction, applied, may have altered (all of them without one); they
  // are computed again when asked. The page's own answers before the first block it touched are
  // kept, so a key in the middle of a long note is answered from there on, not from its start.
  // After a change of text only parents with a folded heading forget (an empty line may have
  // appeared).
  void forget(const Transaction *transaction = nullptr);

 private:
  struct Entry {
    NodePtr parent;
    // The parent's children when the answers were last kept: a change not yet forgotten that adds
    // or removes one starts the answers again.
    qsizetype children = 0;
    // The answers of the first children, in order.
    std::vector<char> shown{};
    // For each answered child, the level of the folded heading whose section it was in before its
    // own heading (if it is one) was taken into account; 0 when none.
    std::vector<int> openBefore{};
    // The level of the folded heading whose section the next child is in; 0 when none.
    int open = 0;
    bool foldedHeading = false;
  };
  static void extend(Entry &entry, int index);
  // Keeps the answers of the children before `index`, when the children now there are those the
  // answers were given for, `added` more (or fewer) than then.
  static void keepBefore(Entry &entry, qsizetype index, qsizetype added);
  std::unordered_map<const Node *, Entry> _byParent;
};
