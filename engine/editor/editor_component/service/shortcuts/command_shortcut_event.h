#pragma once
// A keyboard command of the editor: an identifier, its key bindings, a localised description and a
// handler that runs it against the editor state.
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "engine/editor/editor_component/service/shortcuts/keybinding.h"

class EditorState;

// The answer of a command handler.
enum class KeyEventResult {
  handled,                // the key was used; dispatch stops
  ignored,                // not used; the next matching command is tried
  skipRemainingHandlers,  // not used, and no later command may have it
};

// Whether this build follows the Apple key conventions: there a command's macOS bindings replace
// its other bindings.
#ifdef Q_OS_MACOS
inline constexpr bool kAppleKeyConventions = true;
#else
inline constexpr bool kAppleKeyConventions = false;
#endif

// The binding text in force for a command and its macOS form, or none when neither applies and
// the bindings stay as they are.
std::optional<QString> chooseCommand(const QString &command, const QString &macOSCommand, bool appleKeyConventions);

class CommandShortcutEvent {
 public:
  using Handler = std::function<KeyEventResult(EditorState &)>;
  using DescriptionFunction = std::function<QString()>;

  CommandShortcutEvent(QString key, const QString &command, DescriptionFunction getDescription, Handler handler,
                       const QString &macOSCommand = {});

  const QString &key() const { return _key; }
  const QString &command() const { return _command; }
  const QList<Keybinding> &keybindings() const { return _keybindings; }
  const Handler &handler() const { return *_handler; }

  // Replaces the bindings when the command (or, on Apple, the macOS command) is not empty.
  void updateCommand(const QString &command, const QString &macOSCommand = {});

  // The localised description; throws std::logic_error for an event built without one.
  QString description() const;

  // Runs the handler; an event built without a handler ignores every key.
  KeyEventResult execute(EditorState &editorState) const;

  QString toString() const;

  // Equal when key, command and handler are: copies of an event are equal, an event rebuilt around
  // a new handler is not.
  friend bool operator==(const CommandShortcutEvent &a, const CommandShortcutEvent &b);
  friend size_t qHash(const CommandShortcutEvent &event, size_t seed = 0) { return event.hash(seed); }

 private:
  size_t hash(size_t seed) const;

  QString _key;
  QString _command;
  DescriptionFunction _getDescription;
  std::shared_ptr<const Handler> _handler;
  QList<Keybinding> _keybindings;
};

// Events are built once and the same object sits in every list that holds it.
using CommandShortcutEventPtr = std::shared_ptr<CommandShortcutEvent>;
using CommandShortcutEvents = QList<CommandShortcutEventPtr>;
