#pragma once
// Building the engine's standard command events: key, bindings, the message getter of the
// description and the handler. Internal to the command files.
#include "engine/editor/editor_component/service/shortcuts/command_shortcut_event.h"
#include "engine/l10n/tessel_editor_l10n.h"

using DescriptionGetter = QString (TesselEditorLocalizations::*)() const;

inline CommandShortcutEventPtr makeCommand(const char *key, const char *command, DescriptionGetter description,
                                           CommandShortcutEvent::Handler handler, const char *macOSCommand = "") {
  return std::make_shared<CommandShortcutEvent>(
      QString::fromUtf8(key), QString::fromUtf8(command),
      [description] { return (TesselEditorL10n::current().*description)(); }, std::move(handler),
      QString::fromUtf8(macOSCommand));
}

// Defines `name()`, returning the one shared event built from the arguments of makeCommand.
#define MARLOWEN_COMMAND(name, ...)                                         \
  const CommandShortcutEventPtr &name() {                                   \
    static const CommandShortcutEventPtr event = makeCommand(__VA_ARGS__); \
    return event;                                                           \
  }
