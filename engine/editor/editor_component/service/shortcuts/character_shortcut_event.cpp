/*
 * Builds, compares, hashes and prints typed-character events. The handler sits behind a shared
 * pointer, whose address stands for it in all of these.
 */
#include "engine/editor/editor_component/service/shortcuts/character_shortcut_event.h"

#include <QHashFunctions>

// Copies of an event share this one handler object and stay equal; two events built separately
// differ even with the same key, character and lambda.
CharacterShortcutEvent::CharacterShortcutEvent(QString key, QString character, Handler handler)
    : _key(std::move(key)),
      _character(std::move(character)),
      _handler(std::make_shared<const Handler>(std::move(handler))) {}

QString CharacterShortcutEvent::toString() const {
  const QString handlerText = u"0x" % QString::number(reinterpret_cast<quintptr>(_handler.get()), 16);
  // No event carries a pattern; the field stays in the text so log lines keep their shape.
  return u"CharacterShortcutEvent{key: " % _key % u", character: " % _character % u", regExp: null, handler: " %
         handlerText % u"}";
}

// `std::function` has no equality between two functions, so the handler pointers are compared.
bool operator==(const CharacterShortcutEvent &a, const CharacterShortcutEvent &b) {
  return a._key == b._key && a._character == b._character && a._handler == b._handler;
}

// Must use the same fields as `operator==`, or equal events could land in different hash buckets.
size_t CharacterShortcutEvent::hash(size_t seed) const {
  return qHashMulti(seed, _key, _character, _handler.get());
}

CharacterShortcutEventPtr makeCharacterEvent(const char *key, const QString &character,
                                             std::function<bool(EditorState &)> handler) {
  return std::make_shared<CharacterShortcutEvent>(
      QString::fromUtf8(key), character,
      [handler = std::move(handler)](EditorState &editorState) -> QCoro::Task<bool> {
        // The handler lives in the lambda, not in the coroutine frame; without a `co_await` before
        // it, it runs while the lambda is still there.
        co_return handler(editorState);
      });
}
