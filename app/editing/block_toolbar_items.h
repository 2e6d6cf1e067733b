#pragma once
// The application's floating-toolbar entries (alignment, superscript and subscript, heading 4,
// the format popup, the mark-style settings), the two block operations the
// toolbars share (alignment of the selected blocks, converting them to another type in one step)
// and the editor's right-click menu with the unified paste.
#include <functional>

#include "engine/core/document/node.h"
#include "engine/editor/context_menu/context_menu_item.h"
#include "engine/editor/toolbar/toolbar_item.h"

class EditorState;

// "align" on every selected block; all of them on the value already: back to "left".
void setBlockAlign(EditorState &state, const QString &value);
// Replaces every selected block (descendants included) by one of another type, children kept.
void convertSelectedBlocks(EditorState &state, const std::function<Attributes(const Node &)> &attributes,
                           const std::function<QString(const Node &)> &type);

const ToolbarItems &alignmentToolbarItems();
const ToolbarItems &verticalScriptToolbarItems();
const ToolbarItemPtr &headingFourToolbarItem();
const ToolbarItemPtr &formatToolbarItem();
const ToolbarItemPtr &markSettingsToolbarItem();

// The right-click menu: cut, copy and the unified paste.
ContextMenuGroups editorContextMenuItems();
