#pragma once
// How a block type is built: one BlockComponentBuilder per type, registered under the type
// string in the editor's renderer. Builders are shared instances; every field can be replaced
// after construction (by anyone who holds the builder, for every holder).
#include <QList>
#include <QPair>
#include <QString>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "engine/core/document/node.h"
#include "engine/core/location/position.h"
#include "engine/editor/block_component/base_component/block_component_configuration.h"
#include "engine/editor/block_component/base_component/block_view.h"

struct BlockViewContext;

// What a builder receives: the node to build, an optional footer (only the page shows one, after
// its last child) and the editor's view context.
struct BlockComponentContext {
  NodePtr node;
  BlockViewPtr footer;
  BlockViewContext *viewContext = nullptr;
};

// The first and last position of a block of a type, answered without any view.
class BlockComponentSelectable {
 public:
  virtual ~BlockComponentSelectable() = default;
  // (path, 0)
  virtual Position start(const Node &node) const;
  // (path, length of the text); offset 0 without a text.
  virtual Position end(const Node &node) const;
};

// The handle given to action builders: whether the pointer is over the block.
class BlockComponentActionState {
 public:
  virtual ~BlockComponentActionState() = default;
  virtual bool hovering() const = 0;
};

// The content of a block's hover action area (drag handles and the like): a lightweight view
// painted in its own coordinates at the block's leading edge. The pointer hooks get points in
// those coordinates; they reach the view only while it is shown.
class BlockActionView {
 public:
  virtual ~BlockActionView() = default;
  virtual QSizeF layout() = 0;
  virtual void paint(QPainter &painter) = 0;
  virtual bool handleTap(const QPointF &local, Qt::KeyboardModifiers modifiers) { return false; }
  virtual std::optional<Qt::CursorShape> cursorShapeAt(const QPointF &local) const { return std::nullopt; }
  virtual QString toolTipAt(const QPointF &local) const { return {}; }
  virtual void pointerHover(const QPointF &local) {}
  virtual void pointerExit() {}
  // True takes the pointer until the release (a drag handle).
  virtual bool dragStart(const QPointF &local) { return false; }
  virtual void dragUpdate(const QPointF &local) {}
  virtual void dragEnd(const QPointF &local) {}
};
using BlockActionBuilder =
    std::function<std::shared_ptr<BlockActionView>(const BlockComponentContext &, BlockComponentActionState &)>;

class BlockComponentBuilder : public BlockComponentSelectable {
 public:
  explicit BlockComponentBuilder(BlockComponentConfiguration configuration = {})
      : configuration(std::move(configuration)) {}

  // Whether this builder can show the node; rejected nodes get the renderer's fallback.
  std::function<bool(const Node &)> validate = [](const Node &) { return true; };
  // Whether the block shows a hover action area.
  std::function<bool(const Node &)> showActions = [](const Node &) { return false; };
  // Content of the action area and of the view between it and the block; null builds nothing.
  BlockActionBuilder actionBuilder;
  BlockActionBuilder actionTrailingBuilder;
  BlockComponentConfiguration configuration;

  virtual BlockViewPtr build(const BlockComponentContext &context) = 0;
};

// Builders by block type, in registration order.
class BlockComponentBuilderMap {
 public:
  using Entry = QPair<QString, std::shared_ptr<BlockComponentBuilder>>;
  BlockComponentBuilderMap() = default;
  BlockComponentBuilderMap(std::initializer_list<Entry> entries);

  // Adds the entry, or replaces the builder of a type in place (keeping its position).
  void insert(const QString &type, std::shared_ptr<BlockComponentBuilder> builder);
  std::shared_ptr<BlockComponentBuilder> value(const QString &type) const;
  bool contains(const QString &type) const { return value(type) != nullptr; }
  const QList<Entry> &entries() const { return _entries; }
  qsizetype size() const { return _entries.size(); }

 private:
  QList<Entry> _entries;
};
