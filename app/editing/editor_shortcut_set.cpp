/*
 * Builds the lists of command and character events for a note editor and matches numeric keypad
 * keys to commands. The command list starts from the one passed in and goes through four replacing
 * steps that keep each event's place, after which the line commands are appended. The character
 * list comes from the standard one, with the slash event exchanged and each event wrapped so that
 * it does nothing in a code block. The two typed-character handlers read the text before the caret
 * through caretInText and change the document from there.
 */
#include "app/editing/editor_shortcut_set.h"

#include <QHash>
#include <QRegularExpression>

#include "app/blocks/code_block.h"
#include "app/editing/caret_line_commands.h"
#include "app/editing/rich_clipboard.h"
#include "app/editing/slash_menu_items.h"
#include "engine/core/document/delta.h"
#include "engine/core/location/selection.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor/block_component/standard_block_components.h"
#include "engine/editor/command/text_transforms.h"
#include "engine/editor/editor_component/service/shortcuts/character/slash_command.h"
#include "engine/editor/editor_component/service/shortcuts/command/clipboard_commands.h"
#include "engine/editor_state/editor_state.h"

namespace detail_editor_shortcut_set {

// An event whose key is not in byKey passes through as it is. A key of byKey that matches no event
// adds nothing, so a renamed engine key would leave the engine's own command in the list without
// any error.
CommandShortcutEvents replaceByKey(const CommandShortcutEvents &events,
                                   const QHash<QString, CommandShortcutEventPtr> &byKey) {
  CommandShortcutEvents out;
  out.reserve(events.size());
  for (const CommandShortcutEventPtr &event : events) out << byKey.value(event->key(), event);
  return out;
}

// The collapsed caret's block and offset when the block has text.
struct CaretInText {
  NodePtr node;
  Delta delta;
  int offset = 0;
};
// Gives none for a range, a block without text, or an offset of 0 or beyond the text, so the
// callers have at least one character before the caret to look at.
std::optional<CaretInText> caretInText(const EditorState &state) {
  const std::optional<Selection> &selection = state.selection();
  if (!selection || !selection->isCollapsed()) return std::nullopt;
  NodePtr node = state.getNodeAtPath(selection->end().path());
  std::optional<Delta> delta = node ? node->delta() : std::nullopt;
  if (!delta) return std::nullopt;
  const int offset = selection->end().offset();
  if (offset <= 0 || offset > delta->toPlainText().size()) return std::nullopt;
  return CaretInText{node, *delta, offset};
}

// The attributes of the text insert that holds the character at `offset`.
Json attributesAt(const Delta &delta, int offset) {
  // This is where the current insert starts: with inserts of 2 and 3 characters, offset 3 falls in
  // the second, which covers 2 to 4.
  int position = 0;
  for (const TextOperation &op : delta) {
    const int length = int(op.length());
    if (offset >= position && offset < position + length) return op.attributes();
    position += length;
  }
  return nullptr;
}

// Turns an opening bracket, with an optional blank, x or X behind it, into one box character. The
// closing bracket being typed is not part of the matched text, and a bracket at the very start of
// the block is left alone.
bool handleInlineCheckbox(EditorState &state) {
  const std::optional<CaretInText> caret = caretInText(state);
  if (!caret) return false;
  // "\z": right before the caret ("$" would also match before a line break at the end).
  static const QRegularExpression pattern(QStringLiteral("\\[([ xX])?\\z"));
  const QString before = caret->delta.toPlainText().left(caret->offset);
  const QRegularExpressionMatch match = pattern.match(before);
  if (!match.hasMatch() || match.capturedStart() == 0) return false;
  const int start = int(match.capturedStart());
  const Json attributes = attributesAt(caret->delta, start);
  // The formatting at the opening bracket decides: inside inline code or a link the text stays as
  // typed.
  if (attributes.is_object()) {
    const auto code = attributes.find("code");
    if (code != attributes.end() && code->is_boolean() && code->get<bool>()) return false;
    const auto href = attributes.find("href");
    if (href != attributes.end() && !href->is_null()) return false;
  }
  const QString mark = match.captured(1);
  const bool checked = mark == QLatin1String("x") || mark == QLatin1String("X");
  Transaction transaction = state.transaction();
  // For "Buy [x" with the caret at 6, start is 4 and 2 characters give way to one box, which puts
  // the caret at 5.
  transaction.replaceText(caret->node, start, caret->offset - start,
                          checked ? QStringLiteral("\u2611") : QStringLiteral("\u2610"),
                          Json{{"inline_checkbox", start}});
  transaction.selectionAfter = Selection::collapsed(Position(caret->node->path(), start + 1));
  state.apply(std::move(transaction));
  return true;
}

// Links the word before the caret and returns false in every case, so making a link does not use
// up the typed space.
bool handleUrlOnSpace(EditorState &state) {
  const std::optional<CaretInText> caret = caretInText(state);
  if (!caret) return false;
  static const QRegularExpression word(QStringLiteral("(\\S+)\\z"));
  static const QRegularExpression trailing(QStringLiteral("[.,;:!?)\\]}>\"']+$"));
  static const QRegularExpression web(QStringLiteral("^https?://\\S+\\.\\S+\\z"),
                                      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression www(QStringLiteral("^www\\.\\S+\\.\\S+\\z"), QRegularExpression::CaseInsensitiveOption);
  const QString before = caret->delta.toPlainText().left(caret->offset);
  const QRegularExpressionMatch match = word.match(before);
  if (!match.hasMatch()) return false;
  const QString run = match.captured(1);
  QString link = run;
  link.remove(trailing);
  if (link.isEmpty()) return false;
  QString target;
  // The patterns are anchored at the start, so a run with an opening bracket before the address
  // stays plain text, as does one with no dot after the prefix.
  if (web.match(link).hasMatch()) {
    target = link;
  } else if (www.match(link).hasMatch()) {
    target = QStringLiteral("https://") + link;
  } else {
    return false;
  }
  // The start counts back over the full run, the end over the trimmed link: with the caret at 20,
  // a run of 12 that ends in two punctuation marks has a link of 10 and is formatted from 8 to 18.
  const int start = caret->offset - int(run.size());
  TextTransforms::formatDelta(state, Selection::single(caret->node->path(), start, start + int(link.size())),
              Json{{"href", toStd(target)}}, false);
  return false;
}

// The keypad can report digits or navigation keys depending on Num Lock, so both lead to the same
// name, and the comma serves layouts with a decimal comma. The names must be spelled as in the
// command bindings they are compared with.
const QHash<int, QString> &numpadNames() {
  static const QHash<int, QString> names{
      {Qt::Key_8, QStringLiteral("arrow up")},     {Qt::Key_Up, QStringLiteral("arrow up")},
      {Qt::Key_2, QStringLiteral("arrow down")},   {Qt::Key_Down, QStringLiteral("arrow down")},
      {Qt::Key_4, QStringLiteral("arrow left")},   {Qt::Key_Left, QStringLiteral("arrow left")},
      {Qt::Key_6, QStringLiteral("arrow right")},  {Qt::Key_Right, QStringLiteral("arrow right")},
      {Qt::Key_9, QStringLiteral("page up")},      {Qt::Key_PageUp, QStringLiteral("page up")},
      {Qt::Key_3, QStringLiteral("page down")},    {Qt::Key_PageDown, QStringLiteral("page down")},
      {Qt::Key_7, QStringLiteral("home")},         {Qt::Key_Home, QStringLiteral("home")},
      {Qt::Key_1, QStringLiteral("end")},          {Qt::Key_End, QStringLiteral("end")},
      {Qt::Key_Period, QStringLiteral("delete")},  {Qt::Key_Delete, QStringLiteral("delete")},
      {Qt::Key_Comma, QStringLiteral("delete")},
  };
  return names;
}

// The hidden keywords of the slash menu in a spanning-table cell and in a Markdown note.
CharacterShortcutEventPtr slashOpener(const QString &key, bool markdown) {
  return std::make_shared<CharacterShortcutEvent>(key, QStringLiteral("/"), [markdown](EditorState &state) {
    // Worked out at each key press, because the caret may have entered or left a table cell since
    // the event was made. The markdown flag is fixed at creation and is looked at first.
    const QStringList &hidden =
        markdown ? slashHiddenInMarkdown() : (inMarlCell(state) ? slashHiddenInTableCell() : QStringList());
    return openSlashMenu(state, hidden);
  });
}

}  // namespace detail_editor_shortcut_set

namespace shortcutset = detail_editor_shortcut_set;

CommandShortcutEvents withRichClipboard(const CommandShortcutEvents &events) {
  CommandShortcutEvents out;
  out.reserve(events.size());
  for (const CommandShortcutEventPtr &event : events) {
    if (*event == *copyCommand()) {
      out << richCopyCommand();
    } else if (*event == *cutCommand()) {
      out << richCutCommand();
    } else if (*event == *pasteCommand()) {
      out << richPasteCommand();
    } else {
      out << event;
    }
  }
  return out;
}

CommandShortcutEvents withBlockIndent(const CommandShortcutEvents &events) {
  return shortcutset::replaceByKey(events, {{QStringLiteral("indent"), indentAnyBlockCommand()},
                                            {QStringLiteral("outdent"), outdentAnyBlockCommand()}});
}

CommandShortcutEvents withLineHomeEnd(const CommandShortcutEvents &events) {
  return shortcutset::replaceByKey(
      events, {{QStringLiteral("move the cursor at the start of line"), moveCursorLineStartCommand()},
               {QStringLiteral("move the cursor to the end of line"), moveCursorLineEndCommand()},
               {QStringLiteral("move cursor to select till start of line"), selectToLineStartCommand()},
               {QStringLiteral("move cursor to select till end of line"), selectToLineEndCommand()}});
}

CommandShortcutEvents withVisualVerticalCaret(const CommandShortcutEvents &events) {
  return shortcutset::replaceByKey(
      events, {{QStringLiteral("move the cursor downward"), moveCaretDownVisualCommand()},
               {QStringLiteral("move the cursor upward"), moveCaretUpVisualCommand()},
               {QStringLiteral("move cursor down and select one line"), selectCaretDownVisualCommand()},
               {QStringLiteral("move cursor up and select one line"), selectCaretUpVisualCommand()}});
}

CommandShortcutEvents noteEditorCommands(const CommandShortcutEvents &standard) {
  // The page puts its link editor in last (`withLinkEditor`, link_editor.h).
  CommandShortcutEvents events = withVisualVerticalCaret(withLineHomeEnd(withBlockIndent(withRichClipboard(standard))));
  events << deleteLineCommand() << duplicateLineCommand() << moveLineUpCommand() << moveLineDownCommand();
  return events;
}

const CharacterShortcutEventPtr &inlineCheckboxOnBrackets() {
  static const CharacterShortcutEventPtr event =
      makeCharacterEvent("inline checkbox on ]", QStringLiteral("]"), shortcutset::handleInlineCheckbox);
  return event;
}

const CharacterShortcutEventPtr &autoFormatUrlOnSpace() {
  static const CharacterShortcutEventPtr event =
      makeCharacterEvent("auto format url on space", QStringLiteral(" "), shortcutset::handleUrlOnSpace);
  return event;
}

// Looks only at the start of the selection and climbs through all ancestors, so a caret in a block
// nested inside the cell counts too.
bool inMarlCell(const EditorState &state) {
  if (!state.selection()) return false;
  NodePtr node = state.getNodeAtPath(state.selection()->start().path());
  for (const Node *at = node.get(); at; at = at->parent())
    if (at->type() == QLatin1String("marl_table_cell")) return true;
  return false;
}

// The wrapper keeps the key and character of the event and holds the event itself through the
// capture. The code block test runs at each key press, not when the list is built.
CharacterShortcutEventPtr literalInCodeBlock(const CharacterShortcutEventPtr &event) {
  return std::make_shared<CharacterShortcutEvent>(event->key(), event->character(),
                                                  [event](EditorState &state) -> QCoro::Task<bool> {
                                                    if (isInCodeBlock(state)) co_return false;
                                                    co_return co_await event->handler()(state);
                                                  });
}

CharacterShortcutEvents buildCharacterShortcutEvents(bool markdown) {
  CharacterShortcutEvents events;
  if (!markdown) events << inlineCheckboxOnBrackets();
  events << autoFormatUrlOnSpace();
  for (const CharacterShortcutEventPtr &event : standardCharacterShortcutEvents()) {
    if (*event == *slashCommand()) {
      events << shortcutset::slashOpener(
          markdown ? QStringLiteral("slash menu (AI-werkruimte)") : QStringLiteral("context-aware slash menu"),
          markdown);
    } else {
      events << event;
    }
  }
  // Wrapping comes last so that the added events and the slash opener are covered as well as the
  // standard ones.
  for (CharacterShortcutEventPtr &event : events) event = literalInCodeBlock(event);
  return events;
}

CommandShortcutEvents matchNumpadNav(const NumpadInput &input, const CommandShortcutEvents &commands) {
  // A key that yields a character, as with Num Lock on, is left to typing.
  if ((input.character && !input.character->isEmpty()) || input.alt) return {};
  const auto name = shortcutset::numpadNames().find(input.numpadKey);
  if (name == shortcutset::numpadNames().end()) return {};
  QStringList parts;
  if (input.ctrl) parts << QStringLiteral("ctrl");
  if (input.shift) parts << QStringLiteral("shift");
  if (input.meta) parts << QStringLiteral("meta");
  parts << *name;
  // The order ctrl, shift, meta is fixed and whole strings are compared, so a binding written
  // shift+ctrl+home is not found. Ctrl and Shift with keypad 7 give ctrl+shift+home.
  const QString combination = parts.join(QLatin1Char('+'));
  CommandShortcutEvents matched;
  for (const CommandShortcutEventPtr &command : commands) {
    for (const QString &binding : command->command().split(QLatin1Char(','))) {
      if (binding.trimmed().toLower() == combination) {
        matched << command;
        break;
      }
    }
  }
  return matched;
}

// Several commands may share a combination. They are tried in list order until one handles the
// key, so an earlier one can pass it on by returning ignored.
KeyEventResult handleNumpadNav(const NumpadInput &input, EditorState &state, const CommandShortcutEvents &commands) {
  for (const CommandShortcutEventPtr &command : matchNumpadNav(input, commands))
    if (command->execute(state) == KeyEventResult::handled) return KeyEventResult::handled;
  return KeyEventResult::ignored;
}
