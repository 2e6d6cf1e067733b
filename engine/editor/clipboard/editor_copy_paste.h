#pragma once
// Turning pasted plain text into document changes, and the copy and cut of the selection's text.
#include <QList>
#include <QString>
#include <optional>

#include "engine/core/document/delta.h"
#include "engine/core/document/node.h"
#include "engine/core/location/selection.h"

class EditorState;

namespace EditorCopyPaste {

// Deletes a range selection first; the caret (or none without a selection) that follows.
std::optional<Selection> deleteSelectionIfNeeded(EditorState &editorState);
// Pastes one block: replaces an empty paragraph, otherwise splices its text in at the caret.
void pasteSingleLineNode(EditorState &editorState, const NodePtr &node);
// Pastes several blocks, splitting the caret's block around them; the caret ends after the
// pasted text, before the rest of the block.
void pasteMultiLineNodes(EditorState &editorState, QList<NodePtr> nodes);

}  // namespace EditorCopyPaste

// One paragraph per line (carriage returns and trailing blanks dropped); the first web address or
// a phone number of each line becomes a link. Over a range inside one block, a pasted link links
// the selected text instead.
void pastePlainText(EditorState &editorState, const QString &text);
// The text of one pasted line: the link (or phone number) carries "href", the rest carries
// `attributes` when the line has no link, nothing otherwise.
Delta pastedLineDelta(const QString &line, const Attributes &attributes);

// The selection's text (the caret's whole block for a caret) onto the clipboard.
void handleCopy(EditorState &editorState);
// Deletes the selection, or the caret's whole block outside tables.
void deleteSelectedContent(EditorState &editorState);
void handleCut(EditorState &editorState);
