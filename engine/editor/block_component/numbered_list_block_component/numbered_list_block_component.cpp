/*
 * Builds numbered list items and works out their labels from the document tree. No computed number
 * is stored: leadingContentSize and paintLeading both call levelString, which walks the node's
 * siblings for the count and its ancestors for the style. Both also take their font from
 * _labelFormat, so the room measured for a label fits the text drawn in it.
 */
#include "engine/editor/block_component/numbered_list_block_component/numbered_list_block_component.h"

#include <QFontMetricsF>
#include <QPainter>

#include "engine/editor/block_component/base_component/node_text.h"
#include "engine/editor/block_component/rich_text/text_span_extensions.h"
#include "engine/editor/block_component/standard_block_keys.h"
#include "engine/editor/editor_component/style/editor_style.h"

NumberedListBlockComponentBuilder::NumberedListBlockComponentBuilder(BlockComponentConfiguration configuration)
    : BlockComponentBuilder(std::move(configuration)) {
  validate = [](const Node &node) { return hasDeltaList(node); };
}

BlockViewPtr NumberedListBlockComponentBuilder::build(const BlockComponentContext &context) {
  return std::make_shared<NumberedListBlockComponentWidget>(context.node, context.viewContext, configuration,
                                                            showActions(*context.node));
}

namespace NumberedListIconBuilder {

namespace {
bool isNumbered(const Node &node) { return node.type() == QLatin1String(NumberedListBlockKeys::type); }

// Gives the start number only when the attribute exists and holds an integer; a string or a
// fraction counts as absent, and callers then start at 1.
std::optional<int> storedNumber(const Node &node) {
  const Attributes &a = node.attributes();
  const auto it = a.find(NumberedListBlockKeys::number);
  if (it == a.end() || !it->is_number_integer()) return std::nullopt;
  return int(it->get<int64_t>());
}
}  // namespace

// Ancestors of other types are stepped over without ending the walk, so a numbered item inside a
// quote inside a numbered item is still at level 1.
int indexInRootLevel(const Node &node) {
  int level = 0;
  for (const Node *p = node.parent(); p; p = p->parent())
    if (isNumbered(*p)) ++level;
  return level;
}

// Walks back to the first item of the run, so the cost grows with the item's position. Only that
// first item's stored number counts. If it holds 5, the item three places after it gets k = 3 and
// so 5 + 3 = 8.
int indexInSameLevel(const Node &node) {
  NodePtr previous = node.previousSibling();
  if (!previous || !isNumbered(*previous)) return storedNumber(node).value_or(1);
  int k = 0;
  NodePtr first;
  for (NodePtr p = previous; p && isNumbered(*p); p = p->previousSibling()) {
    ++k;
    first = p;
  }
  return storedNumber(*first).value_or(1) + k;
}

// There is no zero digit, hence the n - 1 in both steps: 26 gives "z", while 27 gives "a", leaves
// 26 / 26 = 1, and that puts another "a" in front for "aa".
QString latin(int n) {
  if (n < 1) return QString();
  QString text;
  while (n > 0) {
    text.prepend(QChar('a' + (n - 1) % 26));
    n = (n - 1) / 26;
  }
  return text;
}

QString roman(int n) {
  if (n < 1 || n > 3999) return QString::number(n);
  static const std::pair<int, const char *> table[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"},
                                                       {90, "XC"},  {50, "L"},   {40, "XL"}, {10, "X"},   {9, "IX"},
                                                       {5, "V"},    {4, "IV"},   {1, "I"}};
  QString text;
  // The values must stay in descending order with the subtractive pairs among them, because each
  // is taken greedily: 1994 takes M, CM, XC and IV in turn.
  for (const auto &[value, letters] : table) {
    while (n >= value) {
      text += QLatin1String(letters);
      n -= value;
    }
  }
  return text;
}

// The depth picks the style modulo 3, so level 3 has the same digits as level 0.
QString levelString(const Node &node) {
  const int n = indexInSameLevel(node);
  switch (indexInRootLevel(node) % 3) {
    case 1: return latin(n) + QLatin1Char('.');
    case 2: return roman(n) + QLatin1Char('.');
    default: return QString::number(n) + QLatin1Char('.');
  }
}

}  // namespace NumberedListIconBuilder

NumberedListBlockComponentWidget::NumberedListBlockComponentWidget(NodePtr node, BlockViewContext *context,
                                                                   BlockComponentConfiguration configuration,
                                                                   bool showActions)
    : TextBlockComponentView(std::move(node), context, std::move(configuration),
                             Traits{true, QString::fromLatin1(NumberedListBlockKeys::type)}, showActions) {}

QTextCharFormat NumberedListBlockComponentWidget::_labelFormat() const {
  const EditorStyle &style = richText().editorStyle();
  QTextCharFormat format = TextStyleExtensions::combine(style.textStyleConfiguration.text, configuration().textStyle(*node()));
  // The block's own text style is combined with the editor's before the size is read; 16 stands in
  // when neither sets a pixel size.
  const qreal base = format.hasProperty(QTextFormat::FontPixelSize) ? format.intProperty(QTextFormat::FontPixelSize) : 16;
  // A scale factor of zero or less counts as 1. With a base of 16 and a factor of 1.5 the label
  // gets 24 pixels.
  format.setProperty(QTextFormat::FontPixelSize, int(std::lround(base * (style.textScaleFactor > 0 ? style.textScaleFactor : 1))));
  return format;
}

std::optional<QSizeF> NumberedListBlockComponentWidget::leadingContentSize() const {
  const QFontMetricsF metrics(_labelFormat().font());
  return QSizeF(metrics.horizontalAdvance(NumberedListIconBuilder::levelString(*node())), metrics.ascent() + metrics.descent());
}

void NumberedListBlockComponentWidget::paintLeading(QPainter &painter, const QRectF &box) const {
  const QTextCharFormat format = _labelFormat();
  painter.save();
  painter.setFont(format.font());
  painter.setPen(format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : QColor(0x33, 0x33, 0x33));
  const Qt::LayoutDirection direction = richText().options().textDirection;
  painter.setLayoutDirection(direction);
  painter.drawText(box, Qt::AlignCenter, NumberedListIconBuilder::levelString(*node()));
  painter.restore();
}
