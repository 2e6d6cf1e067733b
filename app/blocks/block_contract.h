#pragma once
// What the application's blocks share: writing a block's data back, placing a new block at the
// selection, and the selection answers of a block without text (one unit, offsets 0 and 1).
#include <QList>
#include <QRectF>
#include <optional>

#include "engine/core/document/node.h"
#include "engine/core/document/path.h"
#include "engine/editor/block_component/base_component/selectable_mixin.h"

class BlockView;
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

// The selection contract of a block without text: start (path, 0), end (path, 1), every point
// is `end`, a range is the whole block, and every rectangle is the block's framed box.
class TextlessBlockSelectable : public SelectableMixin {
 public:
  Position start() const override;
  Position end() const override;
  Position getPositionInOffset(const QPointF &) const override { return end(); }
  Selection getSelectionInRange(const QPointF &, const QPointF &) const override;
  std::optional<QRectF> getCursorRectInPosition(const Position &position, bool shiftWithBaseOffset = false) const override;
  QList<QRectF> getRectsInSelection(const Selection &selection, bool shiftWithBaseOffset = false) const override;
  QPointF localToGlobal(const QPointF &offset, bool shiftWithBaseOffset = false) const override;
  QRectF getBlockRect(bool shiftWithBaseOffset = false) const override;
  CursorStyle cursorStyle() const override { return CursorStyle::cover; }

 protected:
  virtual const BlockView &selectableView() const = 0;
  // The framed box ("container key") inside the view; none before layout.
  virtual std::optional<QRectF> containerBox() const = 0;
};

// Whether the editor's selection touches the node (for the whole-block highlight).
bool selectionCoversNode(const EditorState &editorState, const Node &node);
