#pragma once
// Typing "/" in a text block opens the slash menu: the slash is typed into the block and the
// standard entries pop up at the caret.
#include "engine/core/document/node.h"
#include "engine/editor/editor_component/service/shortcuts/character_shortcut_event.h"
#include "engine/editor/selection_menu/selection_menu_item.h"

const CharacterShortcutEventPtr &slashCommand();

// The handler of `slashCommand` with any entries: answers whether the slash was used.
QCoro::Task<bool> showSlashMenu(EditorState &editorState, SelectionMenuItems items);

// Whether the menu opens in `node`: it and every block around it up to the top level are text
// blocks of the menu's kinds.
bool isSupportSlashMenuNode(const Node &node);
