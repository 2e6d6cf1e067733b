/*
 * Makes two toolbar items whose press is handed to a process-wide callback, so this code needs no
 * knowledge of the popup that opens. Each builder reads the selection once, works out from it
 * whether to highlight the button, and attaches a click handler that carries copies of both
 * results. The handler fetches the hook again at press time, so replacing or clearing a hook also
 * affects buttons already built. The handlers keep a bare EditorState pointer, so the state has to
 * outlive the buttons.
 */
#include "engine/editor/toolbar/items/hooked_toolbar_items.h"

#include "engine/core/document/delta.h"
#include "engine/editor/command/text_transforms.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/editor/toolbar/items/svg_icon_item_widget.h"
#include "engine/editor/toolbar/items/toolbar_item_utils.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/json.h"
#include "engine/l10n/tessel_editor_l10n.h"

namespace {

constexpr const char *kBackgroundColor = "bg_color";

// The one "bg_color" text that every selected run carries, or none.
std::optional<QString> uniformHighlight(const EditorState &editorState, const Selection &selection) {
  std::optional<QString> found;
  bool uniform = true;
  const bool all = NodesExtensions::allSatisfyInSelection(
      editorState.getNodesInSelection(selection), selection, [&](const Delta &delta) {
        // An empty delta has no run that could carry a colour, so one such block makes the whole
        // result none.
        if (delta.isEmpty()) return false;
        for (const TextOperation &op : delta) {
          const Attributes &attributes = op.attributes();
          if (!attributes.is_object()) return false;
          const auto it = attributes.find(kBackgroundColor);
          if (it == attributes.end() || !it->is_string()) return false;
          const QString color = fromStd(it->get<std::string>());
          // A mismatch only clears the flag and nothing sets it again: for runs coloured A, B, A
          // the second run clears it, and ending on the first colour does not bring it back.
          if (found && *found != color) uniform = false;
          found = color;
        }
        return true;
      });
  if (!all || !uniform) return std::nullopt;
  return found;
}

// Leaves onPressed unset: the callers connect to clicked themselves, because their handlers pass
// the button as the popup's anchor and that pointer exists only after construction.
QWidget *button(QWidget *parent, const char *icon, bool highlighted, const QColor &highlightColor,
                const QColor &iconColor) {
  SVGIconItemWidget::Settings settings;
  settings.iconName = QString::fromLatin1(icon);
  settings.highlighted = highlighted;
  settings.highlightColor = highlightColor;
  settings.iconColor = iconColor;
  return new SVGIconItemWidget(std::move(settings), parent);
}

}  // namespace

// Returned by reference, so assigning to the result installs the hook for the whole process. Until
// then the std::function is empty and tests false.
ToolbarLinkMenuHook &toolbarLinkMenuHook() {
  static ToolbarLinkMenuHook hook;
  return hook;
}

ToolbarColorPickerHook &toolbarColorPickerHook() {
  static ToolbarColorPickerHook hook;
  return hook;
}

const ToolbarItemPtr &linkItem() {
  static const ToolbarItemPtr item = std::make_shared<const ToolbarItem>(ToolbarItem{
      QStringLiteral("editor.link"), 4,
      [](EditorState &s) { return bool(toolbarLinkMenuHook()) && onlyShowInSingleSelectionAndTextType(s); },
      [](QWidget *parent, EditorState &editorState, const QColor &highlightColor, const QColor &iconColor,
         const ToolbarTooltipBuilder &tooltipBuilder) {
        const Selection selection = editorState.selection().value_or(Selection());
        const bool isLink = TextTransforms::getDeltaAttributeValueInSelection(editorState, selection).has_value();
        QWidget *view = button(parent, "toolbar/link", isLink, highlightColor, iconColor);
        EditorState *state = &editorState;
        // button() creates an SVGIconItemWidget in every case, which is what makes this unchecked
        // cast valid; the two have to change together.
        auto *svg = static_cast<SVGIconItemWidget *>(view);
        QObject::connect(svg, &QAbstractButton::clicked, svg, [svg, state, selection, isLink] {
          if (const ToolbarLinkMenuHook &hook = toolbarLinkMenuHook()) hook(svg, *state, selection, isLink);
        });
        if (!tooltipBuilder) return view;
        return tooltipBuilder(parent, QStringLiteral("editor.link"), TesselEditorL10n::current().addYourLink(), view);
      }});
  return item;
}

const ToolbarItemPtr &highlightColorItem() {
  static const ToolbarItemPtr item = std::make_shared<const ToolbarItem>(ToolbarItem{
      QStringLiteral("editor.highlight_color"), 4,
      [](EditorState &s) { return bool(toolbarColorPickerHook()) && onlyShowInTextType(s); },
      [](QWidget *parent, EditorState &editorState, const QColor &highlightColor, const QColor &iconColor,
         const ToolbarTooltipBuilder &tooltipBuilder) {
        const Selection selection = editorState.selection().value_or(Selection());
        const std::optional<QString> current = uniformHighlight(editorState, selection);
        QWidget *view = button(parent, "toolbar/highlight", current.has_value(), highlightColor, iconColor);
        EditorState *state = &editorState;
        auto *svg = static_cast<SVGIconItemWidget *>(view);
        QObject::connect(svg, &QAbstractButton::clicked, svg, [svg, state, selection, current] {
          const ToolbarColorPickerHook &hook = toolbarColorPickerHook();
          if (!hook) return;
          // The apply action copies the state pointer and the selection and holds nothing of the
          // button, so a picker can still call it after a rebuild has deleted the button. The
          // colour goes to the captured range, even if the editor's selection has moved since.
          hook(svg, *state, current, [state, selection](const QString &colorHex) {
            TextTransforms::formatDelta(*state, selection, Json{{kBackgroundColor, toStd(colorHex)}});
          });
        });
        if (!tooltipBuilder) return view;
        return tooltipBuilder(parent, QStringLiteral("editor.highlight_color"),
                              TesselEditorL10n::current().highlightColor(), view);
      }});
  return item;
}
