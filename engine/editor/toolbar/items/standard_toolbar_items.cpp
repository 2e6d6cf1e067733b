/*
 * Creates the shared items that convert a block or toggle an inline format. Each item pairs a test
 * for when it is offered with a builder that runs at every rebuild of the bar, reads the current
 * selection, and returns a button whose press handler holds captured copies. The block items go
 * through startNode() and hand TextTransforms::formatNode() a callback that returns the converted
 * copy of a node; the format items call TextTransforms::toggleAttribute() instead. Highlighting is
 * decided at build time, so it stays right only because the bar is rebuilt when the selection
 * changes. The handlers hold a bare EditorState pointer, which has to outlive the buttons.
 */
#include "engine/editor/toolbar/items/standard_toolbar_items.h"

#include <stdexcept>

#include "engine/core/document/delta.h"
#include "engine/editor/block_component/standard_block_keys.h"
#include "engine/editor/command/text_transforms.h"
#include "engine/editor/toolbar/items/svg_icon_item_widget.h"
#include "engine/editor/toolbar/items/toolbar_item_utils.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/json.h"
#include "engine/l10n/tessel_editor_l10n.h"

namespace {

// Each name serves as the item's id suffix, its icon name and the attribute it toggles: "bold"
// gives "editor.bold", "toolbar/bold" and the attribute "bold". The array order is the order of
// the returned list.
const char *const kFormats[] = {"underline", "bold", "italic", "strikethrough", "code"};

// Without a tooltip builder the plain button is returned; with one, the bar receives whatever
// widget the builder makes around it.
QWidget *wrap(QWidget *parent, QWidget *view, const ToolbarTooltipBuilder &tooltipBuilder, const QString &id,
              const QString &message) {
  if (!tooltipBuilder) return view;
  return tooltipBuilder(parent, id, message, view);
}

// The handler travels in the settings rather than through a separate connection, so an exception
// it throws is caught and logged by SVGIconItemWidget.
QWidget *iconButton(QWidget *parent, const QString &iconName, bool highlighted, const QColor &highlightColor,
                    const QColor &iconColor, std::function<void()> onPressed) {
  SVGIconItemWidget::Settings settings;
  settings.iconName = iconName;
  settings.highlighted = highlighted;
  settings.highlightColor = highlightColor;
  settings.iconColor = iconColor;
  settings.onPressed = std::move(onPressed);
  return new SVGIconItemWidget(std::move(settings), parent);
}

// The node at the selection's start (the single-block items are only active when it exists).
NodePtr startNode(const EditorState &editorState, Selection *selectionOut) {
  const std::optional<Selection> &selection = editorState.selection();
  // Thrown while the bar is being built, where FloatingToolbarWidget::_rebuild() catches it, logs
  // it and leaves out just this item.
  if (!selection) throw std::logic_error("a toolbar item was built without a selection");
  *selectionOut = *selection;
  NodePtr node = editorState.getNodeAtPath(selection->start().path());
  if (!node) throw std::logic_error("a toolbar item was built without a block at the selection");
  return node;
}

// A node without a delta yields an empty array, so the converted block is still given a delta
// value.
Json deltaJson(const NodePtr &node) {
  const std::optional<Delta> delta = node->delta();
  return delta ? delta->toJson() : Json::array();
}

// A missing key is kept as the key with a null value.
Json attributeOrNull(const NodePtr &node, const char *key) {
  const Attributes &attributes = node->attributes();
  const auto it = attributes.find(key);
  return it == attributes.end() ? Json(nullptr) : *it;
}

bool levelEquals(const NodePtr &node, int level) {
  const Attributes &attributes = node->attributes();
  const auto it = attributes.find(HeadingBlockKeys::level);
  // Compared as a double so that a level stored as 2 or as 2.0 both match level 2; a missing level
  // or one stored as text matches none.
  return it != attributes.end() && it->is_number() && it->get<double>() == level;
}

ToolbarItemPtr makeParagraphItem() {
  return std::make_shared<const ToolbarItem>(ToolbarItem{
      QStringLiteral("editor.paragraph"), 1, [](EditorState &s) { return onlyShowInSingleSelectionAndTextType(s); },
      [](QWidget *parent, EditorState &editorState, const QColor &highlightColor, const QColor &iconColor,
         const ToolbarTooltipBuilder &tooltipBuilder) {
        Selection selection;
        const NodePtr node = startNode(editorState, &selection);
        const bool highlighted = node->type() == QLatin1String(ParagraphBlockKeys::type);
        // The text is captured when the button is built, and the press writes this copy rather
        // than reading the node again. A single delta is enough because the item is offered only
        // for a selection inside one block.
        const Json delta = deltaJson(node);
        EditorState *state = &editorState;
        QWidget *view = iconButton(parent, QStringLiteral("toolbar/text"), highlighted, highlightColor, iconColor,
                                   [state, selection, delta] {
                                     // The inner callback borrows delta by reference from the
                                     // press handler, so it is valid only while formatNode() is
                                     // running and must not be kept.
                                     TextTransforms::formatNode(*state, selection, [&delta](const NodePtr &n) {
                                       // Background and direction are read from the node being
                                       // converted, at press time, unlike the captured delta.
                                       return n->copyWith(
                                           QString::fromLatin1(ParagraphBlockKeys::type), std::nullopt,
                                           Json{{BlockComponentKeys::delta, delta},
                                                {BlockComponentKeys::backgroundColor,
                                                 attributeOrNull(n, BlockComponentKeys::backgroundColor)},
                                                {BlockComponentKeys::textDirection,
                                                 attributeOrNull(n, BlockComponentKeys::textDirection)}});
                                     });
                                   });
        return wrap(parent, view, tooltipBuilder, QStringLiteral("editor.paragraph"), TesselEditorL10n::current().text());
      }});
}

ToolbarItemPtr makeHeadingItem(int level) {
  const QString id = QStringLiteral("editor.h%1").arg(level);
  return std::make_shared<const ToolbarItem>(ToolbarItem{
      id, 1, [](EditorState &s) { return onlyShowInSingleSelectionAndTextType(s); },
      [id, level](QWidget *parent, EditorState &editorState, const QColor &highlightColor, const QColor &iconColor,
                  const ToolbarTooltipBuilder &tooltipBuilder) {
        Selection selection;
        const NodePtr node = startNode(editorState, &selection);
        // Both type and level must match: on a level 2 heading the h1 button stays unhighlighted,
        // so pressing it changes the level instead of removing the heading.
        const bool highlighted = node->type() == QLatin1String(HeadingBlockKeys::type) && levelEquals(node, level);
        const Json delta = deltaJson(node);
        EditorState *state = &editorState;
        QWidget *view = iconButton(
            parent, QStringLiteral("toolbar/h%1").arg(level), highlighted, highlightColor, iconColor,
            [state, selection, delta, level, highlighted] {
              TextTransforms::formatNode(*state, selection, [&](const NodePtr &n) {
                // A highlighted button works as a switch back: pressing h2 on a level 2 heading
                // makes it a paragraph, while pressing it on any other block makes a level 2
                // heading.
                const char *type = highlighted ? ParagraphBlockKeys::type : HeadingBlockKeys::type;
                return n->copyWith(QString::fromLatin1(type), std::nullopt,
                                   Json{{HeadingBlockKeys::level, level},
                                        {BlockComponentKeys::backgroundColor,
                                         attributeOrNull(n, BlockComponentKeys::backgroundColor)},
                                        {BlockComponentKeys::textDirection,
                                         attributeOrNull(n, BlockComponentKeys::textDirection)},
                                        {BlockComponentKeys::delta, delta}});
              });
            });
        return wrap(parent, view, tooltipBuilder, id, levelToTooltips(level));
      }});
}

ToolbarItemPtr makeQuoteItem() {
  return std::make_shared<const ToolbarItem>(ToolbarItem{
      QStringLiteral("editor.quote"), 3, [](EditorState &s) { return onlyShowInSingleSelectionAndTextType(s); },
      [](QWidget *parent, EditorState &editorState, const QColor &highlightColor, const QColor &iconColor,
         const ToolbarTooltipBuilder &tooltipBuilder) {
        Selection selection;
        const NodePtr node = startNode(editorState, &selection);
        const bool highlighted = node->type() == QLatin1String(QuoteBlockKeys::type);
        EditorState *state = &editorState;
        QWidget *view = iconButton(parent, QStringLiteral("toolbar/quote"), highlighted, highlightColor, iconColor,
                                   [state, selection, highlighted] {
                                     // Only the type is passed to copyWith(), with no attributes,
                                     // so unlike the paragraph and heading items this one captures
                                     // no delta. Pressing it on a quote turns the block back into
                                     // a paragraph.
                                     TextTransforms::formatNode(*state, selection, [highlighted](const NodePtr &n) {
                                       return n->copyWith(QString::fromLatin1(highlighted ? ParagraphBlockKeys::type
                                                                                          : QuoteBlockKeys::type));
                                     });
                                   });
        return wrap(parent, view, tooltipBuilder, QStringLiteral("editor.quote"), TesselEditorL10n::current().quote());
      }});
}

// Offered for any text selection, including one across several blocks, so it does not use
// startNode() and depends on no single node.
ToolbarItemPtr makeFormatItem(const QString &name) {
  return std::make_shared<const ToolbarItem>(ToolbarItem{
      QStringLiteral("editor.") + name, 2, [](EditorState &s) { return onlyShowInTextType(s); },
      [name](QWidget *parent, EditorState &editorState, const QColor &highlightColor, const QColor &iconColor,
             const ToolbarTooltipBuilder &tooltipBuilder) {
        const std::optional<Selection> &selection = editorState.selection();
        // Without a selection the button is simply built unhighlighted, where the block items
        // would throw.
        const bool highlighted = selection && isFormatOnInSelection(editorState, *selection, name);
        EditorState *state = &editorState;
        // No selection is captured: toggleAttribute() is given only the state and the name, so the
        // press is not tied to the range seen at build time as the block items are.
        QWidget *view = iconButton(parent, QStringLiteral("toolbar/") + name, highlighted, highlightColor, iconColor,
                                   [state, name] { TextTransforms::toggleAttribute(*state, name); });
        return wrap(parent, view, tooltipBuilder, name, getTooltipText(name));
      }});
}

}  // namespace

// The same pointer comes back on every call, so callers can recognise an item by comparing
// pointers.
const ToolbarItemPtr &paragraphItem() {
  static const ToolbarItemPtr item = makeParagraphItem();
  return item;
}

const ToolbarItems &headingItems() {
  static const ToolbarItems items{makeHeadingItem(1), makeHeadingItem(2), makeHeadingItem(3)};
  return items;
}

const ToolbarItemPtr &quoteItem() {
  static const ToolbarItemPtr item = makeQuoteItem();
  return item;
}

const ToolbarItems &markdownFormatItems() {
  // The lambda runs once, when the static is initialised on the first call; later calls return the
  // finished list.
  static const ToolbarItems items = [] {
    ToolbarItems list;
    for (const char *name : kFormats) list.append(makeFormatItem(QString::fromLatin1(name)));
    return list;
  }();
  return items;
}
