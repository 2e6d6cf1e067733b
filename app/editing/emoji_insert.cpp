/*
 * Waits for the picker dialog, then inserts the chosen emoji only if the editor state and the view
 * still exist and the selection could be put back; cancelling inserts nothing.
 */
#include "app/editing/emoji_insert.h"

#include <QPointer>
#include <optional>

#include "app/editing/slash_menu_items.h"
#include "app/widgets/editor_dialog_scope.h"
#include "app/widgets/emoji_picker.h"
#include "engine/editor_state/editor_state.h"

QCoro::Task<> pickAndInsertEmoji(EditorState &state, QWidget *context) {
  QPointer<EditorState> guard(&state);
  QPointer<QWidget> view(context);
  EditorDialogScope scope(state, context);
  const std::optional<QString> emoji = co_await showEmojiPickerDialog(context);
  if (!emoji || !guard || !view || !scope.restoreSelection()) co_return;
  insertEmojiAtCursor(state, *emoji);
}
