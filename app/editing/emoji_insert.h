#pragma once
// The emoji picker opened from the editor: the chosen emoji goes in at the caret.
#include <QWidget>
#include <qcoro/qcorotask.h>

class EditorState;

// The picker over `context`; the chosen emoji goes in where the caret was when it opened.
QCoro::Task<> pickAndInsertEmoji(EditorState &state, QWidget *context);
