/*
 * Assembles an editor's defaults: a map from block type to the builder of its view, and two
 * ordered lists of shortcut events, one for typed characters and one for key commands. Each of the
 * three lives in a function-local static that a lambda fills on the first call, and later calls
 * return the same object. The map is handed out read-only, while the lists are returned by mutable
 * reference. Within a list, position is behaviour, because an earlier event is asked before a
 * later one.
 */
#include "engine/editor/block_component/standard_block_components.h"

#include "engine/editor/block_component/bulleted_list_block_component/bulleted_list_block_component.h"
#include "engine/editor/block_component/divider_block_component/divider_block_component.h"
#include "engine/editor/block_component/heading_block_component/heading_block_component.h"
#include "engine/editor/block_component/image/image_block_component.h"
#include "engine/editor/block_component/numbered_list_block_component/numbered_list_block_component.h"
#include "engine/editor/block_component/page_block_component/page_block_component.h"
#include "engine/editor/block_component/paragraph_block_component/paragraph_block_component.h"
#include "engine/editor/block_component/quote_block_component/quote_block_component.h"
#include "engine/editor/block_component/standard_block_keys.h"
#include "engine/editor/block_component/todo_list_block_component/todo_list_block_component.h"
#include "engine/editor/block_component/table/table_block_component.h"
#include "engine/editor/block_component/table/table_cell_block_component.h"
#include "engine/editor/block_component/table/table_commands.h"
#include "engine/editor/editor_component/service/shortcuts/character/block_markdown_shortcuts.h"
#include "engine/editor/editor_component/service/shortcuts/character/markdown_syntax_shortcuts.h"
#include "engine/editor/editor_component/service/shortcuts/character/slash_command.h"
#include "engine/editor/editor_component/service/shortcuts/command/clipboard_commands.h"
#include "engine/editor/editor_component/service/shortcuts/command/cursor_movement_commands.h"
#include "engine/editor/editor_component/service/shortcuts/command/deletion_commands.h"
#include "engine/editor/editor_component/service/shortcuts/command/editing_commands.h"
#include "engine/editor/editor_component/service/shortcuts/command/format_commands.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/l10n/tessel_editor_l10n.h"

namespace {

// Placeholders are read when built, so they follow the current language.
BlockComponentConfiguration withPlaceholder(std::function<QString(const Node &)> text) {
  // Only the third argument, the placeholder function, is given; the two before it are passed as
  // nullopt. The function is moved in and receives the node each time it is called, which lets one
  // builder answer differently per block.
  return BlockComponentConfiguration().copyWith(std::nullopt, std::nullopt, std::move(text));
}

// Appends the text of the node's level to a fixed word, so a level whose text is 2 gives "Heading
// 2". A node without the level key gives "Heading " with the space still at the end.
QString headingPlaceholder(const Node &node) {
  const Attributes &a = node.attributes();
  const auto it = a.find(HeadingBlockKeys::level);
  QString level;
  if (it != a.end()) level = QString::fromStdString(jsonText(*it));
  return QStringLiteral("Heading ") + level;
}

}  // namespace

const BlockComponentBuilderMap &standardBlockComponentBuilderMap() {
  static const BlockComponentBuilderMap map = [] {
    BlockComponentBuilderMap m;
    m.insert(QString::fromLatin1(PageBlockKeys::type), std::make_shared<PageBlockComponentBuilder>());
    // The builder is stored under the block's type string, so that string has to equal the type
    // its nodes carry.
    m.insert(QString::fromLatin1(ParagraphBlockKeys::type),
             std::make_shared<ParagraphBlockComponentBuilder>(withPlaceholder([](const Node &) {
               // The platform is tested when the placeholder is asked for, not when the map is
               // built. Off desktop and web the answer is a single space, not an empty string.
               return PlatformExtension::isDesktopOrWeb() ? TesselEditorL10n::current().slashPlaceHolder()
                                                          : QStringLiteral(" ");
             })));
    // The options are filled in before the insert because the builder takes them in its
    // constructor, next to the placeholder configuration.
    TodoListOptions todo;
    todo.childToggleKeys = {Qt::Key_Shift};
    m.insert(QString::fromLatin1(TodoListBlockKeys::type),
             std::make_shared<TodoListBlockComponentBuilder>(
                 withPlaceholder([](const Node &) { return TesselEditorL10n::current().toDoPlaceholder(); }), todo));
    m.insert(QString::fromLatin1(BulletedListBlockKeys::type),
             std::make_shared<BulletedListBlockComponentBuilder>(
                 withPlaceholder([](const Node &) { return TesselEditorL10n::current().listItemPlaceholder(); })));
    m.insert(QString::fromLatin1(NumberedListBlockKeys::type),
             std::make_shared<NumberedListBlockComponentBuilder>(
                 withPlaceholder([](const Node &) { return TesselEditorL10n::current().listItemPlaceholder(); })));
    m.insert(QString::fromLatin1(QuoteBlockKeys::type),
             std::make_shared<QuoteBlockComponentBuilder>(
                 withPlaceholder([](const Node &) { return TesselEditorL10n::current().quote(); })));
    m.insert(QString::fromLatin1(HeadingBlockKeys::type),
             std::make_shared<HeadingBlockComponentBuilder>(withPlaceholder(headingPlaceholder)));
    m.insert(QString::fromLatin1(ImageBlockKeys::type), std::make_shared<ImageBlockComponentBuilder>());
    // The margins run left, top, right, bottom: 8 above and below the line and nothing at its
    // sides. They use the first argument of copyWith(), where the text blocks leave nullopt. The
    // colour has 158 in each channel, a neutral grey.
    m.insert(QString::fromLatin1(DividerBlockKeys::type),
             std::make_shared<DividerBlockComponentBuilder>(
                 BlockComponentConfiguration().copyWith([](const Node &) { return QMarginsF(0, 8, 0, 8); }),
                 QColor(0x9E, 0x9E, 0x9E),
                 10));
    m.insert(QString::fromLatin1(TableBlockKeys::type), std::make_shared<TableBlockComponentBuilder>());
    m.insert(QString::fromLatin1(TableCellBlockKeys::type), std::make_shared<TableCellBlockComponentBuilder>());
    return m;
  }();
  return map;
}

// The reference is mutable: a change made through it, without copying the list first, shows up for
// every later caller in the process.
CharacterShortcutEvents &standardCharacterShortcutEvents() {
  static CharacterShortcutEvents events = [] {
    // The four insertNewLineAfter... events stand before the general insertNewLine(), so they get
    // the first say on a newline. With the general one moved up, it would win over them.
    CharacterShortcutEvents e{
        insertNewLineAfterBulletedList(),
        insertNewLineAfterTodoList(),
        insertNewLineAfterNumberedList(),
        insertNewLineAfterHeading(),
        insertNewLine(),
        formatAsteriskToBulletedList(),
        formatMinusToBulletedList(),
        formatNumberToNumberedList(),
        formatDoubleQuoteToQuote(),
        formatSignToHeading(),
        formatEmptyBracketsToUncheckedBox(),
        formatHyphenEmptyBracketsToUncheckedBox(),
        formatFilledBracketsToCheckedBox(),
        formatHyphenFilledBracketsToCheckedBox(),
        slashCommand(),
        convertMinusesToDivider(),
        convertStarsToDivider(),
        convertUnderscoreToDivider(),
    };
    // The inline markdown events come after the block events, so where both listen to one
    // character, such as an asterisk, the block conversion is tried first. Appending a list adds
    // its members one by one and keeps their order.
    e.append(markdownSyntaxShortcutEvents());
    e.append(formatGreaterEqual());
    return e;
  }();
  return events;
}

// Shares the lifetime and mutability of the character list above. To override a default key, an
// event has to be placed before the entry it must beat; appended at the end it is asked last.
CommandShortcutEvents &standardCommandShortcutEvents() {
  static CommandShortcutEvents events = [] {
    CommandShortcutEvents e{undoCommand(), redoCommand(), convertToParagraphCommand()};
    // Asked before the general deletion and arrow commands; they ignore keys outside a table cell.
    e.append(tableCommands());
    // This group has to stay below the table commands: placed above them, the general deletions
    // would be asked first inside a cell too.
    e.append({backspaceCommand(), deleteLeftWordCommand(), deleteLeftSentenceCommand(), deleteCommand(),
              deleteRightWordCommand()});
    // The arrow functions return lists, while the braces further down gather single commands; both
    // end up in one flat sequence, so a group ranks where its append() stands.
    e.append(arrowLeftKeys());
    e.append(arrowRightKeys());
    e.append(arrowUpKeys());
    e.append(arrowDownKeys());
    e.append({homeCommand(), endCommand(), toggleTodoListCommand()});
    e.append(toggleMarkdownCommands());
    e.append(toggleHeadingCommands());
    e.append({toggleHighlightCommand(), showLinkMenuCommand(), openInlineLinkCommand(), openLinksCommand(),
              indentCommand(), outdentCommand(), exitEditingCommand(), pageUpCommand(), pageDownCommand(),
              selectAllCommand(), copyCommand()});
    // Paste adds a list of commands and cut a single one, which lands at the very end and so
    // yields to any earlier event for its key.
    e.append(pasteCommands());
    e.append(cutCommand());
    return e;
  }();
  return events;
}
