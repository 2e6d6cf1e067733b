#include "app/blocks/inline_checkbox.h"

#include <QPainter>
#include <QPainterPath>

#include "app/blocks/block_palette.h"
#include "engine/core/document/text_operation.h"
#include "engine/editor_state/editor_state.h"

void insertInlineCheckboxAtCursor(EditorState &editorState) {
  const auto &selection = editorState.selection();
  if (!selection || !selection->isCollapsed()) return;
  const NodePtr node = editorState.getNodeAtPath(selection->start().path());
  if (!node || !node->delta()) return;
  const int offset = selection->start().offset();
  Transaction transaction = editorState.transaction();
  transaction.replaceText(node, offset, 0, QString(QChar(inlineCheckboxUnchecked)), Json{{inlineCheckboxKey, offset}});
  transaction.selectionAfter = Selection::collapsed(Position(node->path(), offset + 1));
  editorState.apply(std::move(transaction));
}

void toggleInlineCheckbox(EditorState &editorState, const NodePtr &node, int offset, bool checked,
                          const Attributes &attributes) {
  Transaction transaction = editorState.transaction();
  const QChar box = checked ? QChar(inlineCheckboxUnchecked) : QChar(inlineCheckboxChecked);
  transaction.replaceText(node, offset, 1, QString(box), attributes.is_object() ? attributes : Json::object());
  transaction.selectionAfter = Selection::collapsed(Position(node->path(), offset + 1));
  editorState.apply(std::move(transaction));
}

bool hasInlineCheckbox(const Attributes &attributes) {
  return attributes.is_object() && attributes.contains(inlineCheckboxKey);
}

namespace detail_inline_checkbox {

void paintBox(QPainter &painter, const QRectF &box, bool checked) {
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF r = box.adjusted(box.width() * 0.12, box.height() * 0.12, -box.width() * 0.12, -box.height() * 0.12);
  const qreal radius = r.width() * 0.14;
  if (checked) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    painter.fillPath(path, QColor::fromRgba(BlockPalette::primary));
    painter.setPen(QPen(Qt::white, std::max<qreal>(1.5, r.width() * 0.13), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF{QPointF(r.left() + r.width() * 0.22, r.top() + r.height() * 0.52),
                                   QPointF(r.left() + r.width() * 0.42, r.top() + r.height() * 0.72),
                                   QPointF(r.left() + r.width() * 0.78, r.top() + r.height() * 0.30)});
  } else {
    painter.setPen(QPen(QColor::fromRgba(BlockPalette::onSurfaceVariant), std::max<qreal>(1.5, r.width() * 0.11)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(r, radius, radius);
  }
}

}  // namespace detail_inline_checkbox

TextSpan inlineCheckboxSpan(EditorState *state, const Node &node, int offset, const TextInsert &run,
                            const TextSpan &span) {
  const bool checked = run.text().startsWith(QChar(inlineCheckboxChecked));
  qreal fontSize = 16;
  if (span.style.hasProperty(QTextFormat::FontPixelSize)) fontSize = span.style.property(QTextFormat::FontPixelSize).toReal();
  else if (span.style.hasProperty(QTextFormat::FontPointSize)) fontSize = span.style.doubleProperty(QTextFormat::FontPointSize);
  TextSpan box{run.text().left(1), span.style, {}};
  box.inlineSize = fontSize + 2;
  box.paintInline = [checked](QPainter &painter, const QRectF &rect) { detail_inline_checkbox::paintBox(painter, rect, checked); };
  const Attributes attributes = run.attributes();
  const Path path = node.path();
  box.onTap = [state, path, offset, checked, attributes](Qt::KeyboardModifiers) {
    if (!state) return false;
    const NodePtr target = state->getNodeAtPath(path);
    if (!target) return false;
    toggleInlineCheckbox(*state, target, offset, checked, attributes);
    return true;
  };
  return box;
}
