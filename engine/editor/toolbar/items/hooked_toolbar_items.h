#pragma once
// Toolbar buttons whose popup lives elsewhere: the link button opens the link menu and the
// highlight button the colour picker through replaceable hooks, set by whoever owns those views.
// An item is offered only while its hook is set.
#include <QString>
#include <functional>
#include <optional>

#include "engine/editor/toolbar/toolbar_item.h"

class Selection;

// (the pressed button, editor state, the selection at the press, whether it already is a link).
using ToolbarLinkMenuHook =
    std::function<void(QWidget *anchor, EditorState &editorState, const Selection &selection, bool isLink)>;
// (the pressed button, editor state, the highlight colour text of the selection or none, an action
// that applies a chosen colour text to the selection of the press).
using ToolbarColorPickerHook =
    std::function<void(QWidget *anchor, EditorState &editorState, const std::optional<QString> &currentColor,
                       std::function<void(const QString &colorHex)> applyColor)>;

ToolbarLinkMenuHook &toolbarLinkMenuHook();
ToolbarColorPickerHook &toolbarColorPickerHook();

// "editor.link", group 4: a selection inside one text block; highlighted when it carries a link.
const ToolbarItemPtr &linkItem();
// "editor.highlight_color", group 4: a text selection; highlighted when all of it has a
// background colour ("bg_color").
const ToolbarItemPtr &highlightColorItem();
