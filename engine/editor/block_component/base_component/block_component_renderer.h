#pragma once
// The renderer turns nodes into block views through the builder registered for each node's type,
// and owns the editor's node -> view registry. The editor view makes one from its builder map,
// gives it the view context and stores it as the editor state's renderer.
//
// One view per node: while a node's view is alive, `build` answers that same view (its state,
// such as the last text direction, survives), so two views of one node never coexist.
#include <QList>
#include <QString>
#include <memory>

#include "engine/editor/block_component/base_component/block_component_builder.h"
#include "engine/editor/block_component/base_component/block_view_registry.h"

class BlockComponentRendererService {
 public:
  virtual ~BlockComponentRendererService() = default;
  // Fails with std::invalid_argument for an empty or already registered type (map unchanged).
  virtual void register_(const QString &type, std::shared_ptr<BlockComponentBuilder> builder) = 0;
  virtual void registerAll(const BlockComponentBuilderMap &builders) = 0;
  virtual BlockComponentBuilder *blockComponentBuilder(const QString &type) const = 0;
  virtual BlockComponentSelectable *blockComponentSelectable(const QString &type) const = 0;
  virtual BlockViewPtr build(const NodePtr &node, BlockViewPtr footer = nullptr) = 0;
  virtual QList<BlockViewPtr> buildList(const QList<NodePtr> &nodes) = 0;
};

class BlockComponentRenderer : public BlockComponentRendererService {
 public:
  // The type under which a fallback builder for unknown or rejected nodes may be registered.
  static constexpr const char *errorBlockComponentBuilderKey = "errorBlockComponentBuilderKey";

  explicit BlockComponentRenderer(const BlockComponentBuilderMap &builders = {});

  void register_(const QString &type, std::shared_ptr<BlockComponentBuilder> builder) override;
  void registerAll(const BlockComponentBuilderMap &builders) override;
  BlockComponentBuilder *blockComponentBuilder(const QString &type) const override;
  BlockComponentSelectable *blockComponentSelectable(const QString &type) const override;
  // The live view of the node, or a new one from its builder; the placeholder view when no
  // builder accepts the node and no error builder is registered.
  BlockViewPtr build(const NodePtr &node, BlockViewPtr footer = nullptr) override;
  QList<BlockViewPtr> buildList(const QList<NodePtr> &nodes) override;

  const BlockComponentBuilderMap &builders() const { return _builders; }
  BlockViewRegistry &viewRegistry() { return _registry; }
  const BlockViewRegistry &viewRegistry() const { return _registry; }
  // The context every view is built with; set by the editor view before the first build.
  BlockViewContext *viewContext() const { return _viewContext; }
  // Points the context's registry at this renderer's registry.
  void setViewContext(BlockViewContext *context);

 private:
  BlockComponentBuilderMap _builders;
  BlockViewRegistry _registry;
  BlockViewContext *_viewContext = nullptr;
};
