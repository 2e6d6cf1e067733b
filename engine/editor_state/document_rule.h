#pragma once
// A rule the editor state runs for each applied transaction, after the current task.
#include "engine/editor_state/apply_options.h"

class EditorState;

class DocumentRule {
 public:
  virtual ~DocumentRule() = default;
  virtual void execute(EditorState &state, const TransactionEvent &event) = 0;
};
