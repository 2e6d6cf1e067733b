/*
 * Puts a tappable checkbox into running text as one ordinary character marked by a text attribute.
 * Insertion and toggling each build a transaction on the editor state, set the caret behind the
 * box and apply it. For display, a run becomes a span that paints an icon instead of the glyph,
 * and its tap handler leads back to the toggle, so the character in the document stays the record
 * of the checked state.
 */
#include "app/blocks/inline_checkbox.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <cmath>

#include "app/blocks/block_palette.h"
#include "app/blocks/rich_block_support.h"
#include "engine/core/document/text_operation.h"
#include "engine/editor_state/editor_state.h"

void insertInlineCheckboxAtCursor(EditorState &editorState) {
  const auto &selection = editorState.selection();
  if (!selection || !selection->isCollapsed()) return;
  const NodePtr node = editorState.getNodeAtPath(selection->start().path());
  if (!node || !node->delta()) return;
  const int offset = selection->start().offset();
  Transaction transaction = editorState.transaction();
  // Replacing zero characters makes this an insertion. The stored offset is not read back here:
  // hasInlineCheckbox() tests just for the key.
  transaction.replaceText(node, offset, 0, QString(QChar(inlineCheckboxUnchecked)), Json{{inlineCheckboxKey, offset}});
  transaction.selectionAfter = Selection::collapsed(Position(node->path(), offset + 1));
  editorState.apply(std::move(transaction));
}

void toggleInlineCheckbox(EditorState &editorState, const NodePtr &node, int offset, bool checked,
                          const Attributes &attributes) {
  Transaction transaction = editorState.transaction();
  // `checked` is the state before the tap, so true writes the unchecked box.
  const QChar box = checked ? QChar(inlineCheckboxUnchecked) : QChar(inlineCheckboxChecked);
  // One UTF-16 unit replaces another, so the offsets of the text behind the box stay the same.
  // Attributes that are not an object become an empty one.
  transaction.replaceText(node, offset, 1, QString(box), attributes.is_object() ? attributes : Json::object());
  transaction.selectionAfter = Selection::collapsed(Position(node->path(), offset + 1));
  editorState.apply(std::move(transaction));
}

bool hasInlineCheckbox(const Attributes &attributes) {
  return attributes.is_object() && attributes.contains(inlineCheckboxKey);
}

namespace detail_inline_checkbox {

// The filled check-box icon in the primary colour, or the empty outline in the on-surface-variant
// colour, filling the box less the room the span leaves on either side.
void paintBox(QPainter &painter, const QRectF &box, bool checked, const BlockColors &colors) {
  painter.setRenderHint(QPainter::Antialiasing);
  // The icon size follows the box height and stays at least 1 even for a flat rectangle.
  const int size = std::max(1, int(std::lround(box.height())));
  paintBlockIcon(painter, box, checked ? QStringLiteral("check_box") : QStringLiteral("check_box_outline_blank"),
                 checked ? colors.primary : colors.onSurfaceVariant, size);
}

}  // namespace detail_inline_checkbox

TextSpan inlineCheckboxSpan(EditorState *state, const Node &node, int offset, const TextInsert &run,
                            const TextSpan &span, const QWidget *editor) {
  const bool checked = run.text().startsWith(QChar(inlineCheckboxChecked));
  qreal fontSize = 16;
  // A pixel size wins over a point size, and the number is used as it stands: 15 gives a box 17
  // wide.
  if (span.style.hasProperty(QTextFormat::FontPixelSize)) fontSize = span.style.property(QTextFormat::FontPixelSize).toReal();
  else if (span.style.hasProperty(QTextFormat::FontPointSize)) fontSize = span.style.doubleProperty(QTextFormat::FontPointSize);
  TextSpan box{run.text().left(1), span.style, {}};
  box.inlineSize = fontSize + 2;
  // The colours are read when the box is drawn: a new theme reaches a text laid out before it.
  box.paintInline = [checked, editor = QPointer<QWidget>(const_cast<QWidget *>(editor))](QPainter &painter,
                                                                                         const QRectF &rect) {
    detail_inline_checkbox::paintBox(painter, rect, checked, blockColors(editor.data()));
  };
  // The handler keeps its own copies, because the run and node references may be gone by the time
  // of the tap.
  const Attributes attributes = run.attributes();
  const Path path = node.path();
  box.onTap = [state, path, offset, checked, attributes](Qt::KeyboardModifiers) {
    if (!state) return false;
    // The node is looked up again at tap time; when the path leads nowhere the tap is reported as
    // unhandled.
    const NodePtr target = state->getNodeAtPath(path);
    if (!target) return false;
    toggleInlineCheckbox(*state, target, offset, checked, attributes);
    return true;
  };
  return box;
}
