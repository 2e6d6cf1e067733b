#pragma once
// Offering keys and typed characters to ordered lists of shortcut events: the first event that
// takes the key or character wins, so the order of a list matters.
#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

#include "engine/editor/editor_component/service/shortcuts/character_shortcut_event.h"
#include "engine/editor/editor_component/service/shortcuts/command_shortcut_event.h"
#include "engine/editor/editor_component/service/shortcuts/key_event.h"

class EditorState;

// Offers a key-down or key-repeat event to the commands in list order. Each command whose bindings
// contain the key runs: handled ends the dispatch with handled, skip remaining handlers ends it
// with that answer, ignored goes on. Answers ignored when no command takes the key. Key-up events,
// composition and disabled shortcuts are the keyboard service's business, not this function's.
KeyEventResult dispatchCommandShortcutEvents(CommandShortcutEvents events, const KeyEvent &keyEvent,
                                             EditorState &editorState);

// The same walk with the running of a matching command left to the caller.
using CommandRunner = std::function<KeyEventResult(const CommandShortcutEvent &)>;
KeyEventResult dispatchCommandShortcutEvents(CommandShortcutEvents events, const KeyEvent &keyEvent,
                                             const CommandRunner &run);

// Offers a typed text to the character events in list order, awaiting each handler whose character
// equals the text before trying the next; answers true as soon as one answers true (the caller
// then does not insert the text). " \n" counts as "\n"; any other text that is not exactly one
// character is offered to nobody.
QCoro::Task<bool> executeCharacterShortcutEvent(EditorState &editorState, QString text,
                                                CharacterShortcutEvents events);

// The same walk with the running of a matching event left to the caller.
using CharacterRunner = std::function<QCoro::Task<bool>(const CharacterShortcutEvent &)>;
QCoro::Task<bool> executeCharacterShortcutEvent(QString text, CharacterShortcutEvents events, CharacterRunner run);
