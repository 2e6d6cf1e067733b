#include "engine/editor/editor_component/service/shortcuts/shortcut_dispatch.h"

#include "engine/infra/log.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

namespace {
QCoro::Task<bool> declined() { co_return false; }
}  // namespace

KeyEventResult dispatchCommandShortcutEvents(CommandShortcutEvents events, const KeyEvent &keyEvent,
                                             EditorState &editorState) {
  return dispatchCommandShortcutEvents(std::move(events), keyEvent, [&editorState](const CommandShortcutEvent &event) {
    return event.execute(editorState);
  });
}

KeyEventResult dispatchCommandShortcutEvents(CommandShortcutEvents events, const KeyEvent &keyEvent,
                                             const CommandRunner &run) {
  // `events` is our own copy: a handler may change the caller's list while we walk it.
  for (const CommandShortcutEventPtr &event : std::as_const(events)) {
    if (!event || !containsKeyEvent(event->keybindings(), keyEvent)) continue;
    switch (run(*event)) {
      case KeyEventResult::handled:
        qCDebug(lcKeyboard).noquote() << "keyboard service - handled by command shortcut event: " + event->toString();
        return KeyEventResult::handled;
      case KeyEventResult::skipRemainingHandlers:
        qCDebug(lcKeyboard).noquote() << "keyboard service - skip by command shortcut event: " + event->toString();
        return KeyEventResult::skipRemainingHandlers;
      case KeyEventResult::ignored:
        break;
    }
  }
  return KeyEventResult::ignored;
}

QCoro::Task<bool> executeCharacterShortcutEvent(EditorState &editorState, QString text,
                                                CharacterShortcutEvents events) {
  return executeCharacterShortcutEvent(std::move(text), std::move(events),
                                       [&editorState](const CharacterShortcutEvent &event) -> QCoro::Task<bool> {
                                         if (!event.handler()) return declined();
                                         return event.handler()(editorState);
                                       });
}

QCoro::Task<bool> executeCharacterShortcutEvent(QString text, CharacterShortcutEvents events, CharacterRunner run) {
  if (text == u" \n") text = QStringLiteral("\n");
  if (text.size() != 1) co_return false;
  // The list copy in this frame keeps every event, and so its handler, alive across the awaits.
  for (const CharacterShortcutEventPtr &event : std::as_const(events)) {
    if (!event || event->character() != text) continue;
    if (co_await run(*event)) {
      qCDebug(lcInput).noquote() << "keyboard service - handled by character shortcut event: " + event->toString();
      co_return true;
    }
  }
  co_return false;
}
