/*
 * Fills a TesselEditorSettings for the note page: the builder of each block type, the key and
 * character commands, and the context menu. `pageBlockBuilders` starts from the shared set of
 * `standardAndAppBuilders`, filters or wraps its commands for the kind of note, then inserts the
 * text blocks again with tight spacing and placeholders. A later insert under the same type is
 * meant to replace the earlier one, so the order of these stages matters. Colours, messages and
 * the sinking choice arrive as functions and are read at use. Checked to-dos sink by two ways, a
 * checkbox tap and the toggle key.
 */
#include "app/page/page_builders.h"

#include <QPainter>
#include <QStringList>

#include "app/blocks/heading_with_children.h"
#include "app/blocks/rich_block_types.h"
#include "app/board/board_data.h"
#include "app/editing/block_toolbar_items.h"
#include "app/editing/editing_setup.h"
#include "app/editing/format_dialogs.h"
#include "app/blocks/app_slash_items.h"
#include "app/blocks/code_block.h"
#include "app/blocks/marl_table_commands.h"
#include "app/blocks/table_menu.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/editing/mark_highlighter.h"
#include "app/settings/text_styles.h"
#include "app/page/block_menu.h"
#include "engine/l10n/locale_id.h"
#include "engine/core/document/node.h"
#include "engine/core/location/selection.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor/block_component/bulleted_list_block_component/bulleted_list_block_component.h"
#include "engine/editor/block_component/divider_block_component/divider_block_component.h"
#include "engine/editor/block_component/numbered_list_block_component/numbered_list_block_component.h"
#include "app/theme/material_icons.h"
#include "engine/editor/block_component/paragraph_block_component/paragraph_block_component.h"
#include "engine/editor/block_component/quote_block_component/quote_block_component.h"
#include "engine/editor/block_component/todo_list_block_component/todo_list_block_component.h"
#include "engine/editor/editor_component/service/shortcuts/command/format_commands.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor_state/editor_state.h"
#include "engine/editor/block_component/standard_block_components.h"
#include "engine/editor/block_component/table/table_block_component.h"
#include "engine/editor/block_component/table/table_cell_block_component.h"
#include "engine/editor/context_menu/context_menu.h"
#include "engine/editor/editor_component/service/shortcuts/character/slash_command.h"
#include "engine/editor/selection_menu/selection_menu_icon_widget.h"
#include "engine/editor/selection_menu/standard_selection_menu_items.h"
#include "engine/infra/json_number.h"

namespace detail_page_builders {

// The keys of the marks a Markdown note does not store.
const QStringList &richNoteOnlyCommands() {
  // Built once and compared as text with `event->key()` in `pageBlockBuilders`, so each entry has
  // to equal the engine's command key to the letter; an entry that matches no key filters nothing.
  static const QStringList keys{QStringLiteral("toggle highlight"), QStringLiteral("toggle underline")};
  return keys;
}

// The page's to-do checkbox: a rounded box, filled with a check when checked. A tap with Control
// or Command on an item with children checks or unchecks the whole subtree in one step.
class PageTodoCheckbox final : public BlockActionView {
 public:
  static constexpr int boxWidth = 26;
  static constexpr int boxHeight = 22;
  static constexpr int iconSize = 20;

  // Keeps the address of the node, not a share in it, so the view must not be used after its node
  // is gone. The options are copied, which keeps their functions valid after the caller's object
  // ends.
  PageTodoCheckbox(BlockViewContext *context, const Node &node, std::function<void()> toggle,
                   const PageBuilderOptions &options)
      : _context(context), _node(&node), _toggle(std::move(toggle)), _options(options) {}

  // A box 26 by 22 holding the icon (20); the 4 px of space after it are the block's, as after
  // every list's leading view, so that a to-do's text lines up with a bullet's.
  QSizeF layout() override { return QSizeF(boxWidth, boxHeight); }

  // The colours are asked for at each paint, so a change of theme shows at the next one without a
  // new view. An unset function falls back to a fixed blue or to grey.
  void paint(QPainter &painter) override {
    const bool checked = isChecked();
    QColor color;
    if (checked) color = _options.primary ? _options.primary() : QColor(0x41, 0x69, 0xE1);
    else color = _options.outline ? _options.outline() : QColor(Qt::gray);
    painter.save();
    // In the icon font the drawn text is the name of an icon and appears as one glyph. The save
    // and restore around it keep this font and pen from reaching whatever is painted next.
    painter.setFont(materialIconFont(iconSize));
    painter.setPen(color);
    painter.drawText(QRectF(0, 0, boxWidth, boxHeight), Qt::AlignCenter,
                     checked ? QStringLiteral("check_box") : QStringLiteral("check_box_outline_blank"));
    painter.restore();
  }

  // Two ways to change the item: the plain toggle handed in by the block, or the deep one for the
  // whole subtree. Without an editor state there is nothing to run a transaction on, so even a tap
  // with Control then takes the plain toggle.
  bool handleTap(const QPointF &, Qt::KeyboardModifiers modifiers) override {
    EditorState *state = _context ? _context->editorState : nullptr;
    // Read before anything is toggled, because afterwards `isChecked` would give the new state. It
    // serves both as the value for the subtree and as the condition for sinking, so unchecking an
    // item does not move it.
    const bool checking = !isChecked();
    const bool deep = (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) && _node->hasChildren();
    if (!deep || !state) {
      _toggle();
    } else if (NodePtr node = state->getNodeAtPath(_node->path())) {
      // All to-dos of the subtree get the value this tap gives the tapped item, whatever their own
      // state: tapping an open parent with one checked and one open child leaves all three
      // checked.
      setTodoCheckedDeep(*state, node, checking);
    }
    // A checked item sinks after the next frame, as its own step.
    if (checking && state && _context && _options.sinkCheckedTodos && _options.sinkCheckedTodos()) {
      // The node may be deleted before the next frame. A weak pointer does not keep it alive, and
      // the later test of `parent()` also skips a node that still exists but has been taken out of
      // the tree. The cast is needed because shared_from_this on a const node gives only a pointer
      // to const.
      std::weak_ptr<Node> weak = const_cast<Node *>(_node)->shared_from_this();
      _context->runAfterNextFrame([state, weak] {
        if (NodePtr node = weak.lock(); node && node->parent()) sinkCheckedTodo(*state, node);
      });
    }
    return true;
  }

 private:
  // A missing "checked", or one that is not a boolean, counts as unchecked; get<bool> is reached
  // only after the type test.
  bool isChecked() const {
    auto it = _node->attributes().find("checked");
    return it != _node->attributes().end() && it->is_boolean() && it->get<bool>();
  }

  BlockViewContext *_context;
  const Node *_node;
  std::function<void()> _toggle;
  PageBuilderOptions _options;
};

// Walks depth first and in document order, going down through blocks of other types too: for a
// to-do A holding a bullet that holds a to-do C, the list gains C. The starting node is not added;
// the caller does that.
void collectTodoDescendants(const NodePtr &node, QList<NodePtr> &out) {
  for (const NodePtr &child : node->children()) {
    if (child->type() == QLatin1String("todo_list")) out << child;
    collectTodoDescendants(child, out);
  }
}

// `sinkingTodoToggle` asks this twice, before the toggle to collect the open items and after it to
// find which of them were checked.
bool isCheckedTodo(const Node &node) {
  if (node.type() != QLatin1String("todo_list")) return false;
  auto it = node.attributes().find("checked");
  return it != node.attributes().end() && it->is_boolean() && it->get<bool>();
}

// Ctrl+Enter follows the checkbox's rule: a to-do it checks sinks below the open to-dos after it,
// as its own step; the caret goes along with its item.
CommandShortcutEventPtr sinkingTodoToggle(const CommandShortcutEventPtr &event, std::function<bool()> sinks) {
  // The wrapper keeps the key, command and description of the event it replaces, so lookups by key
  // still find it. Only the handler differs: it notes the open to-dos, runs the original handler,
  // then sinks what that one checked.
  return std::make_shared<CommandShortcutEvent>(
      event->key(), event->command(), [event] { return event->description(); },
      [event, sinks = std::move(sinks)](EditorState &state) {
        // A copy taken before the handler runs, since the toggle and the moves after it may change
        // the selection of the state.
        const std::optional<Selection> before = state.selection();
        QList<NodePtr> open;
        if (before)
          for (const NodePtr &node : state.getNodesInSelection(*before))
            if (node->type() == QLatin1String("todo_list") && !isCheckedTodo(*node)) open << node;
        // `sinks` is asked only when the toggle was handled and at least one selected to-do was
        // open, so unchecking items moves nothing. In the other cases the original result goes
        // back as it is.
        const KeyEventResult result = event->handler()(state);
        if (result != KeyEventResult::handled || open.isEmpty() || !sinks()) return result;
        // Only a collapsed selection has a caret to follow. The node has to be looked up here,
        // before the moves: once an item has sunk, the old path may lead to another block.
        const NodePtr caretNode = before && before->isCollapsed() ? state.getNodeAtPath(before->end().path()) : nullptr;
        // Goes from the last item to the first. Each one is tested again, as the handler need not
        // have checked it or left it in the tree.
        for (auto it = open.crbegin(); it != open.crend(); ++it)
          if (isCheckedTodo(**it) && (*it)->parent()) sinkCheckedTodo(state, *it);
        // The path is read from the node after the moves while the offset is the old one, so the
        // caret stays at the same character of the item. If the caret was not in one of the open
        // to-dos, the selection is left alone.
        if (caretNode && open.contains(caretNode) && caretNode->parent())
          state.updateSelectionWithReason(Selection::collapsed(Position(caretNode->path(), before->end().offset())),
                                          SelectionUpdateReason::uiEvent);
        return result;
      });
}


// The standard slash entries with the spanning table in place of the engine's table.
SelectionMenuItems slashItems(std::function<const AppLocalizations &()> l10n) {
  // The engine's table entry is recognised by its keyword "table", so a standard entry carrying
  // that keyword is left out whatever its name.
  SelectionMenuItems items;
  for (const SelectionMenuItemPtr &item : standardSelectionMenuItems())
    if (!item->keywords().contains(QStringLiteral("table"))) items << item;
  // Added after the loop, so its own keyword "table" is not met by the filter. The label is a
  // function and is fetched again at each call, in the language then current.
  items << std::make_shared<SelectionMenuItem>(
      [l10n] { return l10n().slashTable(); },
      [](EditorState &state, SelectionMenuService &, QWidget *) { insertMarlTableAfterSelection(state); },
      [](EditorState &, bool isSelected, const SelectionMenuStyle &, QWidget *parent) -> QWidget * {
        return new SelectionMenuIconWidget(QString(), QStringLiteral("\u25A6"), isSelected, parent);
      },
      QStringList{QStringLiteral("tabel"), QStringLiteral("table"), QStringLiteral("rooster"), QStringLiteral("grid"),
                  QStringLiteral("rijen"), QStringLiteral("kolommen")});
  return items;
}

// The engine's standard set plus the application's blocks (`appBlockBuilders`), the code block's
// Tab and Enter and the spanning table's keys before the standard ones, the table's context-menu
// group, and the application's slash entries.
void standardAndAppBuilders(TesselEditorSettings &settings, std::function<const AppLocalizations &()> l10n) {
  // Assigns the builder map afresh, which drops builders put into the settings before this call.
  // An addition to the map therefore has to come after it.
  settings.blockBuilders = standardBlockComponentBuilderMap();
  AppBlockOptions options;
  options.l10n = l10n;
  const BlockComponentBuilderMap app = appBlockBuilders(options);
  // Inserted after the standard builders, so that for a type both sets know the application's
  // builder is the one kept.
  for (const auto &[type, builder] : app.entries()) settings.blockBuilders.insert(type, builder);
  // The engine's table takes its handle menu and its cell colours from the application.
  if (auto table = std::dynamic_pointer_cast<TableBlockComponentBuilder>(settings.blockBuilders.value(QStringLiteral("table")))) {
    // Reached only if the "table" entry really is an engine table builder; a missing entry or
    // another class casts to null and is skipped.
    table->menuBuilder = tableActionMenuBuilder(l10n);
    table->handleTooltip = [l10n] { return l10n().tblActions(); };
  }
  if (auto cell = std::dynamic_pointer_cast<TableCellBlockComponentBuilder>(settings.blockBuilders.value(QStringLiteral("table/cell"))))
    cell->colorBuilder = [](const Node &node) { return tableCellBackground(node); };
  // The slash menu: the engine's entries with the spanning table, then the application's blocks.
  SelectionMenuItems slash = slashItems(l10n);
  slash.append(appBlockSlashItems(l10n));
  // The standard slash command is found by comparing pointers, so `slashCommand()` has to return
  // the very object that the standard list holds. Its replacement keeps key and character and
  // carries its own copy of the entries. Events are appended here, so a second call on the same
  // settings would add them twice.
  for (const CharacterShortcutEventPtr &event : standardCharacterShortcutEvents()) {
    if (event != slashCommand()) {
      settings.characterShortcutEvents << event;
      continue;
    }
    settings.characterShortcutEvents << std::make_shared<CharacterShortcutEvent>(
        event->key(), event->character(), [slash](EditorState &state) { return showSlashMenu(state, slash); });
  }
  // Assigned, not appended, unlike the character shortcuts above: commands already in the settings
  // are replaced. The special Enter and Tab commands stand first so that they can answer before a
  // standard command for the same key.
  settings.commandShortcutEvents = {marlTableEnterCommand(), codeBlockEnterCommand(), codeBlockTabCommand(),
                                    marlTableTabCommand(), marlTableShiftTabCommand()};
  settings.commandShortcutEvents.append(standardCommandShortcutEvents());
  // Until the settings exist, the mark is the default mark style.
  settings.commandShortcutEvents.append(markStyleCommand([] { return MarkStyle::settingsDefault(); }));
  ContextMenuGroups groups = editorContextMenuItems();
  // The last use of `l10n`, hence the move; code added below this line can no longer rely on it.
  groups << marlTableMenuItems(std::move(l10n));
  settings.contextMenuBuilder = contextMenuBuilderFor(groups);
}

}  // namespace detail_page_builders

// Looks at the direct parent only: a heading inside a list item within a cell still gets the
// space, and so does a heading without a parent. The margins are given as left, top, right,
// bottom.
QMarginsF tightPadding(const Node &node) {
  if (node.type() == QLatin1String("heading") && !(node.parent() && node.parent()->type() == QLatin1String("marl_table_cell")))
    return QMarginsF(0, 14, 0, 2);
  return QMarginsF();
}

// Takes over just the indent padding and, if none is given, the placeholder; the base's own
// padding and alignment are replaced.
BlockComponentConfiguration tightConfiguration(const BlockComponentConfiguration &base,
                                               BlockComponentConfiguration::Text placeholder) {
  BlockComponentConfiguration::Options options;
  options.padding = [](const Node &node) { return tightPadding(node); };
  options.indentPadding = base.options().indentPadding;
  options.textAlign = [](const Node &node) {
    const Json &attributes = node.attributes();
    // An absent "align" is read as a null value and so equals nothing. Only "justify" has an
    // effect here: a block with "center" is laid out from the start like one without the
    // attribute.
    const bool justify = attributes.is_object() && attributes.value("align", Json()) == "justify";
    return justify ? TextAlign::justify : TextAlign::start;
  };
  options.placeholderText = placeholder ? std::move(placeholder) : base.options().placeholderText;
  return BlockComponentConfiguration(std::move(options));
}

// The given node leads the list without a test of its type, so the caller has to pass a to-do. One
// transaction for all nodes makes the change a single step.
void setTodoCheckedDeep(EditorState &state, const NodePtr &todo, bool checked) {
  QList<NodePtr> nodes{todo};
  detail_page_builders::collectTodoDescendants(todo, nodes);
  Transaction transaction = state.transaction();
  for (const NodePtr &node : nodes) transaction.updateNode(node, Json{{"checked", checked}});
  state.apply(std::move(transaction), ApplyOptions{}, false, false);
}

void pageBlockBuilders(TesselEditorSettings &settings, const PageBuilderOptions &options) {
  // The standard set, the application's blocks and the table hooks as every editor of the app has them.
  detail_page_builders::standardAndAppBuilders(settings, options.l10n);
  // Inserts the application's blocks a second time, now with the user's settings, over those that
  // `standardAndAppBuilders` made with default options. It has to precede the heading below, which
  // takes its text style from the entry in the map.
  if (options.blockOptions) {
    const BlockComponentBuilderMap app = appBlockBuilders(*options.blockOptions);
    for (const auto &[type, builder] : app.entries()) settings.blockBuilders.insert(type, builder);
  }
  // Marks belong to rich notes: Ctrl+M applies the user's mark style, Ctrl+Shift+M edits it. A
  // Markdown note offers only what its format keeps, so neither these nor highlight and underline.
  CommandShortcutEvents commands;
  // Builds a new list in the old order, since the order decides which command is asked first. Each
  // event is dropped, wrapped, replaced or passed on as it is.
  for (const CommandShortcutEventPtr &event : settings.commandShortcutEvents) {
    if (options.markdown && detail_page_builders::richNoteOnlyCommands().contains(event->key())) continue;
    // Wrapped whenever the function is set, even if it gives false at present: the wrapper asks it
    // at each key press, so the setting can change while the editor is open.
    if (event->key() == toggleTodoListCommand()->key() && options.sinkCheckedTodos) {
      commands << detail_page_builders::sinkingTodoToggle(event, options.sinkCheckedTodos);
      continue;
    }
    // Tells the mark command apart by its key text, which has to stay equal to the key that
    // `markStyleCommand` gives its event.
    if (event->key() != QLatin1String("apply the configured mark style to the selection")) {
      commands << event;
      continue;
    }
    if (options.markdown) continue;
    // Without a style function the event from the shared set stays, and that one applies the
    // default style. The settings command is added right behind it, so it too is absent from a
    // Markdown note.
    commands << (options.markStyle ? markStyleCommand(options.markStyle) : event);
    commands << markSettingsCommand(options.view);
  }
  // Put back before `installNoteEditing` receives the settings; assigned later, the list would
  // overwrite whatever that call does to the commands.
  settings.commandShortcutEvents = commands;
  installNoteEditing(settings, options.markdown, options.l10n);
  // Copied so that the placeholder functions, which outlive this call, do not refer to the
  // `options` parameter. Each holds a pointer to the message's method and calls it when the
  // placeholder is needed.
  auto l10n = options.l10n;
  auto text = [l10n](QString (AppLocalizations::*message)() const) -> BlockComponentConfiguration::Text {
    return [l10n, message](const Node &) { return (l10n().*message)(); };
  };
  const BlockComponentConfiguration base;
  BlockComponentBuilderMap &map = settings.blockBuilders;
  map.insert(QStringLiteral("paragraph"), std::make_shared<ParagraphBlockComponentBuilder>(
                                              tightConfiguration(base, text(&AppLocalizations::editorSlashPlaceholder))));
  TodoListOptions todo;
  // None leaves the text of an open item as it is. A checked item gives a format in any case,
  // which stays empty when both dimming and striking are off.
  todo.checkedStyleBuilder = [options](bool checked) -> std::optional<QTextCharFormat> {
    if (!checked) return std::nullopt;
    QTextCharFormat format;
    if (options.dimChecked && options.dimChecked()) {
      QColor dim = options.onSurface ? options.onSurface() : QColor(Qt::black);
      // An alpha of 150 out of 255 leaves the text colour at about 59 percent.
      dim.setAlpha(150);
      format.setForeground(dim);
    }
    if (options.strikethroughDone && options.strikethroughDone()) {
      // Struck in the accent colour, a 2 px line, whatever colour the text has.
      format.setFontStrikeOut(true);
      format.setProperty(TesselRichText::strikeColorProperty, options.primary ? options.primary() : QColor(0x41, 0x69, 0xE1));
      format.setProperty(TesselRichText::strikeWidthProperty, 2.0);
    }
    return format;
  };
  todo.checkboxBuilder = [options](BlockViewContext *context, const Node &node, std::function<void()> toggle) {
    return std::make_shared<detail_page_builders::PageTodoCheckbox>(context, node, std::move(toggle), options);
  };
  map.insert(QStringLiteral("todo_list"), std::make_shared<TodoListBlockComponentBuilder>(
                                              tightConfiguration(base, text(&AppLocalizations::editorTodo)), todo));
  map.insert(QStringLiteral("bulleted_list"), std::make_shared<BulletedListBlockComponentBuilder>(tightConfiguration(
                                                  base, text(&AppLocalizations::editorListItem))));
  map.insert(QStringLiteral("numbered_list"), std::make_shared<NumberedListBlockComponentBuilder>(tightConfiguration(
                                                  base, text(&AppLocalizations::editorListItem))));
  map.insert(QStringLiteral("quote"),
             std::make_shared<QuoteBlockComponentBuilder>(tightConfiguration(base, text(&AppLocalizations::tbQuote))));
  // The application's heading (its children shown below it, the user's heading styles), tight.
  const auto appHeading = std::dynamic_pointer_cast<HeadingWithChildrenBuilder>(map.value(QStringLiteral("heading")));
  // The builder being replaced was read from the map just before, as this insert takes its place.
  // If it was of another class, `appHeading` is null and the base configuration and an empty level
  // style are used.
  map.insert(QStringLiteral("heading"),
             std::make_shared<HeadingWithChildrenBuilder>(
                 tightConfiguration(appHeading ? appHeading->configuration : base,
                                    [l10n](const Node &node) {
                                      auto level = node.attributes().find("level");
                                      // A missing level, or one for which the helper gives no
                                      // number within its bounds 1 and 6, gets the placeholder of
                                      // level 1.
                                      const qint64 value = level != node.attributes().end()
                                                               ? jsonWholeNumber(*level, 1, 6).value_or(1)
                                                               : 1;
                                      return l10n().editorHeading(value);
                                    }),
                 appHeading ? appHeading->levelTextStyle : LevelTextStyle()));
  map.insert(QStringLiteral("divider"), std::make_shared<DividerBlockComponentBuilder>(tightConfiguration(base)));
  // Comes after the text blocks, on the same map, so an entry it makes for one of their types
  // would be the later one.
  addRichBlockBuilders(map, options.richBlocks);
  // A board's content is in its data: the block menu's copy and the list interactions take its text.
  static const bool boardTextRegistered = (registerSpecialBlockText(QStringLiteral("board"), [](const Node &node) {
    try {
      // Reads the attributes anew at each call. Data that is no valid board gives an empty text,
      // so the format error does not reach the menu or the list code that asked.
      return BoardData::fromJson(node.attributes()).plainText();
    } catch (const BoardFormatError &) {
      return QString();
    }
  }), true);
  // The static variable exists for its initialiser, which registers the board's text once per
  // process however many pages are built; the comma expression merely gives it the value true.
  Q_UNUSED(boardTextRegistered);
}

CommandShortcutEventPtr onlyWhenActive(const CommandShortcutEventPtr &event, std::function<bool()> isActive) {
  return std::make_shared<CommandShortcutEvent>(
      event->key(), event->command(), [event] { return event->description(); },
      [event, isActive = std::move(isActive)](EditorState &state) {
        // Asked at each key press, so one command object serves while its tab is shown and while
        // it is hidden. The wrapped handler is not run at all when inactive.
        if (!isActive()) return KeyEventResult::ignored;
        return event->handler()(state);
      });
}

CharacterShortcutEventPtr noteLinkBracketShortcut(std::function<InsertNoteLink()> insertNoteLink) {
  return std::make_shared<CharacterShortcutEvent>(
      QStringLiteral("note link on [["), QStringLiteral("["),
      [insertNoteLink = std::move(insertNoteLink)](EditorState &state) -> QCoro::Task<bool> {
        // The flow is fetched at each "[", so its availability may change while the page is open.
        // All the tests down to the deletion return false with the document untouched.
        InsertNoteLink insert = insertNoteLink();
        const std::optional<Selection> selection = state.selection();
        if (!insert || !state.editable() || !selection || !selection->isCollapsed()) co_return false;
        NodePtr node = state.getNodeAtPath(selection->end().path());
        const std::optional<Delta> delta = node ? node->delta() : std::nullopt;
        // The caret is counted from the start of the text, so 0 means no character stands before
        // it. Leaving at 0 keeps `offset - 1` from becoming negative below.
        const int offset = selection->end().offset();
        if (!delta || offset <= 0) co_return false;
        const QString &plain = delta->toPlainText();
        // The bracket being typed is not in the text yet, so the first one is looked for just
        // before the caret: in "see [" with the caret at 5, the character at 4 is tested. The
        // length is compared first, as `at` needs a valid index.
        if (plain.size() < offset || plain.at(offset - 1) != QLatin1Char('[')) co_return false;
        Transaction transaction = state.transaction();
        // Continuing that example, one character at 4 is deleted and the caret is set to 4,
        // leaving "see " with the caret where the link is to go.
        transaction.deleteText(node, offset - 1, 1);
        const Position caret(selection->end().path(), offset - 1);
        transaction.selectionAfter = Selection(caret, caret);
        state.apply(std::move(transaction));
        // The selection is read from the state again, after the deletion, because the one fetched
        // above still points behind the removed bracket.
        if (state.selection()) insert(state, *state.selection());
        co_return true;
      });
}
