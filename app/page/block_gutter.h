#pragma once
// The block gutter of the note editor page, built on the engine's hover action area: beside every
// block (except the page and the cells of tables) a fold chevron and a drag handle, shown while the
// pointer is over the block. The handle opens the block menu when clicked and carries the block
// (a heading with its section) when dragged; the page paints the drop bar, the dragged block's
// card and the hint of folded blocks through the editor's canvas hooks.
#include <QPointF>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "app/page/block_drag.h"
#include "app/page/block_folding.h"
#include "engine/core/document/node.h"

class AppLocalizations;
class BlockComponentBuilderMap;
class BlockView;
class EditorState;
class QPainter;
class TesselEditor;
struct TesselEditorSettings;

// What one page's gutters share: fold visibility, the running drag and the page's hooks.
class PageInteractions {
 public:
  PageInteractions(EditorState &state, std::function<const AppLocalizations &()> texts,
                   std::function<void(const QString &)> showMessage);
  ~PageInteractions();

  EditorState &state() const { return _state; }
  const AppLocalizations &texts() const { return _texts(); }
  void setEditor(TesselEditor *editor);
  TesselEditor *editor() const;
  FoldVisibility &visibility() { return _visibility; }
  // After each change of the document: the blocks whose visibility changed are laid out again.
  void refreshVisibility(const Transaction *transaction = nullptr);
  // Installs the canvas hooks on the editor's settings.
  void installHooks(TesselEditorSettings &settings);

  // --- drag ---
  void beginDrag(const NodePtr &node, const QPointF &global, const QPointF &grabOffset);
  void updateDrag(const QPointF &global);
  void endDrag(const QPointF &global, bool drop);
  bool dragging() const { return _dragged != nullptr; }
  const DropPlan &dropPlan() const { return _plan; }
  NodePtr dropTarget() const { return _target; }
  // One auto-scroll step (the 16 ms timer calls it).
  void autoScrollTick();
  double autoScrollSpeed() const { return _scrollSpeed; }

  void openBlockMenu(const NodePtr &node, const QPointF &globalBottomLeft);
  void showMessage(const QString &text) const {
    if (_showMessage) _showMessage(text);
  }

 private:
  void paintForeground(QPainter &painter);
  void paintDecoration(QPainter &painter, BlockView &wrapper);
  void repaint();
  // Where the drop bar and the card are painted now, in viewport coordinates: a pointer move
  // repaints only this, before and after.
  std::optional<QRectF> dropBarRect() const;
  QRectF dragCardRect() const;
  QRegion dragDamage() const;

  EditorState &_state;
  std::function<const AppLocalizations &()> _texts;
  std::function<void(const QString &)> _showMessage;
  QPointer<TesselEditor> _editor;
  FoldVisibility _visibility;
  NodePtr _dragged;
  NodePtr _target;
  DropPlan _plan;
  QPointF _pointer;
  QPointF _grabOffset;
  // The card's text and size, fixed for one drag.
  QString _cardText;
  QSizeF _cardSize;
  double _scrollSpeed = 0;
  QTimer _scrollTimer;
};

// Gives every builder but the page's and the table cells' the gutter as its action area.
void withListInteractions(BlockComponentBuilderMap &builders, std::shared_ptr<PageInteractions> interactions);
