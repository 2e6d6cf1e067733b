#pragma once
// The mark highlighter: the user's MarkStyle put on the selected text as one toggle, every marked
// run flagged "marl_mark", and all flagged runs of a document rewritten when the style changes.
#include <QStringList>
#include <functional>
#include <utility>

#include "engine/editor/editor_component/service/shortcuts/command_shortcut_event.h"

#include "engine/infra/json.h"

class EditorState;
class Selection;
struct MarkStyle;

// "bold", "italic", "underline", "font_color", "bg_color", "font_size", "font_family".
const QStringList &markStyleKeys();

// Toggles the mark on the selection (or sets it on when `toggle` is false); nothing for an
// absent or collapsed selection or an empty style. One transaction.
void applyMarkStyle(EditorState &editorState, const MarkStyle &style, bool toggle = true);
// Whether every selected run carries the style's attributes; false for a collapsed selection or
// one that touches a block without text.
bool isMarkActive(const EditorState &editorState, const MarkStyle &style);
// Rewrites every run flagged "marl_mark" in the new style; one transaction, only when a run changed.
void restyleAllMarks(EditorState &editorState, const MarkStyle &style);
// The delta list with its flagged runs in the new style, and whether anything changed.
std::pair<Json, bool> restyleMarkOps(const Json &ops, const MarkStyle &style);

// "apply the configured mark style to the selection": Ctrl+M (Cmd+M on macOS) toggles the
// current style on the selection.
CommandShortcutEventPtr markStyleCommand(std::function<MarkStyle()> currentStyle);
