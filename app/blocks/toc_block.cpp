/*
 * Shows a note's headings as a list and moves the caret to the one that is tapped. Each layout
 * collects the headings afresh from the document and stores them with their rectangles; painting,
 * tapping and the cursor shape then work from that stored list. A transaction only marks the
 * layout as stale, so the list changes at the next layout. Whether the block is collapsed is kept
 * in the node's attributes and not in the widget, so toggling means changing the document.
 */
#include "app/blocks/toc_block.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <functional>

#include "app/blocks/block_palette.h"
#include "app/blocks/rich_block_support.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "app/blocks/callout_block.h"
#include "engine/editor/block_component/base_component/node_text.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/json_number.h"

NodePtr tocNode() { return Node::create(QString::fromLatin1(TocKeys::type), Json{{TocKeys::collapsed, false}}); }

void insertTocAfterSelection(EditorState &editorState) {
  // The table of contents takes no part in selection, so the paragraph after it gives the caret a
  // place to go. Caret index 1 is that second block.
  placeBlocksAtSelection(editorState, {tocNode(), paragraphNode()}, true, InsertCaret{1, {}});
}

QList<NodePtr> documentHeadings(const EditorState &editorState) {
  QList<NodePtr> headings;
  // A std::function, since the lambda has to call itself for the children. The root node is not
  // tested, only what lies below it.
  const std::function<void(const NodePtr &)> visit = [&](const NodePtr &node) {
    if (node->type() == QLatin1String("heading")) headings.append(node);
    for (const NodePtr &child : node->children()) visit(child);
  };
  for (const NodePtr &child : editorState.document().root()->children()) visit(child);
  return headings;
}

QList<TocEntry> tocEntries(const EditorState &editorState) {
  QList<TocEntry> entries;
  for (const NodePtr &heading : documentHeadings(editorState)) {
    TocEntry entry;
    entry.heading = heading;
    const auto it = heading->attributes().find("level");
    // A level that is missing or not a JSON integer, such as 2.5 or "2", counts as 1.
    entry.level = it != heading->attributes().end() && it->is_number_integer() ? int(jsonWholeNumber(*it, 1, 6).value_or(1)) : 1;
    const int depth = std::clamp(int(heading->path().size()) - 1, 0, 6);
    // A level 3 heading nested in one other block has a path of length 2, so depth 1 and an indent
    // of 2 * 14 + 1 * 10 = 38.
    entry.indent = (entry.level - 1) * 14 + depth * 10;
    const auto delta = blockDelta(*heading);
    entry.text = delta ? delta->toPlainText().trimmed() : QString();
    // An empty heading still gets a visible mark, so that its line can be seen and tapped.
    if (entry.text.isEmpty()) entry.text = QStringLiteral("—");
    entry.semiBold = entry.level <= 1;
    entries.append(entry);
  }
  return entries;
}

QString tocHeaderTitle(const QString &title, bool collapsed, int count) {
  // The count stands in for the hidden list: collapsed with 3 headings gives "Table of contents
  // (3)", and opened out gives the plain title.
  if (collapsed && count > 0) return title + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');
  return title;
}

void jumpToHeading(EditorState &editorState, const NodePtr &heading) {
  QList<NodePtr> hiding;
  for (Node *p = heading->parent(); p; p = p->parent()) {
    // Only these types are unfolded. Another ancestor with a "collapsed" attribute is left alone.
    const bool folds = p->type() == QLatin1String(CalloutKeys::type) || p->type() == QLatin1String("todo_list") ||
                       p->type() == QLatin1String("bulleted_list") || p->type() == QLatin1String("numbered_list");
    const auto it = p->attributes().find("collapsed");
    if (folds && it != p->attributes().end() && *it == true && p->parent()) {
      // Walking up meets the innermost block first; prepending puts the outermost first. The
      // lookup by path turns the plain parent pointer into an owning one for the transaction.
      if (const NodePtr node = editorState.getNodeAtPath(p->path())) hiding.prepend(node);
    }
  }
  const Selection caret = Selection::collapsed(Position(heading->path(), 0));
  if (!hiding.isEmpty()) {
    Transaction transaction = editorState.transaction();
    for (const NodePtr &node : hiding) transaction.updateNode(node, Json{{"collapsed", false}});
    transaction.selectionAfter = caret;
    editorState.apply(std::move(transaction));
  }
  // Needed even after the transaction above: when nothing was folded no transaction was applied,
  // and this call is then the only one that sets the caret.
  editorState.updateSelectionWithReason(caret, SelectionUpdateReason::uiEvent);
}

TocBlockComponentBuilder::TocBlockComponentBuilder(TocTexts texts) : texts(std::move(texts)) {}

BlockViewPtr TocBlockComponentBuilder::build(const BlockComponentContext &context) {
  // The view gets its own copies of the texts and the jump, so a change to the builder afterwards
  // reaches only views built later.
  return std::make_shared<TocBlockWidget>(context.node, context.viewContext, configuration, texts, jump);
}

TocBlockWidget::TocBlockWidget(NodePtr node, BlockViewContext *context, BlockComponentConfiguration configuration,
                               TocTexts texts, TocJump jump)
    : BlockView(std::move(node), context),
      _configuration(std::move(configuration)),
      _texts(std::move(texts)),
      _jump(std::move(jump)) {
  // The list is never stored: every transaction of the note may change it.
  if (EditorState *state = editorState())
    _subscription = QObject::connect(state, &EditorState::transactionStream, [this](const TransactionEvent &) {
      markNeedsLayout();
    });
}

// The connection has no context object and its lambda holds `this`, so Qt would not end it with
// the widget. Without this line a later transaction would call into a destroyed object.
TocBlockWidget::~TocBlockWidget() { QObject::disconnect(_subscription); }

QString TocBlockWidget::headerText() const {
  const auto it = node()->attributes().find(TocKeys::collapsed);
  const bool collapsed = it != node()->attributes().end() && *it == true;
  return tocHeaderTitle(_texts.title(), collapsed, _count);
}

// Returns the full height including padding. When collapsed, the entry list stays empty and the
// frame is just the 32 px header.
qreal TocBlockWidget::performLayout(qreal width) {
  const QMarginsF padding = _configuration.padding(*node());
  const qreal boxWidth = std::max<qreal>(0, width - padding.left() - padding.right());
  _header = QRectF(padding.left(), padding.top(), boxWidth, headerHeight);
  _entries.clear();
  EditorState *state = editorState();
  // Collected even when collapsed, because the title then shows their number.
  const QList<TocEntry> entries = state ? tocEntries(*state) : QList<TocEntry>();
  _count = int(entries.size());
  const auto it = node()->attributes().find(TocKeys::collapsed);
  const bool collapsed = it != node()->attributes().end() && *it == true;
  qreal y = _header.bottom();
  if (!collapsed) {
    y += 4;
    QFont font;
    font.setPixelSize(int(entryFont));
    const qreal lineHeight = QFontMetricsF(font).height() + 6;
    if (entries.isEmpty()) {
      // The placeholder line has a null heading. Painting recognises it by that and writes the
      // "empty" text; tapping and the cursor shape pass over it.
      _entries.append({TocEntry{}, QRectF(padding.left() + 12, y, boxWidth - 24, lineHeight)});
      y += lineHeight;
    }
    for (const TocEntry &entry : entries) {
      const qreal left = padding.left() + 12 + entry.indent;
      // With no padding, a box 400 wide and an indent of 38, the entry starts at 50 and is 400 -
      // 12 - 50 - 4 = 334 wide. In a narrow box a deep indent would make this negative, hence the
      // lower bound of 0.
      _entries.append({entry, QRectF(left, y, std::max<qreal>(0, padding.left() + boxWidth - 12 - left - 4), lineHeight)});
      y += lineHeight;
    }
    y += 8;
  }
  _box = QRectF(padding.left(), padding.top(), boxWidth, y - padding.top());
  return y + padding.bottom();
}

void TocBlockWidget::paint(QPainter &painter, const QRectF &) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The window's theme, light or dark.
  const BlockColors colors = blockColors(context() ? context()->widget : nullptr);
  QPainterPath frame;
  // The half-pixel inset puts the 1 px line in the middle of a pixel row, so it stays sharp and
  // inside the box.
  frame.addRoundedRect(_box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  painter.setPen(QPen(colors.outlineVariant, 1));
  painter.drawPath(frame);
  const auto it = node()->attributes().find(TocKeys::collapsed);
  const bool collapsed = it != node()->attributes().end() && *it == true;
  const qreal mid = _header.center().y();
  paintBlockIcon(painter, QRectF(_header.left() + 10, mid - 10, 20, 20),
                 collapsed ? QStringLiteral("chevron_right") : QStringLiteral("expand_more"), colors.onSurfaceVariant, 20);
  paintBlockIcon(painter, QRectF(_header.left() + 34, mid - 9, 18, 18), QStringLiteral("toc"), colors.onSurfaceVariant, 18);
  // The small label style: 11 px, weight 500.
  QFont label;
  label.setPixelSize(11);
  label.setWeight(QFont::Medium);
  painter.setFont(label);
  painter.setPen(colors.onSurfaceVariant);
  painter.drawText(_header.adjusted(60, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, headerText());
  for (const auto &[entry, rect] : _entries) {
    QFont font;
    font.setPixelSize(int(entryFont));
    if (!entry.heading) {
      painter.setFont(font);
      painter.setPen(colors.onSurfaceVariant);
      painter.drawText(rect, Qt::AlignVCenter | Qt::AlignLeft, _texts.empty());
      continue;
    }
    font.setWeight(entry.semiBold ? QFont::DemiBold : QFont::Normal);
    painter.setFont(font);
    painter.setPen(colors.primary);
    // Takes off again the 6 px that layout added to the line height, 3 above and 3 below; the full
    // rectangle stays tappable.
    painter.drawText(rect.adjusted(0, 3, 0, -3), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(font).elidedText(entry.text, Qt::ElideRight, rect.width()));
  }
  painter.restore();
}

bool TocBlockWidget::handleTap(const QPointF &local, Qt::KeyboardModifiers) {
  if (_header.contains(local)) {
    toggleCollapsed();
    return true;
  }
  for (const auto &[entry, rect] : _entries) {
    if (entry.heading && rect.contains(local)) {
      if (EditorState *state = editorState()) {
        // Copied because the jump may change the document and lead to a new layout, which clears
        // `_entries` while `entry` still refers into it.
        const NodePtr heading = entry.heading;
        if (_jump) _jump(*state, heading);
        else jumpToHeading(*state, heading);
      }
      return true;
    }
  }
  // A tap elsewhere inside the frame also returns true, though nothing happens.
  return _box.contains(local);
}

// Must cover the same areas as handleTap, so that the hand appears just where a tap does
// something.
std::optional<Qt::CursorShape> TocBlockWidget::cursorShapeAt(const QPointF &local) const {
  if (_header.contains(local)) return Qt::PointingHandCursor;
  for (const auto &[entry, rect] : _entries)
    if (entry.heading && rect.contains(local)) return Qt::PointingHandCursor;
  return std::nullopt;
}

void TocBlockWidget::toggleCollapsed() {
  EditorState *state = editorState();
  if (!state) return;
  const auto it = node()->attributes().find(TocKeys::collapsed);
  const bool collapsed = it != node()->attributes().end() && *it == true;
  updateBlockData(*state, node(), Json{{TocKeys::collapsed, !collapsed}});
}
