/*
 * Builds paragraph views and switches their placeholder with the selection. Each selection change
 * runs _onSelectionChange, which stores the outcome in _showPlaceholder; placeholderText reads
 * that flag when the text options are next made.
 */
#include "engine/editor/block_component/paragraph_block_component/paragraph_block_component.h"

#include "engine/editor/block_component/base_component/node_text.h"
#include "engine/editor/block_component/standard_block_keys.h"
#include "engine/editor_state/editor_state.h"

ParagraphBlockComponentBuilder::ParagraphBlockComponentBuilder(BlockComponentConfiguration configuration)
    : BlockComponentBuilder(std::move(configuration)) {
  validate = [](const Node &node) { return hasDeltaList(node); };
}

BlockViewPtr ParagraphBlockComponentBuilder::build(const BlockComponentContext &context) {
  return std::make_shared<ParagraphBlockComponentWidget>(context.node, context.viewContext, configuration,
                                                         showActions(*context.node));
}

ParagraphBlockComponentWidget::ParagraphBlockComponentWidget(NodePtr node, BlockViewContext *context,
                                                             BlockComponentConfiguration configuration, bool showActions)
    : TextBlockComponentView(std::move(node), context, std::move(configuration),
                             Traits{true, QString::fromLatin1(ParagraphBlockKeys::type)}, showActions) {
  // Run once here so that a view built while the selection is already in its block starts with the
  // right placeholder.
  _onSelectionChange();
}

void ParagraphBlockComponentWidget::_onSelectionChange() {
  EditorState *state = editorState();
  const auto &selection = state ? state->selection() : std::optional<Selection>();
  // Both ends must have this block's path, so a selection that starts here and ends in the next
  // block hides the placeholder.
  const bool show = selection && selection->start().path() == selection->end().path() &&
                    selection->start().path() == node()->path();
  // Most selection changes concern other blocks; leaving early spares this one a new layout.
  if (show == _showPlaceholder) return;
  _showPlaceholder = show;
  markOptionsDirty();
  markNeedsLayout();
}

QString ParagraphBlockComponentWidget::placeholderText() const {
  return _showPlaceholder ? TextBlockComponentView::placeholderText() : QStringLiteral(" ");
}
