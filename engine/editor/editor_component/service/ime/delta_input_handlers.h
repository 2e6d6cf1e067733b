#pragma once
// What a change of the platform's text becomes in the document: a text edit of the block at the
// caret, a character shortcut, or a block command. Each completes when its transaction has been
// applied.
#include <qcoro/qcorotask.h>

#include "engine/editor/editor_component/service/ime/text_editing_delta.h"
#include "engine/editor/editor_component/service/shortcuts/character_shortcut_event.h"
#include "engine/infra/json.h"

class EditorState;

QCoro::Task<> onInsert(TextEditingDeltaInsertion insertion, EditorState &editorState,
                       CharacterShortcutEvents characterShortcutEvents);
QCoro::Task<> onDelete(TextEditingDeltaDeletion deletion, EditorState &editorState);
QCoro::Task<> onReplace(TextEditingDeltaReplacement replacement, EditorState &editorState,
                        CharacterShortcutEvents characterShortcutEvents);
QCoro::Task<> onNonTextUpdate(TextEditingDeltaNonTextUpdate nonTextUpdate, EditorState &editorState);
QCoro::Task<> onPerformAction(TextInputAction action);
QCoro::Task<> onFloatingCursorUpdate(RawFloatingCursorPoint point, EditorState &editorState);

class Delta;
// Whether every text insert of the delta has attributes that pass the test (true without inserts).
bool everyAttributes(const Delta &delta, const std::function<bool(const Json &attributes)> &test);
