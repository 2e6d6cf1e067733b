#pragma once
// A typed-character trigger (Markdown-style shortcuts, the slash menu): the text input offers each
// typed character to a list of these before inserting it.
#include <QList>
#include <QString>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class EditorState;

class CharacterShortcutEvent {
 public:
  // Answers true when it used the character, which is then not inserted; false leaves everything
  // as it was.
  using Handler = std::function<QCoro::Task<bool>(EditorState &)>;

  CharacterShortcutEvent(QString key, QString character, Handler handler);

  const QString &key() const { return _key; }
  const QString &character() const { return _character; }
  const Handler &handler() const { return *_handler; }

  QString toString() const;

  // Equal when key, character and handler are; the application finds an engine event in a list
  // this way to put its own in its place.
  friend bool operator==(const CharacterShortcutEvent &a, const CharacterShortcutEvent &b);
  friend size_t qHash(const CharacterShortcutEvent &event, size_t seed = 0) { return event.hash(seed); }

 private:
  size_t hash(size_t seed) const;

  QString _key;
  QString _character;
  std::shared_ptr<const Handler> _handler;
};

using CharacterShortcutEventPtr = std::shared_ptr<CharacterShortcutEvent>;
using CharacterShortcutEvents = QList<CharacterShortcutEventPtr>;

// An event whose handler answers at once, for the many shortcuts that never wait.
CharacterShortcutEventPtr makeCharacterEvent(const char *key, const QString &character,
                                             std::function<bool(EditorState &)> handler);
