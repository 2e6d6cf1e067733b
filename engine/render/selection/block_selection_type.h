#pragma once
// What a block's selection container draws: the caret, the highlight of selected text, or the
// highlight of the whole block.
#include <QString>

enum class BlockSelectionType { cursor, selection, block };

// "BlockSelectionType." followed by the value's name.
QString toString(BlockSelectionType type);
