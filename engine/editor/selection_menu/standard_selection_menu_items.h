#pragma once
// The eleven entries of the slash menu: text, three heading levels, image, bulleted list,
// numbered list, checkbox, quote, divider and table. Other menus pick entries out of this list by
// their keywords, so the keywords are fixed.
#include "engine/editor/selection_menu/selection_menu_item.h"

// Built on first use and shared.
const SelectionMenuItems &standardSelectionMenuItems();
const SelectionMenuItemPtr &dividerMenuItem();
const SelectionMenuItemPtr &tableMenuItem();

// What the divider entry does: a divider and an empty paragraph after the caret's block (in its
// place when that block's text is empty), with the caret in the paragraph.
void insertDividerAfterSelection(EditorState &editorState);
