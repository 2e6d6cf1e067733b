#pragma once
// Check lists: unchecking every to-do of a note, removing the checked ones, a copy with only the
// checked to-dos under their headings, and sinking a just-checked to-do below the open ones after
// it. The content functions are pure: they give new content and never change their input. Blocks
// nested deeper than `checkedItemsMaxDepth` are carried over as they are, so pasted or imported
// content of any depth never exhausts the stack.
#include <utility>

#include "engine/core/document/node.h"
#include "engine/infra/json.h"

class EditorState;

inline constexpr int checkedItemsMaxDepth = 200;

std::pair<Json, int> withoutCheckmarks(const Json &content);
std::pair<Json, int> withoutCheckedTodos(const Json &content);
// Rich content directly; Markdown content through its document and back.
Json checkedOnlyContent(const Json &content);
Json checkedOnlyUnderHeadings(const Json &content);
// Moves the to-do below the run of to-dos right after it, in one transaction.
void sinkCheckedTodo(EditorState &state, const NodePtr &block);
