#pragma once
// The bulleted item: a bullet that changes with the nesting depth among bulleted items
// ("●", "◯", "□", then again).
#include <QStringList>

#include "engine/editor/block_component/base_component/block_component_builder.h"
#include "engine/editor/block_component/base_component/text_block_component_view.h"

class BulletedListBlockComponentBuilder : public BlockComponentBuilder {
 public:
  explicit BulletedListBlockComponentBuilder(BlockComponentConfiguration configuration = {});
  BlockViewPtr build(const BlockComponentContext &context) override;
};

namespace BulletedListIcon {
const QStringList &bulletedListIcons();
// Ancestors of type "bulleted_list" (others are skipped, not stopped at).
int level(const Node &node);
QString icon(const Node &node);
}  // namespace BulletedListIcon

class BulletedListBlockComponentWidget : public TextBlockComponentView {
 public:
  BulletedListBlockComponentWidget(NodePtr node, BlockViewContext *context, BlockComponentConfiguration configuration,
                                   bool showActions = false);

 protected:
  std::optional<QSizeF> leadingContentSize() const override;
  void paintLeading(QPainter &painter, const QRectF &box) const override;

 private:
  QFont _bulletFont() const;
};
