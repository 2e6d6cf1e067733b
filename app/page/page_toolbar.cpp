/*
 * Makes the toolbar items of the page's editors and the actions behind them. Two functions put the
 * items in order, one for the full bar and one for the workspace bar, and
 * `editorWithFloatingToolbar` lays a bar over an editor. An item's builder looks at the selection
 * once to choose icon and highlight, while its click handler looks at the state again when
 * pressed. Items copy the functions they need out of the hooks, so the hooks object may end; the
 * editor state is held by address and must outlive the buttons.
 */
#include "app/page/page_toolbar.h"

#include <QPointer>
#include <QToolButton>

#include "app/editing/block_toolbar_items.h"
#include "app/editing/mark_highlighter.h"
#include "app/editing/note_link_menu.h"
#include "app/editing/note_links.h"
#include "app/settings/text_styles.h"
#include "app/l10n/app_localizations.h"
#include "app/blocks/table_menu.h"
#include "app/theme/material_icons.h"
#include "engine/core/location/selection.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor/toolbar/floating_toolbar.h"
#include "engine/editor/toolbar/items/hooked_toolbar_items.h"
#include "engine/editor/toolbar/items/standard_toolbar_items.h"
#include "engine/editor/toolbar/items/toolbar_item_utils.h"
#include "engine/editor_state/editor_state.h"

namespace detail_page_toolbar {

// The item's button; its tooltip comes only through the bar's tooltip builder, so a bar that
// supplies none (the floating toolbar) shows no tooltips on the application's items either.
QWidget *materialButton(QWidget *parent, const char *icon, bool highlighted, const QColor &highlightColor,
                        const QColor &iconColor, const ToolbarTooltipBuilder &tooltipBuilder, const QString &id,
                        const QString &tooltip, std::function<void()> onPressed) {
  auto *button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setFixedSize(30, 30);
  button->setIconSize(QSize(18, 18));
  // The colour is fixed when the button is made; a changed selection shows once the item is built
  // again.
  button->setIcon(materialIcon(QString::fromLatin1(icon), highlighted ? highlightColor : iconColor, 18));
  button->setCursor(Qt::PointingHandCursor);
  // A screen reader still names the icon.
  button->setAccessibleName(tooltip);
  // With the button as context object, the connection and the stored action end together with it.
  QObject::connect(button, &QToolButton::clicked, button, [onPressed = std::move(onPressed)] { onPressed(); });
  // A tooltip builder may return a widget around the button, so callers have to use the result and
  // not assume it is the QToolButton.
  return tooltipBuilder ? tooltipBuilder(parent, id, tooltip, button) : button;
}

// The builder keeps the `icon` pointer itself, so it has to point to text that lives as long as
// the item, such as a literal.
ToolbarItemPtr blockToggleItem(const char *icon, const QString &id, const QString &tooltip, const QString &type,
                               bool todo) {
  return std::make_shared<const ToolbarItem>(ToolbarItem{
      id, 3, [](EditorState &s) { return onlyShowInTextType(s); },
      [icon, id, tooltip, type, todo](QWidget *parent, EditorState &state, const QColor &highlight, const QColor &color,
                                      const ToolbarTooltipBuilder &tooltipBuilder) -> QWidget * {
        EditorState *target = &state;
        return materialButton(parent, icon, selectionStartIs(state, type), highlight, color, tooltipBuilder, id, tooltip,
                              [target, type, todo] {
                                // Only the to-do item asks for a tick to be written; for other
                                // types the "checked" value is just removed.
                                toggleSelectedBlocks(*target, type, Json::object(), todo ? TodoTick::kept : TodoTick::none);
                              });
      }});
}

}  // namespace detail_page_toolbar

using namespace detail_page_toolbar;

// Looks only at the start of the selection: a range that begins before a link and runs into it
// does not count.
bool inNoteLink(const EditorState &state) {
  if (!state.selection()) return false;
  const NodePtr node = state.getNodeAtPath(state.selection()->start().path());
  return node && noteLinkRunAt(*node, state.selection()->start().offset());
}

// Outside a link a press starts the insertion, or does nothing without an insert function or a
// selection. Inside one it opens the link's menu. The choice is made at the press, so it holds
// even if the caret has moved since the button was drawn.
void pressNoteLinkButton(QWidget *button, EditorState &state,
                         const std::function<void(EditorState &state, const Selection &selection)> &insert,
                         const std::function<void(const QString &noteId, bool newTab)> &openNote) {
  if (!inNoteLink(state)) {
    if (insert && state.selection()) insert(state, *state.selection());
    return;
  }
  std::optional<NoteLinkOpener> opener;
  if (openNote) opener = NoteLinkOpener{openNote};
  // The menu is placed by the middle of the button in screen coordinates. The button may be null
  // by now, or have no size yet; then a default point is passed instead.
  const QPoint centre = button && !button->size().isEmpty() ? button->mapToGlobal(button->rect().center()) : QPoint();
  showNoteLinkMenu(button, state, centre, opener, insert);
}

// Each pair in `extra` has to be present with an equal value: with {"level": 2} a heading of level
// 3 gives false. An empty `extra` leaves the type as the only test.
bool selectionStartIs(const EditorState &state, const QString &type, const Json &extra) {
  if (!state.selection()) return false;
  const NodePtr node = state.getNodeAtPath(state.selection()->start().path());
  if (!node || node->type() != type) return false;
  for (auto it = extra.begin(); it != extra.end(); ++it) {
    const auto value = node->attributes().find(it.key());
    if (value == node->attributes().end() || *value != it.value()) return false;
  }
  return true;
}

void toggleSelectedBlocks(EditorState &state, const QString &type, const Json &extra, TodoTick tick) {
  if (!state.selection()) return;
  // Decided once, from the first block, and applied to the whole selection. For bullets, a
  // selection of bullet and paragraph becomes two paragraphs, while paragraph and bullet becomes
  // two bullets.
  const bool on = selectionStartIs(state, type, extra);
  convertSelectedBlocks(
      state,
      [&](const Node &node) {
        Attributes attributes = node.attributes();
        const auto checked = attributes.find("checked");
        // Read before the attribute is erased on the next line. The erasing is done in both
        // directions, so a to-do turned into a paragraph or a bullet keeps no "checked" value.
        const bool wasChecked = checked != attributes.end() && checked->is_boolean() && checked->get<bool>();
        attributes.erase("checked");
        if (!on) {
          for (auto it = extra.begin(); it != extra.end(); ++it) attributes[it.key()] = it.value();
          // With `kept`, a checked to-do inside a selection that starts with a paragraph stays
          // checked, and the paragraph gets false. A tick value other than `none` and `kept`
          // writes false for all.
          if (tick != TodoTick::none) attributes["checked"] = tick == TodoTick::kept && wasChecked;
        }
        return attributes;
      },
      [&](const Node &) { return on ? QStringLiteral("paragraph") : type; });
}

namespace detail_page_toolbar {

ToolbarItemPtr markItem(const PageToolbarHooks &hooks) {
  auto markStyle = hooks.markStyle;
  auto texts = hooks.texts;
  return std::make_shared<const ToolbarItem>(ToolbarItem{
      QStringLiteral("editor.mark"), 2, [](EditorState &s) { return onlyShowInTextType(s); },
      [markStyle, texts](QWidget *parent, EditorState &state, const QColor &highlight, const QColor &color,
                         const ToolbarTooltipBuilder &tooltipBuilder) -> QWidget * {
        EditorState *target = &state;
        // Read here to decide the highlight and once more in the click handler, so a style changed
        // after the bar was drawn is the one applied.
        const MarkStyle style = markStyle ? markStyle() : MarkStyle::settingsDefault();
        return materialButton(parent, "border_color_outlined", isMarkActive(state, style), highlight, color,
                              tooltipBuilder, QStringLiteral("editor.mark"), texts().markToolbarTip(), [target, markStyle] {
                                applyMarkStyle(*target, markStyle ? markStyle() : MarkStyle::settingsDefault());
                              });
      }});
}

ToolbarItemPtr noteLinkItem(const PageToolbarHooks &hooks) {
  auto insert = hooks.insertNoteLink;
  auto openNote = hooks.openNote;
  auto texts = hooks.texts;
  return std::make_shared<const ToolbarItem>(ToolbarItem{
      QStringLiteral("note_link"), 4, [insert](EditorState &s) { return insert && onlyShowInTextType(s); },
      [insert, openNote, texts](QWidget *parent, EditorState &state, const QColor &highlight, const QColor &color,
                                const ToolbarTooltipBuilder &tooltipBuilder) -> QWidget * {
        EditorState *target = &state;
        const bool inLink = inNoteLink(state);
        // The click handler is made before the widget it needs, so both share this holder, filled
        // once `materialButton` has returned. The QPointer inside turns null when the widget is
        // deleted, which `pressNoteLinkButton` allows for. It holds the returned widget, wrapped
        // or not, and the menu opens at that one.
        auto button = std::make_shared<QPointer<QWidget>>();
        QWidget *made = materialButton(parent, inLink ? "edit" : "add_link", inLink, highlight, color, tooltipBuilder,
                                       QStringLiteral("note_link"),
                                       inLink ? texts().noteLinkEditTooltip() : texts().slashLinkNote(),
                                       [target, insert, openNote, button] {
                                         pressNoteLinkButton(button->data(), *target, insert, openNote);
                                       });
        *button = made;
        return made;
      }});
}

ToolbarItemPtr markdownSourceItem(const PageToolbarHooks &hooks) {
  auto show = hooks.showMarkdownSource;
  auto texts = hooks.texts;
  return std::make_shared<const ToolbarItem>(ToolbarItem{
      QStringLiteral("editor.md_source"), 7, [show](EditorState &) { return bool(show); },
      [show, texts](QWidget *parent, EditorState &state, const QColor &highlight, const QColor &color,
                    const ToolbarTooltipBuilder &tooltipBuilder) -> QWidget * {
        EditorState *target = &state;
        // Passes no tooltip builder, so that the bare button comes back and the width below is set
        // on it, not on a widget around it. The tooltip is added afterwards, in the return.
        QWidget *button = materialButton(parent, "code", false, highlight, color, {}, {}, texts().workspaceSourceToggle(),
                                         [target, show] { show(*target); });
        // The icon with 8 px of room on either side.
        button->setFixedWidth(18 + 2 * 8);
        return tooltipBuilder ? tooltipBuilder(parent, QStringLiteral("editor.md_source"), texts().workspaceSourceToggle(), button)
                              : button;
      }});
}

// Only the last entry passes true, which makes it write a "checked" value when it turns blocks
// into to-dos.
ToolbarItems listToggles() {
  return {blockToggleItem("format_list_bulleted", QStringLiteral("editor.bulleted_list"), QStringLiteral("Bulleted List"),
                          QStringLiteral("bulleted_list"), false),
          blockToggleItem("format_list_numbered", QStringLiteral("editor.numbered_list"), QStringLiteral("Numbered List"),
                          QStringLiteral("numbered_list"), false),
          blockToggleItem("check_box", QStringLiteral("editor.todo_list"), QStringLiteral("Checkbox"),
                          QStringLiteral("todo_list"), true)};
}

}  // namespace detail_page_toolbar

// The order of the chain is the order of the returned list. Items that depend on the page take the
// hooks; the rest come ready made.
ToolbarItems buildEditorToolbarItems(const PageToolbarHooks &hooks) {
  ToolbarItems items{paragraphItem()};
  items << headingItems() << headingFourToolbarItem() << markdownFormatItems() << markItem(hooks)
        << markSettingsToolbarItem() << verticalScriptToolbarItems() << quoteItem() << listToggles()
        << alignmentToolbarItems() << linkItem() << noteLinkItem(hooks) << buildTableCellColorItem()
        << formatToolbarItem();
  return items;
}

ToolbarItems buildWorkspaceToolbarItems(const PageToolbarHooks &hooks) {
  ToolbarItems items{paragraphItem()};
  items << headingItems() << headingFourToolbarItem();
  // The underline item is filtered out by its id, which has to match the engine's exactly. Marks,
  // script positions, alignment, note links and cell colours are not added to this bar either.
  for (const ToolbarItemPtr &item : markdownFormatItems())
    if (item->id != QLatin1String("editor.underline")) items << item;
  items << quoteItem() << listToggles() << linkItem() << markdownSourceItem(hooks);
  return items;
}

// The settings hold the addresses of the state and the scroll controller, so both must outlive the
// returned toolbar. The items are moved in, as the parameter is already the function's own copy.
QWidget *editorWithFloatingToolbar(TesselEditor *editor, EditorState &state, EditorScrollController &controller,
                                   ToolbarItems items) {
  FloatingToolbar::Settings settings;
  settings.items = std::move(items);
  settings.editorState = &state;
  settings.scrollController = &controller;
  return new FloatingToolbar(std::move(settings), editor);
}
