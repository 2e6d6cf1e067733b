/*
 * Supplies the toolbar buttons for alignment, superscript and subscript, heading 4, text format
 * and mark style, and the editor's context menu. Small factories build the items: each couples a
 * test for when it is shown with a builder that reads the editor state, draws the button in its
 * present state and ties the press to an action. The items are made once and shared, so they hold
 * no editor; the state comes in with each build. Changes to blocks go through one transaction per
 * action.
 */
#include "app/editing/block_toolbar_items.h"

#include <QPainter>
#include <QPointer>
#include <QSet>

#include "app/editing/format_dialogs.h"
#include "app/editing/note_links.h"
#include "app/editing/rich_clipboard.h"
#include "app/l10n/app_localizations.h"
#include "app/theme/material_icons.h"
#include "app/l10n/localization_scope.h"
#include "engine/core/location/selection.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor/command/text_transforms.h"
#include "engine/editor/context_menu/context_menu.h"
#include "engine/editor/toolbar/items/svg_icon_item_widget.h"
#include "engine/editor/toolbar/items/toolbar_item_utils.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/detached_task.h"
#include "engine/infra/json_number.h"
#include "engine/infra/log.h"

namespace detail_block_toolbar_items {

using Message = QString (AppLocalizations::*)() const;

// Normalizing puts the start before the end, so a selection dragged backwards gives the same
// blocks. Without a selection the list is empty.
QList<NodePtr> selectedBlocks(const EditorState &state) {
  if (!state.selection()) return {};
  return state.getNodesInSelection(state.selection()->normalized());
}

// A block without an "align" value does not count as left-aligned, so the left button stays unlit
// on it. An empty list answers false, where the loop alone would answer true.
bool allAligned(const EditorState &state, const QString &value) {
  const QList<NodePtr> blocks = selectedBlocks(state);
  if (blocks.isEmpty()) return false;
  for (const NodePtr &node : blocks) {
    const auto align = node->attributes().find("align");
    if (align == node->attributes().end() || !align->is_string() || QString::fromStdString(*align) != value) return false;
  }
  return true;
}

// A toolbar button drawing a Material icon.
QWidget *iconButton(QWidget *parent, const QString &icon, bool highlighted, const QColor &highlight, const QColor &color,
                    std::function<void()> pressed) {
  SVGIconItemWidget::Settings settings;
  // The icon name is captured by value, because painting happens after this call has returned.
  settings.iconBuilder = [icon](QPainter &painter, const QRectF &rect, const QColor &tint) {
    painter.drawPixmap(rect.topLeft(), materialIconPixmap(icon, tint, int(rect.width())));
  };
  settings.highlighted = highlighted;
  settings.highlightColor = highlight;
  settings.iconColor = color;
  settings.onPressed = std::move(pressed);
  return new SVGIconItemWidget(std::move(settings), parent);
}

QWidget *withTooltip(QWidget *parent, const ToolbarTooltipBuilder &tooltip, const QString &id, Message message,
                     const QString &suffix, QWidget *view) {
  if (!tooltip) return view;
  // The message is a pointer to a member function and is resolved here, while the button is built.
  // A shared item thus carries no fixed text and follows the language of the view it is built for.
  return tooltip(parent, id, (viewTexts(parent).*message)() + suffix, view);
}

ToolbarItemPtr alignItem(const char *name, const char *value, const char *icon, Message label) {
  const QString id = QStringLiteral("editor.") + QString::fromLatin1(name);
  const QString align = QString::fromLatin1(value);
  const QString glyph = QString::fromLatin1(icon);
  const QString bare = QString::fromLatin1(name);
  // The builder captures copies of its texts, since the item lives on in a static list long after
  // this call.
  return std::make_shared<ToolbarItem>(ToolbarItem{
      id, 6, [](EditorState &state) { return onlyShowInTextType(state); },
      [align, glyph, bare, label](QWidget *parent, EditorState &state, const QColor &highlight, const QColor &color,
                                  const ToolbarTooltipBuilder &tooltip) {
        // The button can outlive the editor state it was built for; the press then does nothing.
        QPointer<EditorState> guard(&state);
        QWidget *button = iconButton(parent, glyph, allAligned(state, align), highlight, color, [guard, align] {
          if (guard) setBlockAlign(*guard, align);
        });
        return withTooltip(parent, tooltip, bare, label, {}, button);
      }});
}

ToolbarItemPtr scriptItem(const char *name, const char *attribute, const char *icon, Message label) {
  const QString key = QString::fromLatin1(attribute);
  const QString glyph = QString::fromLatin1(icon);
  const QString bare = QString::fromLatin1(name);
  return std::make_shared<ToolbarItem>(ToolbarItem{
      QStringLiteral("editor.") + bare, 2, [](EditorState &state) { return onlyShowInTextType(state); },
      [key, glyph, bare, label](QWidget *parent, EditorState &state, const QColor &highlight, const QColor &color,
                                const ToolbarTooltipBuilder &tooltip) {
        // Only the attributes at the start of the selection decide the highlight: if the script
        // begins further on, the button is unlit. A value that is not a boolean counts as off.
        const std::optional<Attributes> attributes = TextTransforms::getDeltaAttributesInSelectionStart(state);
        bool on = false;
        if (attributes && attributes->is_object()) {
          const auto found = attributes->find(toStd(key));
          on = found != attributes->end() && found->is_boolean() && found->get<bool>();
        }
        QPointer<EditorState> guard(&state);
        QWidget *button = iconButton(parent, glyph, on, highlight, color, [guard, key] {
          if (guard) TextTransforms::toggleAttribute(*guard, key);
        });
        return withTooltip(parent, tooltip, bare, label, {}, button);
      }});
}

ToolbarItemPtr actionItem(const char *id, int group, std::function<bool(EditorState &)> shown, const char *icon,
                          Message tip, std::function<bool(EditorState &)> highlighted,
                          std::function<void(QWidget *view, EditorState &state)> press) {
  const QString name = QString::fromLatin1(id);
  const QString glyph = QString::fromLatin1(icon);
  return std::make_shared<ToolbarItem>(ToolbarItem{
      name, group, std::move(shown),
      [name, glyph, tip, highlighted, press](QWidget *parent, EditorState &state, const QColor &highlight,
                                             const QColor &color, const ToolbarTooltipBuilder &tooltip) {
        QPointer<EditorState> guard(&state);
        QPointer<QWidget> view(parent);
        // An empty test is allowed and means the button is not highlighted.
        QWidget *button = iconButton(parent, glyph, highlighted && highlighted(state), highlight, color,
                                     [guard, view, press] {
                                       // The window is looked up at the press, not at the build,
                                       // and both the view and the state must still exist by then.
                                       if (guard && view) press(view->window(), *guard);
                                     });
        return withTooltip(parent, tooltip, name, tip, {}, button);
      }});
}

// Builds a new node from the two callbacks and does the same for its selected children; an
// unselected child is copied with its own type and attributes. The number and order of the
// children stay the same, which the caller relies on when it restores the selection.
NodePtr convertedCopy(const Node &node, const QSet<const Node *> &selected,
                      const std::function<Attributes(const Node &)> &attributes,
                      const std::function<QString(const Node &)> &type) {
  QList<NodePtr> children;
  for (const NodePtr &child : node.children())
    children << (selected.contains(child.get()) ? convertedCopy(*child, selected, attributes, type) : child->copyWith());
  return Node::create(type(node), attributes(node), children);
}

}  // namespace detail_block_toolbar_items

namespace toolbaritems = detail_block_toolbar_items;

void setBlockAlign(EditorState &state, const QString &value) {
  if (!state.selection()) return;
  // Pressing the button of an alignment that all blocks already have takes it away again: centered
  // blocks go back to left. With a mix of center and right, pressing center makes them all
  // centered.
  const QString next = toolbaritems::allAligned(state, value) ? QStringLiteral("left") : value;
  Transaction transaction = state.transaction();
  for (const NodePtr &node : toolbaritems::selectedBlocks(state)) transaction.updateNode(node, Json{{"align", toStd(next)}});
  transaction.selectionAfter = state.selection();
  state.apply(std::move(transaction));
}

void convertSelectedBlocks(EditorState &state, const std::function<Attributes(const Node &)> &attributes,
                           const std::function<QString(const Node &)> &type) {
  if (!state.selection()) return;
  const Selection before = state.selection()->normalized();
  const QList<NodePtr> blocks = toolbaritems::selectedBlocks(state);
  if (blocks.isEmpty()) return;
  QSet<const Node *> selected;
  for (const NodePtr &node : blocks) selected.insert(node.get());
  // Keeps only the blocks whose parent is not selected as well. With a list item and its child
  // both selected, just the item is kept: its converted copy already contains the converted child,
  // which would otherwise be handled a second time.
  QList<NodePtr> top;
  for (const NodePtr &node : blocks)
    if (!node->parent() || !selected.contains(node->parent())) top << node;
  Transaction transaction = state.transaction();
  // Runs from the last block to the first, so a replacement does not move the blocks still to be
  // done. For blocks at 1 and 2, the copy of 2 goes in at 3 and the old 2 is deleted, which leaves
  // position 1 untouched.
  for (qsizetype i = top.size() - 1; i >= 0; --i) {
    const NodePtr &node = top.at(i);
    transaction.insertNode(node->path().next(), toolbaritems::convertedCopy(*node, selected, attributes, type), false);
    transaction.deleteNode(node);
  }
  // The old selection still fits, because each block is replaced by exactly one block with as many
  // children, so the paths lead to the counterparts.
  transaction.selectionAfter = before;
  state.apply(std::move(transaction));
}

const ToolbarItems &alignmentToolbarItems() {
  using M = AppLocalizations;
  // The arguments are the name, the stored value, the icon and the tooltip text. The name gets
  // "editor." in front as the item's identifier, so the first becomes "editor.align_left".
  static const ToolbarItems items{
      toolbaritems::alignItem("align_left", "left", "format_align_left", &M::tbAlignLeft),
      toolbaritems::alignItem("align_center", "center", "format_align_center", &M::tbAlignCenter),
      toolbaritems::alignItem("align_right", "right", "format_align_right", &M::tbAlignRight),
      toolbaritems::alignItem("align_justify", "justify", "format_align_justify", &M::tbAlignJustify),
  };
  return items;
}

const ToolbarItems &verticalScriptToolbarItems() {
  using M = AppLocalizations;
  // The repeated word fills three separate roles: the name, the text attribute that is toggled and
  // the icon.
  static const ToolbarItems items{
      toolbaritems::scriptItem("superscript", "superscript", "superscript", &M::tbSuperscript),
      toolbaritems::scriptItem("subscript", "subscript", "subscript", &M::tbSubscript),
  };
  return items;
}

const ToolbarItemPtr &headingFourToolbarItem() {
  static const ToolbarItemPtr item = std::make_shared<ToolbarItem>(ToolbarItem{
      QStringLiteral("editor.h4"), 1,
      [](EditorState &state) { return onlyShowInSingleSelectionAndTextType(state); },
      [](QWidget *parent, EditorState &state, const QColor &highlight, const QColor &color,
         const ToolbarTooltipBuilder &tooltip) -> QWidget * {
        // The block at the start of the selection decides the highlight. If there is none, an
        // empty widget is returned, so the toolbar still gets something to place.
        NodePtr node = state.selection() ? state.getNodeAtPath(state.selection()->start().path()) : nullptr;
        if (!node) return new QWidget(parent);
        const auto level = node->attributes().find("level");
        // The type has to be tested along with the level: switching a heading 4 off passes level 4
        // on to the paragraph, so the level alone would keep the button lit.
        const bool active = node->type() == QLatin1String("heading") && level != node->attributes().end() &&
                            jsonWholeNumber(*level, 1, 6) == 4;
        // A block without text content gives an empty list, so the replacement has a "delta" in
        // any case.
        const Json delta = node->attributes().value("delta", Json::array());
        SVGIconItemWidget::Settings settings;
        settings.size = QSize(34, 30);
        settings.iconBuilder = [](QPainter &painter, const QRectF &rect, const QColor &tint) {
          QFont font = painter.font();
          font.setPixelSize(14);
          font.setWeight(QFont::Bold);
          painter.setFont(font);
          painter.setPen(tint);
          // The text may run 4 pixels past the icon area on the left and right, which gives the
          // two characters more room than a square icon has.
          painter.drawText(rect.adjusted(-4, 0, 4, 0), Qt::AlignCenter, QStringLiteral("H4"));
        };
        settings.highlighted = active;
        settings.highlightColor = highlight;
        settings.iconColor = color;
        QPointer<EditorState> guard(&state);
        settings.onPressed = [guard, active, delta] {
          if (!guard) return;
          // Switches between two outcomes: a heading 4 becomes a paragraph, anything else, such as
          // a heading 2, becomes a heading 4. The attributes are built afresh, so only the
          // background color and text direction are taken over from the old block, as null where
          // it has none; another attribute that should survive has to be added here.
          TextTransforms::formatNode(*guard, guard->selection(), [active, delta](const NodePtr &old) {
            Json attributes = Json::object();
            attributes["level"] = 4;
            attributes["bgColor"] = old->attributes().value("bgColor", Json());
            attributes["textDirection"] = old->attributes().value("textDirection", Json());
            attributes["delta"] = delta;
            return old->copyWith(active ? QStringLiteral("paragraph") : QStringLiteral("heading"), std::nullopt, attributes);
          });
        };
        QWidget *button = new SVGIconItemWidget(std::move(settings), parent);
        // The general heading text gets " 4" behind it, so no separate translation is needed for
        // this level.
        return toolbaritems::withTooltip(parent, tooltip, QStringLiteral("editor.h4"), &AppLocalizations::tbHeading,
                                         QStringLiteral(" 4"), button);
      }});
  return item;
}

const ToolbarItemPtr &formatToolbarItem() {
  // The empty braces are the highlight test, so this button is not lit. The popup is a task that
  // outlasts the press, which is why it is started detached.
  static const ToolbarItemPtr item = toolbaritems::actionItem(
      "editor.format_popup", 2, [](EditorState &s) { return onlyShowInTextType(s); }, "format_color_text",
      &AppLocalizations::fmtToolbarTip, {}, [](QWidget *view, EditorState &state) {
        runDetached(showFormatPopup(view, state), lcEditor(), QStringLiteral("format popup"));
      });
  return item;
}

const ToolbarItemPtr &markSettingsToolbarItem() {
  // Built like the format item and in the same group, 2, but it opens the settings of the mark
  // style.
  static const ToolbarItemPtr item = toolbaritems::actionItem(
      "editor.mark_settings", 2, [](EditorState &s) { return onlyShowInTextType(s); }, "tune",
      &AppLocalizations::markSettingsToolbarTip, {}, [](QWidget *view, EditorState &state) {
        runDetached(openMarkStyleSettings(view, state), lcEditor(), QStringLiteral("mark style"));
      });
  return item;
}

ContextMenuGroups editorContextMenuItems() {
  const ContextMenuGroups standard = standardContextMenuItems();
  // The standard menu must have at least one group, with cut, copy and paste at positions 0, 1 and
  // 2: the items below are matched by position alone. If the engine's order changes, the labels no
  // longer fit their actions.
  const QList<ContextMenuItem> &engine = standard.first();
  auto label = [](toolbaritems::Message message) {
    // The label is a function, not a text, so it is looked up in the active editor's language each
    // time it is called.
    return [message] { return (viewTexts(activeEditorContext().data()).*message)(); };
  };
  ContextMenuItem cut{label(&AppLocalizations::editorMenuCut), engine.value(0).onPressed, engine.value(0).isApplicable};
  ContextMenuItem copy{label(&AppLocalizations::editorMenuCopy), engine.value(1).onPressed, engine.value(1).isApplicable};
  // Paste takes only its applicability test from the engine; the action is replaced by the
  // application's own paste. Cut and copy keep the engine's action and change only their label.
  ContextMenuItem paste{label(&AppLocalizations::paste),
                        [](EditorState &state) {
                          runDetached(handleUnifiedPaste(state, activeEditorContext().data()), lcEditor(),
                                      QStringLiteral("paste"));
                        },
                        engine.value(2).isApplicable};
  return {{cut, copy, paste}};
}
