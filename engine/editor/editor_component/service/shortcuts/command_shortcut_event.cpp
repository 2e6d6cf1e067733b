/*
 * Keeps a command's text and its parsed key bindings in step, and runs its handler on request. The
 * constructor and later rebinding both go through updateCommand, which asks chooseCommand for the
 * text in force and reparses the bindings from it. Copies share one handler object, whose address
 * also serves as its identity in comparison, hashing and printed text.
 */
#include "engine/editor/editor_component/service/shortcuts/command_shortcut_event.h"

#include <QHashFunctions>

#include <stdexcept>

std::optional<QString> chooseCommand(const QString &command, const QString &macOSCommand, bool appleKeyConventions) {
  if (appleKeyConventions && !macOSCommand.isEmpty()) return macOSCommand;
  if (!command.isEmpty()) return command;
  return std::nullopt;
}

CommandShortcutEvent::CommandShortcutEvent(QString key, const QString &command, DescriptionFunction getDescription,
                                           Handler handler, const QString &macOSCommand)
    : _key(std::move(key)),
      _getDescription(std::move(getDescription)),
      _handler(std::make_shared<const Handler>(std::move(handler))) {
  updateCommand(command, macOSCommand);
}

void CommandShortcutEvent::updateCommand(const QString &command, const QString &macOSCommand) {
  const auto chosen = chooseCommand(command, macOSCommand, kAppleKeyConventions);
  // With no text chosen, command and bindings both stay; in the constructor that leaves them
  // empty, so the event matches no key.
  if (!chosen) return;
  _command = *chosen;
  _keybindings = parseKeybindings(_command);
}

QString CommandShortcutEvent::description() const {
  if (!_getDescription) throw std::logic_error("command shortcut event '" + _key.toStdString() + "' has no description");
  return _getDescription();
}

KeyEventResult CommandShortcutEvent::execute(EditorState &editorState) const {
  if (!*_handler) return KeyEventResult::ignored;
  return (*_handler)(editorState);
}

QString CommandShortcutEvent::toString() const {
  const QString handlerText = u"0x" % QString::number(reinterpret_cast<quintptr>(_handler.get()), 16);
  return u"CommandShortcutEvent(key: " % _key % u", command: " % _command % u", handler: " % handlerText % u")";
}

bool operator==(const CommandShortcutEvent &a, const CommandShortcutEvent &b) {
  return a._key == b._key && a._command == b._command && a._handler == b._handler;
}

size_t CommandShortcutEvent::hash(size_t seed) const {
  // Covers the same three fields as operator==, so equal events hash alike.
  return qHashMulti(seed, _key, _command, _handler.get());
}
