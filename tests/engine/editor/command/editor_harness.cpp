/*
 * Builds small documents as JSON and drives an editor state on them with simulated keys and typed
 * text. A key press is parsed from its written form and matched against the command list, while a
 * typed character goes to the character list first and is inserted by a transaction when no event
 * takes it. Both paths act on the same state, so a step starts from the text and selection that
 * the step before it left. A test therefore sets the selection before it presses or types.
 */
#include "tests/engine/editor/command/editor_harness.h"

#include <qcoro/qcorotask.h>

#include "engine/core/transform/transaction.h"
#include "engine/editor/command/selection_transform.h"
#include "engine/editor/editor_component/service/shortcuts/character/block_markdown_shortcuts.h"
#include "engine/editor/editor_component/service/shortcuts/character/markdown_syntax_shortcuts.h"
#include "engine/editor/editor_component/service/shortcuts/command/clipboard_commands.h"
#include "engine/editor/editor_component/service/shortcuts/command/cursor_movement_commands.h"
#include "engine/editor/editor_component/service/shortcuts/command/deletion_commands.h"
#include "engine/editor/editor_component/service/shortcuts/command/editing_commands.h"
#include "engine/editor/editor_component/service/shortcuts/command/format_commands.h"
#include "engine/editor/editor_component/service/shortcuts/key_event.h"
#include "engine/editor/editor_component/service/shortcuts/keybinding.h"
#include "engine/editor/editor_component/service/shortcuts/shortcut_dispatch.h"

CommandShortcutEvents standardCommands() {
  CommandShortcutEvents list{undoCommand(), redoCommand(), convertToParagraphCommand(), backspaceCommand(),
                             deleteLeftWordCommand(), deleteLeftSentenceCommand(), deleteCommand(),
                             deleteRightWordCommand()};
  list += arrowLeftKeys();
  list += arrowRightKeys();
  list += {moveCursorTopSelectCommand(), moveCursorTopCommand(), moveCursorBottomSelectCommand(),
           moveCursorBottomCommand(), toggleTodoListCommand()};
  list += toggleMarkdownCommands();
  list += toggleHeadingCommands();
  list += {toggleHighlightCommand(), openInlineLinkCommand(), openLinksCommand(), indentCommand(), outdentCommand(),
           exitEditingCommand(), selectAllCommand(), copyCommand()};
  list += pasteCommands();
  list += cutCommand();
  return list;
}

CharacterShortcutEvents standardCharacters() {
  CharacterShortcutEvents list{insertNewLineAfterBulletedList(), insertNewLineAfterTodoList(),
                               insertNewLineAfterNumberedList(), insertNewLineAfterHeading(), insertNewLine(),
                               formatAsteriskToBulletedList(), formatMinusToBulletedList(),
                               formatNumberToNumberedList(), formatDoubleQuoteToQuote(), formatSignToHeading(),
                               formatEmptyBracketsToUncheckedBox(), formatHyphenEmptyBracketsToUncheckedBox(),
                               formatFilledBracketsToCheckedBox(), formatHyphenFilledBracketsToCheckedBox(),
                               convertMinusesToDivider(), convertStarsToDivider(), convertUnderscoreToDivider()};
  list += markdownSyntaxShortcutEvents();
  list += formatGreaterEqual();
  return list;
}

Json pageJson(const Json &blocks) {
  Json page = Json::object();
  page["type"] = "page";
  // An empty list leaves the key out instead of writing an empty array; blocks() turns the missing
  // key back into an empty array.
  if (!blocks.empty()) page["children"] = blocks;
  return Json{{"document", page}};
}

Json block(const char *type, const char *text, Json extra, Json children) {
  Json data = Json::object();
  Json delta = Json::array();
  // Empty text gives an empty delta, not an insert of "", so p("") is a paragraph whose delta is
  // [].
  if (*text) delta.push_back(Json{{"insert", text}});
  data["delta"] = delta;
  // Copied after the delta, so a "delta" key in extra would replace the one made from the text. A
  // heading's {"level", 2} ends up beside the delta in data.
  for (auto it = extra.begin(); it != extra.end(); ++it) data[it.key()] = it.value();
  Json node = Json::object();
  node["type"] = type;
  if (!children.empty()) node["children"] = children;
  node["data"] = data;
  return node;
}

// The state receives the address of the clock member. This works because clock is declared before
// state, so it is built first and destroyed last; the harness must also stay at the same address
// while the state lives.
EditorHarness::EditorHarness(const Json &blocks)
    : state(std::make_unique<EditorState>(Document::fromJson(pageJson(blocks)), &clock)) {}

KeyEventResult EditorHarness::press(const std::string &binding) {
  const Keybinding parsed = Keybinding::parse(QString::fromStdString(binding));
  KeyEvent event;
  // A binding without a key code gives key 0 with just its modifiers set.
  event.logicalKey = parsed.keyCode().value_or(0);
  if (parsed.isShiftPressed()) event.modifiers |= Qt::ShiftModifier;
  if (parsed.isControlPressed()) event.modifiers |= Qt::ControlModifier;
  if (parsed.isAltPressed()) event.modifiers |= Qt::AltModifier;
  if (parsed.isMetaPressed()) event.modifiers |= Qt::MetaModifier;
  return dispatchCommandShortcutEvents(standardCommands(), event, *state);
}

void EditorHarness::type(const QString &text) {
  for (const QChar ch : text) {
    const QString character(ch);
    // Waits until the event's task has finished, so the next character does not start while a
    // shortcut is still changing the state. True means that an event took the character and
    // nothing more is inserted.
    if (QCoro::waitFor(executeCharacterShortcutEvent(*state, character, standardCharacters()))) continue;
    const std::optional<Selection> selection = state->selection();
    // Without a selection there is no place to insert, so the character is dropped.
    if (!selection) continue;
    if (!selection->isCollapsed()) SelectionTransform::deleteSelection(*state, *selection);
    // Read again from the state, because deleting a range moves the selection and the copy taken
    // above still describes the removed text.
    const Position at = state->selection()->start();
    Transaction transaction = state->transaction();
    transaction.insertText(state->getNodeAtPath(at.path()), at.offset(), character, nullptr,
                           state->sliceUpcomingAttributes(), state->toggledStyle());
    state->apply(std::move(transaction));
  }
}

void EditorHarness::run(const std::vector<std::string> &steps) {
  for (const std::string &step : steps) {
    // Searching backwards from position 0 tests the prefix alone. The offsets 4 and 5 are the
    // lengths of "key:" and "type:", so "key:ctrl+b" presses "ctrl+b"; a step with neither prefix
    // does nothing.
    if (step.rfind("key:", 0) == 0) press(step.substr(4));
    else if (step.rfind("type:", 0) == 0) type(QString::fromStdString(step.substr(5)));
  }
}

Json EditorHarness::blocks() const {
  const Json json = state->document().toJson();
  const auto &page = json.at("document");
  return page.contains("children") ? page.at("children") : Json::array();
}

Selection sel(const Path &startPath, int startOffset, const Path &endPath, int endOffset) {
  return Selection(Position(startPath, startOffset), Position(endPath, endOffset));
}
