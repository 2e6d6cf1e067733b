#pragma once
// Typing a space after a block marker ("-", "*", "1.", "#", "[]", a double quote) at the start of
// a block changes the block's type; the third character of "---", "***" or "___" in a block that
// holds only the first two turns it into a divider. Enter continues lists, leaves empty items,
// opens a paragraph above a heading, and splits any other block.
#include <functional>

#include "engine/core/document/node.h"
#include "engine/core/location/selection.h"
#include "engine/editor/editor_component/service/shortcuts/character_shortcut_event.h"

// Replaces the caret's block by the builder's nodes when the block is accepted and the text before
// the caret matches the marker; the marker is removed and the caret goes to offset 0.
bool formatMarkdownSymbol(EditorState &editorState, const std::function<bool(const Node &)> &acceptsBlock,
                          const std::function<bool(const Node &, const QString &, const Selection &)> &matchesMarker,
                          const std::function<QList<NodePtr>(const QString &, const NodePtr &, const Delta &)>
                              &buildReplacement);
// Enter inside a block of `type`: a new block of that type, or leaving the list from an empty one.
bool insertNewLineInType(EditorState &editorState, const QString &type, const Attributes &attributes = Json::object());

const CharacterShortcutEventPtr &formatAsteriskToBulletedList();
const CharacterShortcutEventPtr &formatMinusToBulletedList();
const CharacterShortcutEventPtr &formatNumberToNumberedList();
const CharacterShortcutEventPtr &formatDoubleQuoteToQuote();
const CharacterShortcutEventPtr &formatSignToHeading();
const CharacterShortcutEventPtr &formatEmptyBracketsToUncheckedBox();
const CharacterShortcutEventPtr &formatHyphenEmptyBracketsToUncheckedBox();
const CharacterShortcutEventPtr &formatFilledBracketsToCheckedBox();
const CharacterShortcutEventPtr &formatHyphenFilledBracketsToCheckedBox();
const CharacterShortcutEventPtr &convertMinusesToDivider();
const CharacterShortcutEventPtr &convertStarsToDivider();
const CharacterShortcutEventPtr &convertUnderscoreToDivider();

const CharacterShortcutEventPtr &insertNewLineAfterBulletedList();
const CharacterShortcutEventPtr &insertNewLineAfterTodoList();
const CharacterShortcutEventPtr &insertNewLineAfterNumberedList();
const CharacterShortcutEventPtr &insertNewLineAfterHeading();
const CharacterShortcutEventPtr &insertNewLine();
