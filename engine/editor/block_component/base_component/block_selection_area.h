#pragma once
// What a block draws of the selections, decided the same way for every block:
// - in block selection (whole blocks selected) a block is highlighted when it lies inside the
//   selection at the depth of the selection's start; a child of a selected block is covered by its
//   parent's highlight and never highlighted by itself;
// - a caret blinks unless its block says it stays solid or the caret itself is being dragged (the
//   selection's extra information holds "selection_drag_mode" with the cursor drag);
// - other users' selections are drawn where they reach the block: their highlight behind the
//   content, their caret (which does not blink) in front of it.
#include <QColor>
#include <QList>

#include "engine/core/document/path.h"
#include "engine/core/location/selection.h"
#include "engine/editor_state/remote_selection.h"
#include "engine/infra/json.h"

class EditorState;
class QPainter;
class QRectF;
class SelectableMixin;

namespace BlockSelectionArea {

// Whether the path lies inside the selection (from its start path to its end path, inclusive).
bool contains(const Selection &selection, const Path &path);
// Whether a whole-block highlight covers the block at `path`: inside and at the start's depth.
bool coversWholeBlock(const Selection &selection, const Path &path);
// Whether the editor's current selection highlights the block at `path` as a whole block.
bool showsBlockHighlight(const EditorState &editorState, const Path &path);
// Whether a block that is only ever selected as a whole (an image, a divider) is selected: in block
// selection at the start's depth, otherwise whenever the selection reaches it.
bool selectsAtomicBlock(const EditorState &editorState, const Path &path);
// Whether a caret in the block blinks.
bool caretBlinks(const SelectableMixin *selectable, const Attributes &selectionExtraInfo);
// The other users' selections that reach the block at `path`.
QList<RemoteSelection> remoteSelectionsAt(const EditorState &editorState, const Path &path);
// Paints, behind a block that is selected as a whole, the highlight of every other user's
// selection that reaches it, over `blockRect` (the block's coordinates).
void paintRemoteBlockHighlights(QPainter &painter, const EditorState &editorState, const Path &path,
                                const QRectF &blockRect);

}  // namespace BlockSelectionArea
