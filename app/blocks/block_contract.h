#pragma once
// What the application's blocks share: writing a block's data back, placing a new block at the
// selection, and the selection answers of a block without text (one unit, offsets 0 and 1).
#include <QList>

#include "engine/core/document/node.h"
#include "engine/core/document/path.h"
#include "engine/editor/block_component/base_component/whole_block_selectable.h"

class EditorState;

// One transaction with one update of the node: `changes` laid over a copy of its data, a null
// value removing the key. The engine skips an update that changes nothing.
void updateBlockData(EditorState &editorState, const NodePtr &node, const Attributes &changes);

// A paragraph without children whose text is absent or has no operation.
bool isEmptyParagraph(const Node &node);

// Where the caret goes after an insert: the `nodeIndex`-th inserted node, then `childPath`
// inside it, offset 0.
struct InsertCaret {
  int nodeIndex = 0;
  Path childPath;
};
// Inserts the nodes after the block at the selection's start, or in place of it when
// `replaceEmptyParagraph` and that block is an empty paragraph. Nothing without a selection or a
// block there; false then.
bool placeBlocksAtSelection(EditorState &editorState, const QList<NodePtr> &nodes, bool replaceEmptyParagraph,
                            const InsertCaret &caret);
// The same after (or in place of) `block`; nothing when the block has left the document.
bool placeBlocksAt(EditorState &editorState, const NodePtr &block, const QList<NodePtr> &nodes,
                   bool replaceEmptyParagraph, const InsertCaret &caret);

// The selection contract of a block without text: selected as one unit, with the covering caret.
class TextlessBlockSelectable : public WholeBlockSelectable {
 public:
  CursorStyle cursorStyle() const override { return CursorStyle::cover; }
};

// Whether the editor's selection touches the node (for the whole-block highlight).
bool selectionCoversNode(const EditorState &editorState, const Node &node);
