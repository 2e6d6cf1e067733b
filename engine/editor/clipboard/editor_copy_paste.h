#pragma once
// Turning pasted plain text into document changes, and the copy and cut of the selection's text.
#include <QList>
#include <QString>
#include <functional>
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
// The context menu's paste: the clipboard's text at the caret, after deleting a range selection.
void handlePaste(EditorState &editorState);
// One line goes in at the caret (a link or phone number as a link); several lines are read as
// Markdown into blocks after the caret's block (in place of an empty one), the caret at the end of
// the last of them.
void handlePastePlainText(EditorState &editorState, const std::optional<QString> &text);

// Reads pasted Markdown into blocks for the context menu's paste; replaceable by the Markdown
// converter. Until one is set, each line becomes a paragraph.
using PasteMarkdownParser = std::function<QList<NodePtr>(const QString &markdown)>;
PasteMarkdownParser &pasteMarkdownParser();
