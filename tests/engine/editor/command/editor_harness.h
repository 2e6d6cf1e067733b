#pragma once
// Drives an editor state the way the keyboard and text input do: keys go through a command list,
// typed characters through a character list and are inserted when no event takes them.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/document/document.h"
#include "engine/editor/editor_component/service/shortcuts/character_shortcut_event.h"
#include "engine/editor/editor_component/service/shortcuts/command_shortcut_event.h"
#include "engine/editor_state/editor_state.h"
#include "tests/support/fake_clock.h"

// The engine's command and character events in the order of the editor's standard lists (the
// table and slash events belong to other parts and are left out).
CommandShortcutEvents standardCommands();
CharacterShortcutEvents standardCharacters();

// {"document": {"type": "page", "children": blocks}}.
Json pageJson(const Json &blocks);
// A paragraph (or another text block type) holding plain text.
Json block(const char *type, const char *text, Json extra = Json::object(), Json children = Json::array());
inline Json p(const char *text, Json children = Json::array()) {
  return block("paragraph", text, Json::object(), std::move(children));
}

struct EditorHarness {
  explicit EditorHarness(const Json &blocks);

  FakeClock clock;
  std::unique_ptr<EditorState> state;

  // "ctrl+b", "shift+arrow left": the Linux bindings.
  KeyEventResult press(const std::string &binding);
  // Each character is offered to the character events and inserted when none takes it.
  void type(const QString &text);
  // "key:<binding>" or "type:<text>".
  void run(const std::vector<std::string> &steps);

  Json blocks() const;
  std::string text() const { return state->document().toJsonText(); }
};

Selection sel(const Path &startPath, int startOffset, const Path &endPath, int endOffset);
inline Selection caret(const Path &path, int offset) { return Selection::collapsed(Position(path, offset)); }
