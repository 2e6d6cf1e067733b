/*
 * Answers, for one block path at a time, whether the local selection highlights the block, whether
 * its caret blinks, and which remote selections reach it. The path tests build on contains; the
 * whole-block test adds a depth check on top. Everything is read from the EditorState on each call
 * and nothing is cached, so a caller has to ask again after the selection changes.
 */
#include "engine/editor/block_component/base_component/block_selection_area.h"

#include "engine/core/location/selection_type.h"
#include "engine/editor/block_component/base_component/selectable_mixin.h"
#include "engine/editor/editor_component/service/selection/selection_gesture.h"
#include "engine/editor_state/editor_state.h"
#include "engine/render/selection/selection_area_painter.h"

namespace BlockSelectionArea {

// Normalizing first lets a selection dragged backwards give the same answer: from [3] to [1] still
// contains [2].
bool contains(const Selection &selection, const Path &path) {
  const Selection n = selection.normalized();
  return !(path < n.start().path()) && !(path > n.end().path());
}

// With a selection from [1] to [3], the block at [2] has depth 1 like the start and is covered,
// while its child [2, 0] has depth 2 and is not.
bool coversWholeBlock(const Selection &selection, const Path &path) {
  return contains(selection, path) && path.size() == selection.normalized().start().path().size();
}

bool showsBlockHighlight(const EditorState &editorState, const Path &path) {
  const std::optional<Selection> &selection = editorState.selection();
  return selection && editorState.selectionType() == SelectionType::block && coversWholeBlock(*selection, path);
}

bool selectsAtomicBlock(const EditorState &editorState, const Path &path) {
  const std::optional<Selection> &selection = editorState.selection();
  if (!selection) return false;
  if (editorState.selectionType() == SelectionType::block) return coversWholeBlock(*selection, path);
  // Outside block selection the depth check is dropped, so an image nested deeper than the
  // selection's start still counts as selected.
  return contains(*selection, path);
}

bool caretBlinks(const SelectableMixin *selectable, const Attributes &selectionExtraInfo) {
  if (selectable && !selectable->shouldCursorBlink()) return false;
  if (!selectionExtraInfo.is_object()) return true;
  const auto it = selectionExtraInfo.find(EditorState::selectionDragMode);
  // A missing key or a value that is not a string leaves the caret blinking; the type test comes
  // first so that get is reached only for a string.
  return it == selectionExtraInfo.end() || !it->is_string() ||
         fromStd(it->get<std::string>()) != toString(MobileSelectionDragMode::cursor);
}

QList<RemoteSelection> remoteSelectionsAt(const EditorState &editorState, const Path &path) {
  QList<RemoteSelection> result;
  for (const RemoteSelection &remote : editorState.remoteSelections())
    if (contains(remote.selection, path)) result.append(remote);
  return result;
}

void paintRemoteBlockHighlights(QPainter &painter, const EditorState &editorState, const Path &path,
                                const QRectF &blockRect) {
  // Only contains is asked here, not the depth, and overlapping remote selections are painted over
  // one another in list order.
  for (const RemoteSelection &remote : remoteSelectionsAt(editorState, path))
    paintBlockHighlight(painter, blockRect, remote.selectionColor);
}

}  // namespace BlockSelectionArea
