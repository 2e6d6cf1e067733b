#pragma once
// The common view of the standard text blocks (paragraph, heading, quote and the three lists):
// a padded content box holding a row of an optional leading view (bullet, label, checkbox, quote
// bar) and the block's rich text, aligned by the block's "align"; below it, for blocks that show
// children, the child blocks indented on the side where the first child's text starts. It
// implements the selectable contract by forwarding to its rich text, paints its background, its
// whole-block highlight, its text highlight and its caret, and rebuilds itself when its node or
// (for the caret) the editor's selection changes.
#include <QMetaObject>
#include <memory>

#include "engine/editor/block_component/base_component/block_component_configuration.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/block_component/base_component/default_selectable_mixin.h"
#include "engine/editor/block_component/rich_text/tessel_rich_text.h"

class Cursor;

class TextBlockComponentView : public BlockView, public DefaultSelectableMixin {
 public:
  struct Traits {
    // Shows its children, indented below it.
    bool nestedChildren = false;
    // Names the block's content box ("paragraph", "heading", ...).
    QString blockComponentKey;
  };
  static constexpr qreal leadingMinWidth = 26;
  static constexpr qreal leadingMinHeight = 22;
  static constexpr qreal leadingSpacing = 4;

  TextBlockComponentView(NodePtr node, BlockViewContext *context, BlockComponentConfiguration configuration,
                         Traits traits, bool showActions = false);
  ~TextBlockComponentView() override;

  const BlockComponentConfiguration &configuration() const { return _configuration; }
  const Traits &traits() const { return _traits; }
  TesselRichText &richText() { return _richText; }
  const TesselRichText &richText() const { return _richText; }
  std::optional<Qt::LayoutDirection> lastDirection() const { return _lastDirection; }
  // Padded content box and leading box in block coordinates (after layout).
  QRectF contentRect() const { return _contentRect; }
  QRectF leadingRect() const { return _leadingRect; }

  void paint(QPainter &painter, const QRectF &dirty) override;
  SelectableMixin *selectable() override { return this; }
  QList<BlockView *> childViews() const override;
  bool handleTap(const QPointF &local, Qt::KeyboardModifiers modifiers) override;
  std::optional<Qt::CursorShape> cursorShapeAt(const QPointF &local) const override;

  // The direction from the ambient one, the node and `lastDirection`; remembers it.
  Qt::LayoutDirection calculateTextDirection(std::optional<Qt::LayoutDirection> layoutDirection = std::nullopt);

 protected:
  qreal performLayout(qreal width) override;
  void nodeChanged() override;

  // Hooks of the block types.
  // The leading view's content size (none: no leading view).
  virtual std::optional<QSizeF> leadingContentSize() const { return std::nullopt; }
  // Paints the leading view centred in `box` (block coordinates).
  virtual void paintLeading(QPainter &painter, const QRectF &box) const {}
  // A tap on the leading view; true when handled.
  virtual bool tapLeading(Qt::KeyboardModifiers modifiers) { return false; }
  // Whether the leading view stretches to the text's height (the quote's bar).
  virtual bool leadingStretches() const { return false; }
  // The block's text and placeholder decorators; by default the configuration's styles.
  virtual TextSpan decorateText(const TextSpan &span) const;
  virtual TextSpan decoratePlaceholder(const TextSpan &span) const;
  virtual QString placeholderText() const;
  // The editor's selection changed (before the block repaints).
  virtual void selectionChanged() {}
  // Options changed: rebuild the rich text at the next layout.
  void markOptionsDirty();

  // DefaultSelectableMixin
  const SelectableMixin &forward() const override { return _richText; }
  bool forwardIsLaidOut() const override { return _richText.isLaidOut(); }
  std::optional<QPointF> forwardOffset() const override;
  std::optional<QRectF> blockComponentRect() const override;
  const BlockView &containerView() const override { return *this; }

 private:
  void _rebuildChildren();
  void _refreshOptions();
  void _onSelectionChanged();
  Qt::LayoutDirection _indentDirection() const;

  BlockComponentConfiguration _configuration;
  Traits _traits;
  bool _showActions;
  TesselRichText _richText;
  QList<BlockViewPtr> _children;
  std::optional<Qt::LayoutDirection> _lastDirection;
  bool _optionsDirty = true;
  QRectF _contentRect;
  QRectF _leadingRect;
  std::optional<qreal> _cachedLeft;
  std::unique_ptr<Cursor> _cursor;
  bool _paintedSelection = false;
  QMetaObject::Connection _selectionConnection;
};
