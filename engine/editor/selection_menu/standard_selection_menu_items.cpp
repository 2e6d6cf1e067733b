/*
 * Builds the slash menu's shared entries and carries out the divider's edit. An entry joins a name
 * getter, a handler, an icon builder and its search keywords; the small helpers at the top make
 * these parts, and entry fits an action that needs just the editor state to the wider handler
 * signature. The divider and table entries are static objects of their own, which the full list
 * then includes.
 */
#include "engine/editor/selection_menu/standard_selection_menu_items.h"

#include "engine/core/transform/transaction.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/block_component/image/image_menu.h"
#include "engine/editor/block_component/table/table_menu_item.h"
#include "engine/editor/command/text_transforms.h"
#include "engine/editor/selection_menu/selection_menu_icon_widget.h"
#include "engine/editor_state/editor_state.h"
#include "engine/l10n/tessel_editor_l10n.h"
#include "engine/toolkit_ext/overlay/root_overlay.h"

namespace {

using L10n = TesselEditorLocalizations;

// Captures the getter and not its text. The entries live as long as the process, so the name has
// to be looked up in the current localization at each call.
SelectionMenuItem::NameGetter message(QString (L10n::*getter)() const) {
  return [getter] { return (TesselEditorL10n::current().*getter)(); };
}

// Each call of the builder makes a new icon widget, owned by the parent it is given. The name is
// captured by value because the builder outlives this call.
SelectionMenuItem::IconBuilder picture(const QString &name) {
  return [name](EditorState &, bool isSelected, const SelectionMenuStyle &, QWidget *parent) -> QWidget * {
    return new SelectionMenuIconWidget(name, QString(), isSelected, parent);
  };
}

// Drops the menu service and the widget from the handler's arguments. An action that needs either
// of them, like the image entry's, has to build its item directly.
SelectionMenuItemPtr entry(QString (L10n::*getter)() const, std::function<void(EditorState &)> action,
                           SelectionMenuItem::IconBuilder icon, QStringList keywords) {
  return std::make_shared<SelectionMenuItem>(
      message(getter), [action](EditorState &state, SelectionMenuService &, QWidget *) { action(state); },
      std::move(icon), std::move(keywords));
}

}  // namespace

void insertDividerAfterSelection(EditorState &editorState) {
  const std::optional<Selection> selection = editorState.selection();
  // Needs a plain caret in a block that has text content, even if empty; otherwise the document
  // stays as it is.
  if (!selection || !selection->isCollapsed()) return;
  const Path path = selection->end().path();
  const NodePtr node = editorState.getNodeAtPath(path);
  if (!node) return;
  const std::optional<Delta> delta = node->delta();
  if (!delta) return;
  // With the caret in a non-empty block at [2], the divider goes to [3] and the caret to the
  // paragraph at [4]. If the block is empty, they are [2] and [3]. No block is deleted here.
  const Path insertPath = delta->isEmpty() ? path : path.next();
  Transaction transaction = editorState.transaction();
  // Both nodes are given the same path, and the caret is set one past it, so this relies on the
  // paragraph ending up behind the divider. Keep the two calls in this order.
  transaction.insertNode(insertPath, dividerNode());
  transaction.insertNode(insertPath, paragraphNode());
  transaction.selectionAfter = Selection::single(insertPath.next(), 0);
  editorState.apply(std::move(transaction));
}

// The list from standardSelectionMenuItems holds this same object, so the two can be compared by
// pointer.
const SelectionMenuItemPtr &dividerMenuItem() {
  static const SelectionMenuItemPtr item =
      entry(&L10n::divider, insertDividerAfterSelection, picture(QStringLiteral("divider")),
            {QStringLiteral("horizontal rule"), QStringLiteral("divider")});
  return item;
}

const SelectionMenuItemPtr &tableMenuItem() {
  static const SelectionMenuItemPtr item = entry(
      &L10n::table, [](EditorState &state) { TableMenuItem::insertTable(state); }, picture(QStringLiteral("table")),
      {QStringLiteral("table")});
  return item;
}

const SelectionMenuItems &standardSelectionMenuItems() {
  static const SelectionMenuItems items = [] {
    // Returns an action for one level. The level is copied into it, as the argument is gone by the
    // time the entry is clicked.
    auto heading = [](int level) { return [level](EditorState &state) { insertHeadingAfterSelection(state, level); }; };
    auto image = std::make_shared<SelectionMenuItem>(
        message(&L10n::image),
        [](EditorState &state, SelectionMenuService &menuService, QWidget *context) {
          // The overlay is looked up from the widget that ran the entry; without one, the click
          // does nothing.
          if (Overlay *overlay = rootOverlayOf(context)) showImageMenu(*overlay, state, menuService);
        },
        picture(QStringLiteral("image")), QStringList{QStringLiteral("image")});
    // The menu shows the entries in this order. Keywords stay in lower case, because setKeyword
    // lowercases the typed text but not what it searches. It looks for a part of a keyword, so
    // "h1" finds "heading 1, h1", and "list" finds the bulleted, numbered and checkbox entries
    // together.
    return SelectionMenuItems{
        entry(&L10n::text, [](EditorState &state) { insertNodeAfterSelection(state, paragraphNode()); },
              picture(QStringLiteral("text")), {QStringLiteral("text")}),
        entry(&L10n::heading1, heading(1), picture(QStringLiteral("h1")), {QStringLiteral("heading 1, h1")}),
        entry(&L10n::heading2, heading(2), picture(QStringLiteral("h2")), {QStringLiteral("heading 2, h2")}),
        entry(&L10n::heading3, heading(3), picture(QStringLiteral("h3")), {QStringLiteral("heading 3, h3")}),
        image,
        entry(&L10n::bulletedList, insertBulletedListAfterSelection, picture(QStringLiteral("bulleted_list")),
              {QStringLiteral("bulleted list"), QStringLiteral("list"), QStringLiteral("unordered list")}),
        entry(&L10n::numberedList, insertNumberedListAfterSelection, picture(QStringLiteral("number")),
              {QStringLiteral("numbered list"), QStringLiteral("list"), QStringLiteral("ordered list")}),
        entry(&L10n::checkbox, insertCheckboxAfterSelection, picture(QStringLiteral("checkbox")),
              {QStringLiteral("todo list"), QStringLiteral("list"), QStringLiteral("checkbox list")}),
        entry(&L10n::quote, insertQuoteAfterSelection, picture(QStringLiteral("quote")),
              {QStringLiteral("quote"), QStringLiteral("refer")}),
        dividerMenuItem(),
        tableMenuItem(),
    };
  }();
  return items;
}
