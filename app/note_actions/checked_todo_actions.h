#pragma once
// "Delete checked items" and "Reset checked items" on the open note. Both keep the current text
// as a version before the editor changes anything; deleting can first keep a copy of the note (or
// of its checked items) as a separate note. Nothing is changed when the copy or the version
// cannot be made.
#include <memory>
#include <qcoro/qcorotask.h>

struct NoteActionsEnv;

class CheckedTodoActions {
 public:
  explicit CheckedTodoActions(std::shared_ptr<const NoteActionsEnv> env) : _env(std::move(env)) {}

  QCoro::Task<> clearCheckedTodos();
  QCoro::Task<> resetCheckedTodos();

 private:
  std::shared_ptr<const NoteActionsEnv> _env;
};
