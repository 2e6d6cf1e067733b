/*
 * Shows a to-do item and toggles its stored "checked" attribute, from which the text style and the
 * standard icon are derived. The builder hands its options to each widget it creates, and a tap on
 * the leading area reaches checkOrUncheck, either directly or through a custom checkbox view. The
 * new state goes into the document by transactions; the widget keeps no copy of it. The one thing
 * cached is the custom checkbox, which is dropped whenever the node changes.
 */
#include "engine/editor/block_component/todo_list_block_component/todo_list_block_component.h"

#include <QPainter>

#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor/block_component/base_component/node_text.h"
#include "engine/editor/block_component/rich_text/text_span_extensions.h"
#include "engine/editor/block_component/standard_block_keys.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor/util/editor_svg.h"
#include "engine/editor_state/editor_state.h"

TodoListBlockComponentBuilder::TodoListBlockComponentBuilder(BlockComponentConfiguration configuration,
                                                             TodoListOptions options)
    : BlockComponentBuilder(std::move(configuration)), options(std::move(options)) {
  validate = [](const Node &node) { return hasDeltaList(node); };
}

BlockViewPtr TodoListBlockComponentBuilder::build(const BlockComponentContext &context) {
  return std::make_shared<TodoListBlockComponentWidget>(context.node, context.viewContext, configuration, options,
                                                        showActions(*context.node));
}

TodoListBlockComponentWidget::TodoListBlockComponentWidget(NodePtr node, BlockViewContext *context,
                                                           BlockComponentConfiguration configuration,
                                                           TodoListOptions options, bool showActions)
    : TextBlockComponentView(std::move(node), context, std::move(configuration),
                             Traits{true, QString::fromLatin1(TodoListBlockKeys::type)}, showActions),
      _options(std::move(options)) {}

bool TodoListBlockComponentWidget::checked() const {
  const Attributes &a = node()->attributes();
  const auto it = a.find(TodoListBlockKeys::checked);
  // A missing value or one that is not a boolean, such as the text "true", counts as unchecked.
  return it != a.end() && it->is_boolean() && it->get<bool>();
}

QTextCharFormat TodoListBlockComponentWidget::defaultTextStyle(bool checked) {
  QTextCharFormat format;
  if (checked) {
    format.setForeground(QColor::fromRgba(0xFFBDBDBD));
    format.setFontStrikeOut(true);
  }
  return format;
}

void TodoListBlockComponentWidget::nodeChanged() {
  TextBlockComponentView::nodeChanged();
  // The custom view was built from the node's earlier state. Dropping it makes the next layout,
  // paint or tap call the builder again with the current node.
  _checkbox.reset();
}

std::shared_ptr<BlockActionView> TodoListBlockComponentWidget::_customCheckbox() const {
  if (!_options.checkboxBuilder) return nullptr;
  if (!_checkbox) {
    // The view is created on first use, often from const layout or paint calls, while its toggle
    // has to change the document; hence the cast. The callback holds a plain pointer, so it must
    // not be called after this widget is gone.
    auto *self = const_cast<TodoListBlockComponentWidget *>(this);
    _checkbox = _options.checkboxBuilder(context(), *node(), [self] { self->checkOrUncheck(); });
  }
  return _checkbox;
}

std::optional<QSizeF> TodoListBlockComponentWidget::leadingContentSize() const {
  if (auto custom = _customCheckbox()) return custom->layout();
  return QSizeF(checkboxSize, checkboxSize);
}

void TodoListBlockComponentWidget::paintLeading(QPainter &painter, const QRectF &box) const {
  if (auto custom = _customCheckbox()) {
    const QSizeF size = custom->layout();
    painter.save();
    // Moves the origin so that the view, which paints from its own top left corner, sits in the
    // middle of the box. A 20 by 20 view in a 30 by 30 box starts 5 in from the left and the top.
    painter.translate(box.center() - QPointF(size.width() / 2, size.height() / 2));
    custom->paint(painter);
    painter.restore();
    return;
  }
  const EditorStyle &style = richText().editorStyle();
  // A scale factor of zero or less counts as 1. With a factor of 1.5 the icon's side is 33.
  const qreal side = checkboxSize * (style.textScaleFactor > 0 ? style.textScaleFactor : 1);
  const QRectF icon(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
  EditorSvg::paint(painter, icon, checked() ? QStringLiteral("check") : QStringLiteral("uncheck"), QColor());
}

bool TodoListBlockComponentWidget::tapLeading(Qt::KeyboardModifiers modifiers) {
  // The custom view gets its own origin as the tap position, not the real point, and its answer
  // decides whether the tap counts as handled.
  if (auto custom = _customCheckbox()) return custom->handleTap(QPointF(), modifiers);
  checkOrUncheck();
  return true;
}

TextSpan TodoListBlockComponentWidget::decorateText(const TextSpan &span) const {
  std::optional<QTextCharFormat> style;
  if (_options.checkedStyleBuilder) style = _options.checkedStyleBuilder(checked());
  // The default style steps in both when no style builder is set and when the builder returns
  // none. The chosen style is applied on top of what the base class has already decorated.
  return TextSpanExtensions::updateTextStyle(TextBlockComponentView::decorateText(span),
                                             style.value_or(defaultTextStyle(checked())));
}

bool TodoListBlockComponentWidget::_childToggleHeld() const {
  if (_options.childToggleKeys.isEmpty() || !context()) return false;
  const Qt::KeyboardModifiers held = context()->heldModifiers();
  // One held key from the list is enough. Only these four modifier keys can match; another key in
  // the list has no effect.
  for (Qt::Key key : _options.childToggleKeys) {
    if (key == Qt::Key_Shift && (held & Qt::ShiftModifier)) return true;
    if (key == Qt::Key_Control && (held & Qt::ControlModifier)) return true;
    if (key == Qt::Key_Alt && (held & Qt::AltModifier)) return true;
    if (key == Qt::Key_Meta && (held & Qt::MetaModifier)) return true;
  }
  return false;
}

void TodoListBlockComponentWidget::checkOrUncheck() {
  EditorState *state = editorState();
  if (!state) return;
  // Descendants receive this value rather than being flipped one by one: toggling an unchecked
  // item above a checked one leaves both checked.
  const bool value = !checked();
  Transaction transaction = state->transaction();
  Attributes attributes = Json::object();
  attributes[TodoListBlockKeys::checked] = value;
  transaction.updateNode(node(), attributes);
  // The descendants change first, each in a transaction of its own.
  if (_childToggleHeld()) checkOrUncheckChildren(value, *node());
  state->apply(std::move(transaction), ApplyOptions{}, false, false);
}

void TodoListBlockComponentWidget::checkOrUncheckChildren(bool value, const Node &parent) {
  EditorState *state = editorState();
  if (!state) return;
  for (const NodePtr &child : parent.children()) {
    // Recursion comes before the type test, so to-dos nested under other kinds of block are
    // reached too. Deeper items are changed before the ones above them.
    if (child->hasChildren()) checkOrUncheckChildren(value, *child);
    if (child->type() != QLatin1String(TodoListBlockKeys::type)) continue;
    Transaction transaction = state->transaction();
    Attributes attributes = Json::object();
    attributes[TodoListBlockKeys::checked] = value;
    transaction.updateNode(child, attributes);
    // Like the tapped item's own change, the descendants' changes leave the caret where it is.
    state->apply(std::move(transaction), ApplyOptions{}, false, false);
  }
}
