/*
 * Keeps the builders by type and turns nodes into views. A build first looks in the registry for a
 * live view, then tries the builder of the node's type, then the error builder, and ends with a
 * placeholder, so the result is not null. The view context must be set before building, since it
 * is handed to each new view and carries the registry pointer.
 */
#include "engine/editor/block_component/base_component/block_component_renderer.h"

#include <stdexcept>

#include "engine/editor/block_component/base_component/block_action_wrapper.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor/block_component/base_component/placeholder_block_view.h"
#include "engine/infra/tessel_editor_log.h"

BlockComponentRenderer::BlockComponentRenderer(const BlockComponentBuilderMap &builders) { registerAll(builders); }

void BlockComponentRenderer::register_(const QString &type, std::shared_ptr<BlockComponentBuilder> builder) {
  TesselEditorLog::editor().info(QStringLiteral("register block component builder for type(") + type +
                                 QStringLiteral(")"));
  // Both checks come before the insert because the map itself would silently replace an existing
  // builder.
  if (type.isEmpty()) throw std::invalid_argument("type should not be empty");
  if (_builders.contains(type))
    throw std::invalid_argument(QString(QStringLiteral("type(") + type + QStringLiteral(") has been registered")).toStdString());
  _builders.insert(type, std::move(builder));
}

void BlockComponentRenderer::registerAll(const BlockComponentBuilderMap &builders) {
  // Entries are registered one by one, so when one throws, those before it stay registered.
  for (const auto &entry : builders.entries()) register_(entry.first, entry.second);
}

BlockComponentBuilder *BlockComponentRenderer::blockComponentBuilder(const QString &type) const {
  // The map keeps ownership; the pointer is null for an unknown type.
  return _builders.value(type).get();
}

BlockComponentSelectable *BlockComponentRenderer::blockComponentSelectable(const QString &type) const {
  return _builders.value(type).get();
}

void BlockComponentRenderer::setViewContext(BlockViewContext *context) {
  _viewContext = context;
  // Passing null makes the renderer forget its context but leaves the registry pointer in the old
  // one untouched.
  if (context) context->registry = &_registry;
}

BlockViewPtr BlockComponentRenderer::build(const NodePtr &node, BlockViewPtr footer) {
  // For a node with a live view the footer argument is not used; it reaches builders only through
  // the context of a new build.
  if (BlockView *live = _registry.viewOf(*node)) {
    // A wrapped block is placed through its action-area wrapper.
    if (BlockView *wrapper = live->actionWrapper()) return wrapper->shared_from_this();
    return live->shared_from_this();
  }

  const BlockComponentContext context{node, std::move(footer), _viewContext};
  BlockComponentBuilder *errorBuilder = blockComponentBuilder(QString::fromLatin1(errorBlockComponentBuilderKey));
  BlockComponentBuilder *builder = blockComponentBuilder(node->type());
  BlockViewPtr view;
  // Malformed block data is never fatal: a builder that fails counts as one that rejected the node.
  try {
    // The error builder serves unknown types and rejected nodes. When an accepted node's builder
    // throws or returns null, the placeholder is used instead.
    if (builder && builder->validate(*node)) {
      view = builder->build(context);
      // Builders with an action builder show their blocks inside the hover action area.
      if (view && (builder->actionBuilder || builder->actionTrailingBuilder))
        view = std::make_shared<BlockComponentActionWrapper>(context, std::move(view), *builder);
    }
    else if (errorBuilder) view = errorBuilder->build(context);
  } catch (const std::exception &e) {
    TesselEditorLog::editor().info(QStringLiteral("block of type ") + node->type() +
                                   QStringLiteral(" could not be built: ") + QString::fromUtf8(e.what()));
    // Ensures that a failure at any step, including in the error builder or the wrapper, ends at
    // the placeholder.
    view = nullptr;
  }
  if (!view) view = std::make_shared<PlaceholderBlockView>(node, _viewContext);
  return view;
}

QList<BlockViewPtr> BlockComponentRenderer::buildList(const QList<NodePtr> &nodes) {
  QList<BlockViewPtr> views;
  views.reserve(nodes.size());
  // Yields one view per node in the same order, as build falls back to a placeholder instead of
  // skipping a node.
  for (const NodePtr &node : nodes) views.append(build(node));
  return views;
}
