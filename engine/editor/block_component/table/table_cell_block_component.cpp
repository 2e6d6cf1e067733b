/*
 * Wraps the view of a cell's first child with padding and a minimum height. The content view comes
 * from the editor's renderer, on construction and again when the node changes; layout then sizes
 * and places it, and painting passes through to it. A cell without content still takes up its
 * height but paints nothing.
 */
#include "engine/editor/block_component/table/table_cell_block_component.h"

#include <QPainter>

#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/block_component/table/table_block_validation.h"
#include "engine/editor/block_component/table/util.h"
#include "engine/editor_state/editor_state.h"

TableCellBlockComponentBuilder::TableCellBlockComponentBuilder(BlockComponentConfiguration configuration)
    : BlockComponentBuilder(std::move(configuration)) {
  validate = [](const Node &node) { return validateTableCellBlockNode(node); };
}

BlockViewPtr TableCellBlockComponentBuilder::build(const BlockComponentContext &context) {
  return std::make_shared<TableCelBlockWidget>(context.node, context.viewContext, configuration,
                                               showActions(*context.node));
}

TableCelBlockWidget::TableCelBlockWidget(NodePtr node, BlockViewContext *context,
                                         BlockComponentConfiguration configuration, bool)
    : BlockView(std::move(node), context), _configuration(std::move(configuration)) {
  _rebuildContent();
}

TableCelBlockWidget::~TableCelBlockWidget() {
  // The content is held by a shared pointer and could outlive the cell, so it is released from the
  // cell first.
  if (_content) releaseChild(*_content);
}

void TableCelBlockWidget::nodeChanged() { _rebuildContent(); }

void TableCelBlockWidget::_rebuildContent() {
  BlockViewPtr next;
  EditorState *state = editorState();
  const NodePtr first = node()->childAtIndexOrNull(0);
  if (first && state && state->renderer()) next = state->renderer()->build(first);
  // If the renderer returns the view already held, it must stay attached; a replaced or dropped
  // view is released before the pointer changes.
  if (_content && _content != next) releaseChild(*_content);
  _content = std::move(next);
  // Keeps the offset the view already has; the next layout sets the padded one.
  if (_content) placeChild(*_content, _content->offsetInParent());
}

QList<BlockView *> TableCelBlockWidget::childViews() const {
  if (!_content) return {};
  return {_content.get()};
}

double TableCelBlockWidget::contentHeight() const {
  return _content && _content->hasLayout() ? _content->height() : 0;
}

// The taller of stored height and padded content wins: with 40 stored, content 20 high gives 40
// and content 50 high gives 58.
qreal TableCelBlockWidget::performLayout(qreal width) {
  const double padding = TableView::cellHorizontalPadding;
  double height = 0;
  if (_content) {
    // The floor of 1 keeps the content's width positive in a column no wider than its two
    // paddings.
    height = _content->ensureLayout(std::max<qreal>(1, width - 2 * padding));
    placeChild(*_content, QPointF(padding, verticalPadding));
  }
  // The measured row height is the content's plus 8: the same box whether or not it is stored yet.
  return std::max(TableCellNodeAttributesExtension::cellHeight(*node()), height + 2 * verticalPadding);
}

void TableCelBlockWidget::paint(QPainter &painter, const QRectF &dirty) {
  if (_content) paintChild(painter, *_content, dirty);
}
