#pragma once
// The callout ("callout"): a framed box holding any blocks, with an optional emoji, an optional
// background colour and a collapsed state, changed with the three buttons of its header row.
// Everything lives in the node's data ("collapsed", "emoji", "color") and children.
#include <QColor>
#include <QPointer>
#include <functional>
#include <optional>

#include "app/blocks/block_contract.h"
#include "engine/editor/block_component/base_component/block_component_builder.h"

class QWidget;

namespace CalloutKeys {
inline constexpr const char *type = "callout";
inline constexpr const char *collapsed = "collapsed";
inline constexpr const char *emoji = "emoji";
inline constexpr const char *color = "color";
}  // namespace CalloutKeys

NodePtr calloutNode();
// In place of an empty paragraph, else after the block at the selection; caret in its first child.
void insertCalloutAfterSelection(EditorState &editorState);

// Readings of the data: collapsed only for exactly true; emoji absent or empty: none; colour
// parsed, none when absent or unreadable.
bool calloutCollapsed(const Node &node);
std::optional<QString> calloutEmoji(const Node &node);
std::optional<QColor> calloutColor(const Node &node);
// The collapsed summary: the first child's plain text when it has one that is not empty, else
// `fallback`.
QString calloutSummary(const Node &node, const QString &fallback);
// The "emoji" change for a pick: null (removed) when it equals the current emoji.
Json calloutEmojiChange(const Node &node, const QString &chosen);

// The pickers the header buttons open; each calls back with the choice (an emoji; a colour, or
// none for the standard background) and never when cancelled.
struct CalloutPickers {
  std::function<void(QWidget *anchor, QPoint at, std::function<void(const QString &)> chosen)> pickEmoji;
  std::function<void(QWidget *anchor, QPoint at, std::optional<QColor> current,
                     std::function<void(std::optional<QColor>)> chosen)>
      pickColor;
  // Texts: "Callout", tooltips.
  std::function<QString()> calloutLabel;
  static CalloutPickers standard();
};

class CalloutBlockComponentBuilder : public BlockComponentBuilder {
 public:
  explicit CalloutBlockComponentBuilder(CalloutPickers pickers = CalloutPickers::standard());
  CalloutPickers pickers;
  BlockViewPtr build(const BlockComponentContext &context) override;
};

class CalloutBlockWidget : public BlockView, public TextlessBlockSelectable {
 public:
  static constexpr qreal headerHeight = 36;
  static constexpr qreal buttonSize = 28;
  static constexpr qreal childIndent = 40;

  CalloutBlockWidget(NodePtr node, BlockViewContext *context, BlockComponentConfiguration configuration,
                     CalloutPickers pickers);
  ~CalloutBlockWidget() override;

  void paint(QPainter &painter, const QRectF &dirty) override;
  SelectableMixin *selectable() override { return this; }
  QList<BlockView *> childViews() const override;
  bool handleTap(const QPointF &local, Qt::KeyboardModifiers modifiers) override;
  std::optional<Qt::CursorShape> cursorShapeAt(const QPointF &local) const override;
  QString toolTipAt(const QPointF &local) const override;

  QRectF toggleButton() const { return _toggle; }
  QRectF emojiButton() const { return _emoji; }
  QRectF colorButton() const { return _color; }
  void toggleCollapsed();
  void pickEmoji();
  void pickColor();

 protected:
  qreal performLayout(qreal width) override;
  void nodeChanged() override;
  const BlockView &selectableView() const override { return *this; }
  std::optional<QRectF> containerBox() const override;

 private:
  void _rebuildChildren();
  void _update(const Attributes &changes);

  BlockComponentConfiguration _configuration;
  CalloutPickers _pickers;
  QList<BlockViewPtr> _children;
  QRectF _box, _toggle, _emoji, _color, _summary;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
