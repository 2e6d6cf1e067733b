/*
 * Shows a formula as a block in the note and lets the user insert, scroll and edit it. Layout
 * passes the node's formula to a MathFormulaView, which typesets it and keeps the result, and sets
 * the box that painting, hit tests and scrolling then rely on, so layout has to come first. A tap,
 * or a drag that hardly moved, opens the editor. Its answer arrives through a callback, which
 * checks that its target still exists before it changes the document.
 */
#include "app/blocks/math_block.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "app/blocks/block_palette.h"
#include "app/blocks/math_editor_dialog.h"
#include "app/blocks/rich_block_support.h"
#include "app/widgets/editor_dialog_scope.h"
#include "app/l10n/app_localizations.h"
#include "app/math/math_font.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/block_component/rich_text/tessel_rich_text.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor_state/editor_state.h"
#include "engine/render/selection/selection_area_painter.h"

NodePtr mathNode(const QString &formula) {
  return Node::create(QString::fromLatin1(MathKeys::type), Json{{MathKeys::formula, toStd(formula)}});
}

QString mathFormulaOf(const Node &node) { return jsonString(node.attributes(), MathKeys::formula); }

// Text of spaces alone becomes an empty formula, which the block shows as its "no formula" note.
QString mathDialogResult(const QString &fieldText) { return fieldText.trimmed(); }

namespace detail_math_block {
// Shared by size() and paint(), so the notes are measured in the font they are drawn with.
QFont mathNoteFont() {
  QFont font;
  font.setPixelSize(14);
  font.setItalic(true);
  return font;
}

// The band a pen of `width` would stroke along a rounded rectangle's edge.
QPainterPath outlineRing(const QRectF &box, qreal radius, qreal width) {
  const qreal half = width / 2;
  // The path's default odd-even fill leaves the inner rectangle as a hole. For radius 10 and width
  // 0.8 the outer edge lies 0.4 outside the box with radius 10.4, the inner one 0.4 inside with
  // radius 9.6.
  QPainterPath ring;
  ring.addRoundedRect(box.adjusted(-half, -half, half, half), radius + half, radius + half);
  ring.addRoundedRect(box.adjusted(half, half, -half, -half), radius - half, radius - half);
  return ring;
}
}  // namespace detail_math_block

void MathFormulaView::setFormula(const QString &formula) {
  // Layout calls this every time it runs, so an unchanged formula keeps its typeset result.
  if (_set && formula == _formula) return;
  _set = true;
  _formula = formula;
  if (formula.trimmed().isEmpty()) {
    _state = State::empty;
    _result = {};
    return;
  }
  _result = typesetMath(formula, fontSize);
  _state = _result.ok ? State::typeset : State::invalid;
}

QSizeF MathFormulaView::size() const {
  if (_state == State::typeset) return QSizeF(_result.layout.width, _result.layout.ascent + _result.layout.descent);
  // One fixed text measures both notes, so the size doesn't depend on the language given to
  // paint().
  const QFontMetricsF metrics(detail_math_block::mathNoteFont());
  return QSizeF(metrics.horizontalAdvance(QStringLiteral("Invalid formula")), metrics.height());
}

void MathFormulaView::paint(QPainter &painter, const QRectF &box, const QColor &ink, const QColor &muted,
                            const QColor &error, const QString &noFormulaText, const QString &invalidText,
                            double scroll) const {
  painter.save();
  // Fraction bars and root rules are thinner than a pixel.
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipRect(box);
  if (_state == State::typeset) {
    const std::shared_ptr<const MathFont> font = MathFont::packaged();
    const MathLayout &layout = _result.layout;
    const double height = layout.ascent + layout.descent;
    // A 200 wide formula in a 300 wide box starts 50 in; a 400 wide one with scroll 60 starts 60
    // left of the box and is clipped.
    const double left = layout.width <= box.width() ? box.left() + (box.width() - layout.width) / 2 : box.left() - scroll;
    // The height is centred first, then the ascent leads down to the baseline: in a box 40 high,
    // ascent 20 and descent 8 put it at 6 + 20 = 26.
    const double baseline = box.top() + (box.height() - height) / 2 + layout.ascent;
    if (font) paintMath(painter, layout, *font, QPointF(left, baseline), ink);
  } else {
    painter.setFont(detail_math_block::mathNoteFont());
    painter.setPen(_state == State::empty ? muted : error);
    painter.drawText(box, Qt::AlignCenter, _state == State::empty ? noFormulaText : invalidText);
  }
  painter.restore();
}

void showMathEditor(const RichBlockServices &services, QWidget *parent, const QString &formula,
                    std::function<void(std::optional<QString>)> done) {
  // The hook replaces the dialog entirely; `done` is moved into whichever of the two runs.
  if (services.editFormula) {
    services.editFormula(parent, formula, std::move(done));
    return;
  }
  openMathEditorDialog(parent, formula, std::move(done));
}

void insertMathAfterSelection(EditorState &editorState, const RichBlockServices &services, QWidget *parent) {
  const auto &selection = editorState.selection();
  if (!selection) return;
  const NodePtr current = editorState.getNodeAtPath(selection->start().path());
  if (!current) return;
  // The note keeps its caret while the dialog is open and gets the keyboard back when it closes;
  // a cancelled dialog leaves the note as it was.
  auto scope = std::make_shared<EditorDialogScope>(editorState);
  // Held weakly, so a waiting dialog doesn't keep a removed block alive.
  std::weak_ptr<Node> anchor = current;
  QPointer<QWidget> owner = parent;
  // A QPointer is null both for a destroyed parent and for one that was never given; this flag
  // tells them apart, and only the first stops the insertion.
  const bool hasOwner = parent != nullptr;
  EditorState *state = &editorState;
  showMathEditor(services, parent, QString(), [state, owner, hasOwner, anchor, scope](std::optional<QString> formula) mutable {
    const NodePtr block = anchor.lock();
    // The order matters: a cancelled dialog or a destroyed owner ends the test before the
    // selection is touched. Caret index 1 is the paragraph, the second of the two new blocks.
    if (formula && !(hasOwner && !owner) && scope->restoreSelection() && block)
      placeBlocksAt(*state, block, {mathNode(*formula), paragraphNode()}, false, InsertCaret{1, {}});
    scope.reset();
  });
}

MathBlockComponentBuilder::MathBlockComponentBuilder(RichBlockServices services) : services(std::move(services)) {
  // A math block keeps everything in its attributes, so a node with children isn't valid.
  validate = [](const Node &node) { return !node.hasChildren(); };
}

BlockViewPtr MathBlockComponentBuilder::build(const BlockComponentContext &context) {
  return std::make_shared<MathBlockWidget>(context.node, context.viewContext, configuration, services);
}

MathBlockWidget::MathBlockWidget(NodePtr node, BlockViewContext *context, BlockComponentConfiguration configuration,
                                 RichBlockServices services)
    : BlockView(std::move(node), context), _configuration(std::move(configuration)), _services(std::move(services)) {}

qreal MathBlockWidget::performLayout(qreal width) {
  _view.setFormula(mathFormulaOf(*node()));
  const QMarginsF padding = _configuration.padding(*node());
  // The minimum keeps the box at least 28 + 2 * 14 = 56 high for short formulas and notes.
  const double content = std::max(28.0, _view.size().height());
  // A wider note or a shorter formula can leave the old scroll too large. The limit is worked out
  // from the new width because `_box` still holds the previous layout: without padding, a 500 wide
  // formula at width 400 allows 500 - 372 = 128.
  _scroll = std::clamp(_scroll, 0.0, std::max(0.0, _view.size().width() - (width - padding.left() - padding.right() - 2 * inset)));
  _box = QRectF(padding.left(), padding.top() + margin, std::max<qreal>(0, width - padding.left() - padding.right()),
                content + 2 * inset);
  return _box.bottom() + margin + padding.bottom();
}

std::optional<QRectF> MathBlockWidget::containerBox() const {
  if (!hasLayout()) return std::nullopt;
  return _box;
}

void MathBlockWidget::paint(QPainter &painter, const QRectF &) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const BlockColors colors = blockColors(context() ? context()->widget : nullptr);
  QColor tint = colors.surfaceContainerHighest;
  tint.setAlphaF(0.4);
  painter.setPen(Qt::NoPen);
  painter.setBrush(tint);
  painter.drawRoundedRect(_box, 10, 10);
  // The thin outline filled as a ring rather than stroked: the raster engine strokes a pen this
  // thin pixel by pixel, which made a page of formulas slow to paint.
  painter.fillPath(detail_math_block::outlineRing(_box, 10, 0.8), colors.outlineVariant);
  painter.restore();
  const AppLocalizations &texts = blockTexts(*this);
  _view.paint(painter, _box.adjusted(inset, inset, -inset, -inset), colors.onSurface,
              colors.onSurfaceVariant, colors.error,
              texts.mathNoFormula(), texts.mathInvalid(), _scroll);
  // Painted last, so the highlight lies over the formula and its box.
  if (EditorState *state = editorState(); state && selectionCoversNode(*state, *node())) {
    const EditorStyle *style = state->editorStyle().get();
    paintBlockHighlight(painter, _box, style ? style->selectionColor : TesselRichText::fallbackStyle().selectionColor);
  }
}

double MathBlockWidget::maxScroll() const {
  return std::max(0.0, _view.size().width() - (_box.width() - 2 * inset));
}

bool MathBlockWidget::dragStart(const QPointF &local) {
  // A formula that fits has nothing to scroll, so the drag is declined and handleTap is what opens
  // it.
  if (!_box.contains(local) || maxScroll() <= 0) return false;
  _dragFrom = local.x();
  _dragScroll = _scroll;
  _dragMoved = false;
  return true;
}

void MathBlockWidget::dragUpdate(const QPointF &local) {
  if (!_dragFrom) return;
  // Once past 3 pixels the press stays a drag, even if the pointer returns to where it began.
  if (std::abs(local.x() - *_dragFrom) > 3) _dragMoved = true;
  // Counted from the drag's start, not from the last move, so overshooting an end adds no drift.
  // From scroll 40, moving 50 to the left gives 90, if the limit allows it.
  _scroll = std::clamp(_dragScroll - (local.x() - *_dragFrom), 0.0, maxScroll());
  markNeedsPaint();
}

void MathBlockWidget::dragEnd(const QPointF &local) {
  // Read before `_dragFrom` is cleared, since an end without a start must not count as a tap.
  const bool tap = _dragFrom && !_dragMoved;
  _dragFrom.reset();
  // A press without movement is still a tap on the formula.
  if (tap && _box.contains(local)) edit();
}

bool MathBlockWidget::handleTap(const QPointF &local, Qt::KeyboardModifiers) {
  if (!_box.contains(local)) return false;
  edit();
  return true;
}

std::optional<Qt::CursorShape> MathBlockWidget::cursorShapeAt(const QPointF &local) const {
  if (_box.contains(local)) return Qt::PointingHandCursor;
  return std::nullopt;
}

void MathBlockWidget::edit() {
  EditorState *state = editorState();
  if (!state) return;
  // The answer may come after the view is gone; a weak reference lets the callback notice that.
  std::weak_ptr<BlockView> self = weak_from_this();
  showMathEditor(_services, blockDialogParent(*this), mathFormulaOf(*node()), [self](std::optional<QString> formula) {
    const auto view = self.lock();
    // Still shown: the view lives while its node is in the document.
    if (!formula || !view || !view->node()->parent() || !view->editorState()) return;
    // Only the node is written here; `_view` takes up the new formula when performLayout reads the
    // node again.
    updateBlockData(*view->editorState(), view->node(), Json{{MathKeys::formula, toStd(*formula)}});
  });
}
