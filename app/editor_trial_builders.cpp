/*
 * Fills the settings of an editor with block builders, slash entries, shortcuts and a context
 * menu, and wraps an editor in a floating toolbar. The engine's standard sets are the base; the
 * application's table, code block and menu entries are added to them or take the place of a
 * standard one. The localisation callback is copied into the menu entries, so labels are looked up
 * when they are needed. The toolbar's popups work through shared hooks, which capture nothing and
 * get their editor state or anchor with each call.
 */
#include "app/editor_trial_builders.h"

#include "app/blocks/app_block_builders.h"
#include "app/blocks/marl_table_commands.h"
#include "app/l10n/app_localizations.h"
#include "app/table_menu.h"
#include "engine/editor/block_component/table/table_block_component.h"
#include "engine/editor/block_component/table/table_cell_block_component.h"
#include "engine/editor/editor_component/service/shortcuts/character/slash_command.h"
#include "engine/editor/selection_menu/selection_menu_icon_widget.h"
#include "app/blocks/app_slash_items.h"
#include "app/blocks/code_block.h"
#include "app/editing/block_toolbar_items.h"
#include "app/editing/mark_highlighter.h"
#include "app/editing/text_styles.h"
#include "engine/editor/selection_menu/standard_selection_menu_items.h"

#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/block_component/standard_block_components.h"
#include "engine/editor/color/color_option.h"
#include "engine/editor/color/color_picker.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/editor/link/show_link_menu.h"
#include "engine/editor_state/editor_state.h"
#include "engine/l10n/tessel_editor_l10n.h"
#include "engine/toolkit_ext/overlay/overlay_popup.h"
#include "engine/toolkit_ext/overlay/root_overlay.h"
#include "engine/editor/context_menu/context_menu.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor/toolbar/floating_toolbar.h"
#include "engine/editor/toolbar/items/hooked_toolbar_items.h"
#include "engine/editor/toolbar/items/standard_toolbar_items.h"

namespace detail_editor_trial_builders {

// The standard slash entries with the spanning table in place of the engine's table.
SelectionMenuItems slashItems(std::function<const AppLocalizations &()> l10n) {
  SelectionMenuItems items;
  // The engine's table entry is recognised by its keyword, not by its label, which changes with
  // the language. The replacement carries the same keyword, so it has to be added after this
  // filter.
  for (const SelectionMenuItemPtr &item : standardSelectionMenuItems())
    if (!item->keywords().contains(QStringLiteral("table"))) items << item;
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

}  // namespace detail_editor_trial_builders

void trialEditorBuilders(TesselEditorSettings &settings, std::function<const AppLocalizations &()> l10n) {
  // Assignment, not a merge: builders already in the settings are dropped. The application's
  // builders go in on top of the standard ones, and the table hooks are set only after that, on
  // whichever builders ended up in the map.
  settings.blockBuilders = standardBlockComponentBuilderMap();
  AppBlockOptions options;
  options.l10n = l10n;
  const BlockComponentBuilderMap app = appBlockBuilders(options);
  for (const auto &[type, builder] : app.entries()) settings.blockBuilders.insert(type, builder);
  // The engine's table takes its handle menu and its cell colours from the application.
  if (auto table = std::dynamic_pointer_cast<TableBlockComponentBuilder>(settings.blockBuilders.value(QStringLiteral("table"))))
    table->menuBuilder = tableActionMenuBuilder(l10n);
  // The cast gives null when the registered builder is of another class, and the hook is then
  // skipped. It is set on the shared builder itself, so nothing has to be put back into the map.
  if (auto cell = std::dynamic_pointer_cast<TableCellBlockComponentBuilder>(settings.blockBuilders.value(QStringLiteral("table/cell"))))
    cell->colorBuilder = [](const Node &node) { return tableCellBackground(node); };
  // The slash menu: the engine's entries with the spanning table, then the application's blocks.
  SelectionMenuItems slash = detail_editor_trial_builders::slashItems(l10n);
  // The list must be complete before the loop below: the slash handler captures a copy, so entries
  // appended later would not show in the menu.
  slash.append(appBlockSlashItems(l10n));
  for (const CharacterShortcutEventPtr &event : standardCharacterShortcutEvents()) {
    // This compares pointers, so it relies on slashCommand() returning the same object that the
    // standard list holds. With a fresh object per call no event would match, and the engine's own
    // slash handler would stay.
    if (event != slashCommand()) {
      settings.characterShortcutEvents << event;
      continue;
    }
    // The replacement keeps the key, the character and the place in the list; only the handler
    // differs, opening the menu with the list built above.
    settings.characterShortcutEvents << std::make_shared<CharacterShortcutEvent>(
        event->key(), event->character(), [slash](EditorState &state) { return showSlashMenu(state, slash); });
  }
  // Starts the list afresh, so command shortcuts set earlier are dropped. Table and code block
  // both bring an Enter and a Tab command, and these stand ahead of the standard ones; keep that
  // order when adding a command.
  settings.commandShortcutEvents = {marlTableEnterCommand(), codeBlockEnterCommand(), codeBlockTabCommand(),
                                    marlTableTabCommand(), marlTableShiftTabCommand()};
  settings.commandShortcutEvents.append(standardCommandShortcutEvents());
  // Until the settings exist, the mark is the default mark style.
  settings.commandShortcutEvents.append(markStyleCommand([] { return MarkStyle::settingsDefault(); }));
  ContextMenuGroups groups = editorContextMenuItems();
  // The last use of the callback, so it is moved; the uses above took copies. Code added below
  // this line must not call l10n.
  groups << marlTableMenuItems(std::move(l10n));
  settings.contextMenuBuilder = contextMenuBuilderFor(groups);
}

namespace {

// The toolbar's link and highlight buttons open the engine's link menu and colour picker.
void joinToolbarPopups() {
  // The link menu needs the view context of a block, taken here from the node at the selection's
  // end. Nothing opens when that node is gone, has no view, or its view has no context.
  toolbarLinkMenuHook() = [](QWidget *, EditorState &editorState, const Selection &selection, bool isLink) {
    NodePtr node = editorState.getNodeAtPath(selection.end().path());
    BlockView *view = node ? NodeExtensions::context(*node, editorState) : nullptr;
    if (view && view->context()) showLinkMenu(*view->context(), editorState, selection, isLink);
  };
  toolbarColorPickerHook() = [](QWidget *anchor, EditorState &, const std::optional<QString> &currentColor,
                                std::function<void(const QString &)> applyColor) {
    Overlay *overlay = rootOverlayOf(anchor);
    if (!overlay) return;
    showOverlayPopup(*overlay, [anchor, currentColor, applyColor](QWidget *layer, OverlayPopupClose close) {
      auto *picker = new ColorPicker(TesselEditorL10n::current().highlightColor(), currentColor,
                                     generateHighlightColorOptions(),
                                     [applyColor, close](const QString &hex, bool) {
                                       // The colour is applied before the popup is closed, since
                                       // closing ends the popup that this handler belongs to.
                                       applyColor(hex);
                                       close();
                                     },
                                     layer);
      // The button and the layer need not be parent and child, so the point goes through the
      // window they share: from button to window, then from window to layer. A button 28 pixels
      // high puts the picker at y = 32 in the button's coordinates, 4 below its lower edge.
      const QPoint below = anchor->mapTo(layer->window(), QPoint(0, anchor->height() + 4));
      picker->move(layer->mapFrom(layer->window(), below));
      picker->show();
      return picker;
    });
  };
}

}  // namespace

QWidget *trialEditorWithToolbar(TesselEditor *editor, EditorState &state, EditorScrollController &controller) {
  // Runs for each editor; it only assigns the same hooks again, so repeating it changes nothing.
  joinToolbarPopups();
  FloatingToolbar::Settings settings;
  settings.items.append(paragraphItem());
  settings.items.append(headingItems());
  settings.items.append(markdownFormatItems());
  settings.items.append(quoteItem());
  settings.items.append(linkItem());
  settings.items.append(highlightColorItem());
  settings.items.append(buildTableCellColorItem());
  // State and controller are passed by address, so both must outlive the toolbar.
  settings.editorState = &state;
  settings.scrollController = &controller;
  return new FloatingToolbar(std::move(settings), editor);
}
