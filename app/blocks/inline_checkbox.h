#pragma once
// The inline checkbox: one character of a block's text, "☐" (unchecked) or "☑" (checked),
// carrying the text attribute "inline_checkbox". The span decorator draws it as a box; a click
// swaps the character, keeping the run's other attributes.
#include <QString>

class QWidget;

#include "engine/core/document/node.h"
#include "engine/editor/editor_component/style/text_span.h"

class EditorState;
class TextInsert;

inline constexpr char16_t inlineCheckboxUnchecked = u'\u2610';
inline constexpr char16_t inlineCheckboxChecked = u'\u2611';
inline constexpr const char *inlineCheckboxKey = "inline_checkbox";

// At a collapsed caret in a block with text: "☐" with exactly {"inline_checkbox": caret offset},
// caret after it. Nothing otherwise.
void insertInlineCheckboxAtCursor(EditorState &editorState);
// Swaps the box at `offset` of the node, keeping `attributes`; caret after the box.
void toggleInlineCheckbox(EditorState &editorState, const NodePtr &node, int offset, bool checked,
                          const Attributes &attributes);
bool hasInlineCheckbox(const Attributes &attributes);

// The box's span for a run: `span`'s first character drawn as a box of the span's font size + 2
// (18 without a size), checked when the run begins with "☑"; a tap toggles it through `state`.
// The box takes its colours from the theme of `editor` (the light scheme's without one).
TextSpan inlineCheckboxSpan(EditorState *state, const Node &node, int offset, const TextInsert &run, const TextSpan &span,
                            const QWidget *editor = nullptr);
