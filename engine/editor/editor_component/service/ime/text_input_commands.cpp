#include "engine/editor/editor_component/service/ime/text_input_commands.h"

TextInputCommands &textInputCommands() {
  static TextInputCommands commands;
  return commands;
}
