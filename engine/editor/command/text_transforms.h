#pragma once
// The ready-made edits of block text and attributes that every command, menu entry and paste rule
// goes through. Each changing operation builds one transaction from the current selection and
// applies it, so one call is one undo step.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "engine/core/document/node.h"
#include "engine/core/location/position.h"
#include "engine/core/location/selection.h"

class EditorState;

// Makes the block that replaces (or follows) a given block.
using NodeBuilder = std::function<NodePtr(const NodePtr &node)>;

namespace TextTransforms {

// Inserts at `index` of the text block at `path`; the text takes the attributes of the text before
// it. Nothing when no block is there.
void insertText(EditorState &editorState, int index, const QString &text, const Path &path);
// At a collapsed caret only.
void insertTextAtCurrentSelection(EditorState &editorState, const QString &text);
// At `position` (default: the caret); only while the selection is a caret.
void insertTextAtPosition(EditorState &editorState, const QString &text,
                          std::optional<Position> position = std::nullopt);

// Splits the block at the caret: the text after it and the block's children move into a new
// paragraph (passed through `builder`) that follows it, with the caret at its start.
void insertNewLine(EditorState &editorState, std::optional<Position> position = std::nullopt,
                   const NodeBuilder &builder = {});

// Merges `attributes` into the selected text of every selected text block (null removes a key).
void formatDelta(EditorState &editorState, std::optional<Selection> selection, const Attributes &attributes,
                 bool withUpdateSelection = true);
// Replaces every selected block by the builder's node for it.
void formatNode(EditorState &editorState, std::optional<Selection> selection, const NodeBuilder &builder,
                const Attributes &selectionExtraInfo = nullptr);
// Gives every selected block the attributes of the builder's node for it.
void updateNode(EditorState &editorState, std::optional<Selection> selection, const NodeBuilder &builder);

// Turns a flag attribute on or off for the selection, or for the next text typed at a caret.
void toggleAttribute(EditorState &editorState, const QString &key);

// The attributes of the run in which the selection's start lies strictly inside, or none.
std::optional<Attributes> getDeltaAttributesInSelectionStart(const EditorState &editorState);
// The text link target ("href") of the first run overlapping a single-block selection, or none.
std::optional<QString> getDeltaAttributeValueInSelection(const EditorState &editorState,
                                                        std::optional<Selection> selection = std::nullopt);
// The selected plain text of each selected text block, in document order.
QStringList getTextInSelection(const EditorState &editorState, const Selection &selection);

}  // namespace TextTransforms

// Puts `node` after the block at a collapsed caret (in its place when that block's text is empty).
bool insertNodeAfterSelection(EditorState &editorState, const NodePtr &node);
void insertHeadingAfterSelection(EditorState &editorState, int level);
void insertCheckboxAfterSelection(EditorState &editorState);
void insertQuoteAfterSelection(EditorState &editorState);
void insertNumberedListAfterSelection(EditorState &editorState);
void insertBulletedListAfterSelection(EditorState &editorState);

// Whether every text run of the selection has the flag `key` set to true.
bool selectionHasFlag(const EditorState &editorState, const Selection &selection, const QString &key);
