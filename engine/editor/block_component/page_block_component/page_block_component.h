#pragma once
// The page: the root of every document. Inside an editor it feeds the editor's positioned list:
// one list item per top-level block (built lazily through the renderer, only for the items the
// list lays out), placed in a column of the editor style's maximum width, padded by its padding
// and centred, plus the footer as the last item. Outside a list (`layout`/`paint` directly) it
// lays all its blocks out in one column.
#include <QPointer>
#include <unordered_map>

#include "engine/editor/block_component/base_component/block_component_builder.h"
#include "engine/toolkit_ext/scrollable_positioned_list/item_view.h"
#include "engine/toolkit_ext/scrollable_positioned_list/scrollable_positioned_list.h"

class ScrollablePositionedList;
struct EditorStyle;

class PageBlockComponentBuilder : public BlockComponentBuilder {
 public:
  BlockViewPtr build(const BlockComponentContext &context) override;
};

// A fixed-height box for the page's footer: a tap there places no caret.
class FooterBlockView : public BlockView {
 public:
  FooterBlockView(NodePtr owner, qreal height) : BlockView(std::move(owner), nullptr), _fixedHeight(height) {}
  void paint(QPainter &, const QRectF &) override {}
  bool ignoresSelectionGestures() const override { return true; }

 protected:
  qreal performLayout(qreal) override { return _fixedHeight; }

 private:
  qreal _fixedHeight;
};

class PageBlockComponent : public BlockView {
 public:
  PageBlockComponent(NodePtr node, BlockViewContext *context, BlockViewPtr footer);
  ~PageBlockComponent() override;

  const BlockViewPtr &footer() const { return _footer; }

  // --- as the editor's list ---
  // Top-level blocks, plus one for the footer.
  int itemCount() const;
  std::shared_ptr<ItemView> itemAt(int index);
  ItemBuilder itemBuilder();
  // The list that shows the items (for the blocks' global positions); not owned.
  void setList(ScrollablePositionedList *list) { _list = list; }
  ScrollablePositionedList *list() const { return _list; }
  // Called when the page's children changed: the list must rebuild and recount.
  void setOnItemsChanged(std::function<void()> callback) { _onItemsChanged = std::move(callback); }

  // --- as one column (outside a list) ---
  void paint(QPainter &painter, const QRectF &dirty) override;
  QList<BlockView *> childViews() const override;

  // The column of one item for a viewport width: (left, width).
  std::pair<qreal, qreal> columnFor(qreal width) const;
  const EditorStyle &editorStyle() const;

 protected:
  qreal performLayout(qreal width) override;
  void nodeChanged() override;

 private:
  BlockViewPtr _footer;
  QPointer<ScrollablePositionedList> _list;
  std::function<void()> _onItemsChanged;
  QList<BlockViewPtr> _column;
  std::unordered_map<const Node *, std::weak_ptr<ItemView>> _items;
  std::weak_ptr<ItemView> _footerItem;
};
