#pragma once
// The external image gate: while the user has not allowed images from the web, an image block
// whose address is a web address is drawn as a one-line link card instead of the image. The node
// is never changed; every other image goes to the wrapped engine image builder.
#include <memory>
#include <optional>

#include "app/blocks/block_contract.h"
#include "engine/editor/block_component/base_component/block_component_builder.h"

class GatedImageBlockBuilder : public BlockComponentBuilder {
 public:
  GatedImageBlockBuilder(bool allowExternalImages, std::shared_ptr<BlockComponentBuilder> imageBuilder);
  // A web address: "http://", "https://" (the scheme in any letter case) or "//host", which the
  // image loader would fetch from the web too.
  static bool isExternal(const std::optional<QString> &url);

  bool allowExternalImages;
  std::shared_ptr<BlockComponentBuilder> imageBuilder;
  BlockViewPtr build(const BlockComponentContext &context) override;
};

class ExternalImageLinkWidget : public BlockView, public TextlessBlockSelectable {
 public:
  ExternalImageLinkWidget(NodePtr node, BlockViewContext *context, BlockComponentConfiguration configuration);
  QString url() const;
  void paint(QPainter &painter, const QRectF &dirty) override;
  SelectableMixin *selectable() override { return this; }
  bool handleTap(const QPointF &local, Qt::KeyboardModifiers modifiers) override;
  std::optional<Qt::CursorShape> cursorShapeAt(const QPointF &local) const override;

 protected:
  qreal performLayout(qreal width) override;
  const BlockView &selectableView() const override { return *this; }
  std::optional<QRectF> containerBox() const override;

 private:
  BlockComponentConfiguration _configuration;
  QRectF _box;
  QRectF _linkRect;
};
