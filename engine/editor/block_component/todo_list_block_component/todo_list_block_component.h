#pragma once
// The to-do item: a checkbox before the text; a tap on it toggles "checked" (and, while one of
// `childToggleKeys` is held, every to-do below it). Checked text is grey and struck through.
#include <QList>

#include "engine/editor/block_component/base_component/block_component_builder.h"
#include "engine/editor/block_component/base_component/text_block_component_view.h"

struct TodoListOptions {
  // A style for the text by checked state; none: the default style.
  std::function<std::optional<QTextCharFormat>(bool checked)> checkedStyleBuilder;
  // A view that replaces the standard checkbox: (view context, node, toggle).
  std::function<std::shared_ptr<BlockActionView>(BlockViewContext *, const Node &, std::function<void()>)> checkboxBuilder;
  // Holding one of these keys while toggling toggles the descendant to-dos too.
  QList<Qt::Key> childToggleKeys;
};

class TodoListBlockComponentBuilder : public BlockComponentBuilder {
 public:
  explicit TodoListBlockComponentBuilder(BlockComponentConfiguration configuration = {}, TodoListOptions options = {});
  TodoListOptions options;
  BlockViewPtr build(const BlockComponentContext &context) override;
};

class TodoListBlockComponentWidget : public TextBlockComponentView {
 public:
  static constexpr qreal checkboxSize = 22;
  TodoListBlockComponentWidget(NodePtr node, BlockViewContext *context, BlockComponentConfiguration configuration,
                               TodoListOptions options, bool showActions = false);
  bool checked() const;
  static QTextCharFormat defaultTextStyle(bool checked);
  // The toggle: one transaction, applied without moving the selection.
  void checkOrUncheck();
  void checkOrUncheckChildren(bool value, const Node &node);

 protected:
  std::optional<QSizeF> leadingContentSize() const override;
  void paintLeading(QPainter &painter, const QRectF &box) const override;
  bool tapLeading(Qt::KeyboardModifiers modifiers) override;
  TextSpan decorateText(const TextSpan &span) const override;
  void nodeChanged() override;

 private:
  bool _childToggleHeld() const;
  std::shared_ptr<BlockActionView> _customCheckbox() const;
  TodoListOptions _options;
  mutable std::shared_ptr<BlockActionView> _checkbox;
};
