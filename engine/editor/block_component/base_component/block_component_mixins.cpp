/*
 * Reads background, alignment and text direction from a node's attributes. The direction is
 * settled in steps: an explicit value wins, then the block's own text, then a hint from the last
 * known direction or a neighbour, and finally the caller's default. Neighbours set to "auto" are
 * answered by their mounted views, looked up in the registry, instead of being calculated again.
 */
#include "engine/editor/block_component/base_component/block_component_mixins.h"

#include <QRegularExpression>

#include "engine/core/document/node.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/block_component/base_component/block_view_registry.h"
#include "engine/editor/block_component/base_component/node_text.h"
#include "engine/editor/block_component/base_component/selectable_mixin.h"
#include "engine/editor/block_component/standard_block_keys.h"
#include "engine/editor/color/color_extension.h"

namespace {
// A missing attribute and one that is not a string both give none, so callers handle malformed
// data like an unset value.
std::optional<QString> stringAttribute(const Node &node, const char *key) {
  const Attributes &a = node.attributes();
  const auto it = a.find(key);
  if (it == a.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}
}  // namespace

namespace BlockComponentBackgroundColorMixin {
std::optional<BlockDecoration> decoration(const Node &node) {
  const auto value = stringAttribute(node, BlockComponentKeys::backgroundColor);
  if (!value) return std::nullopt;
  return BlockDecoration{tryToColor(*value)};
}
}  // namespace BlockComponentBackgroundColorMixin

namespace BlockComponentAlignMixin {
std::optional<BlockAlignment> alignment(const Node &node) {
  const auto value = stringAttribute(node, BlockComponentKeys::align);
  // An empty optional compares unequal to every string, so an unset attribute falls through to
  // none.
  if (value == QLatin1String("center")) return BlockAlignment::center;
  if (value == QLatin1String("right")) return BlockAlignment::right;
  if (value == QLatin1String("left")) return BlockAlignment::left;
  return std::nullopt;
}
}  // namespace BlockComponentAlignMixin

namespace TesselTextAlign {
TextAlign toTextAlign(BlockAlignment alignment) {
  switch (alignment) {
    case BlockAlignment::center: return TextAlign::center;
    case BlockAlignment::right: return TextAlign::right;
    case BlockAlignment::left: return TextAlign::left;
  }
  // Reached only by a value outside the enumeration; it gives the function a result on every path.
  return TextAlign::left;
}
}  // namespace TesselTextAlign

std::optional<Qt::LayoutDirection> toTextDirection(const QString &value) {
  if (value == QLatin1String("ltr")) return Qt::LeftToRight;
  if (value == QLatin1String("rtl")) return Qt::RightToLeft;
  return std::nullopt;
}

std::optional<Qt::LayoutDirection> determineTextDirection(const QString &text) {
  // Compiled once and shared by every block.
  static const QRegularExpression pattern(QStringLiteral(
      "(?:([\\p{Arabic}\\p{Hebrew}\\p{Syriac}\\p{Thaana}])|([0-9\\p{Armenian}\\p{Bengali}\\p{Bopomofo}\\p{Braille}"
      "\\p{Buhid}\\p{Canadian_Aboriginal}\\p{Cherokee}\\p{Cyrillic}\\p{Devanagari}\\p{Ethiopic}\\p{Georgian}"
      "\\p{Greek}\\p{Gujarati}\\p{Gurmukhi}\\p{Han}\\p{Hangul}\\p{Hanunoo}\\p{Hiragana}\\p{Inherited}\\p{Kannada}"
      "\\p{Katakana}\\p{Khmer}\\p{Lao}\\p{Latin}\\p{Limbu}\\p{Malayalam}\\p{Mongolian}\\p{Myanmar}\\p{Ogham}"
      "\\p{Oriya}\\p{Runic}\\p{Sinhala}\\p{Tagalog}\\p{Tagbanwa}\\p{Tamil}\\p{Telugu}\\p{Thai}\\p{Tibetan}\\p{Yi}]))"));
  // The search stops at the leftmost character that belongs to either group, skipping spaces and
  // punctuation. Hebrew text after a dash is therefore right-to-left, but "12" followed by Hebrew
  // is left-to-right because the digit comes first.
  const QRegularExpressionMatch match = pattern.match(text);
  if (!match.hasMatch()) return std::nullopt;
  // Group 1 holds the right-to-left scripts; its start is -1 when the match came from group 2.
  if (match.capturedStart(1) >= 0) return Qt::RightToLeft;
  return Qt::LeftToRight;
}

namespace {
std::optional<QString> directionValue(const Node &node, bool unsetIsAuto) {
  std::optional<QString> value = stringAttribute(node, BlockComponentKeys::textDirection);
  // Only a missing value becomes "auto"; one that is present but unrecognised is passed on
  // unchanged.
  if (!value && unsetIsAuto) value = QStringLiteral("auto");
  return value;
}

std::optional<Qt::LayoutDirection> neighbourDirection(const Node *node, const BlockViewRegistry *registry,
                                                      bool unsetIsAuto) {
  if (!node) return std::nullopt;
  const auto value = directionValue(*node, unsetIsAuto);
  // An "auto" neighbour has no direction in its attributes, so its view is asked for the one it
  // settled on. Without a registry, a mounted view or a selectable there is no answer, and the
  // caller tries its next source.
  if (value == QLatin1String("auto")) {
    if (!registry) return std::nullopt;
    BlockView *view = registry->viewOf(*node);
    if (!view || !view->isMounted()) return std::nullopt;
    SelectableMixin *selectable = view->selectable();
    if (!selectable) return std::nullopt;
    return selectable->textDirection();
  }
  return value ? toTextDirection(*value) : std::nullopt;
}
}  // namespace

Qt::LayoutDirection calculateNodeDirection(const Node &node, Qt::LayoutDirection defaultDirection,
                                           std::optional<Qt::LayoutDirection> lastDirection,
                                           const BlockViewRegistry *registry, bool unsetIsAuto) {
  const auto value = directionValue(node, unsetIsAuto);
  if (value && *value != QLatin1String("auto")) {
    // An unrecognised value does not return here: it goes on to the text and then the default,
    // without a hint.
    if (const auto direction = toTextDirection(*value)) return *direction;
  }
  std::optional<Qt::LayoutDirection> hint;
  if (value == QLatin1String("auto")) {
    // A known last direction takes precedence over the neighbours, so an "auto" block whose text
    // has been emptied keeps its direction.
    if (lastDirection) hint = lastDirection;
    else {
      const NodePtr previous = node.previousSibling();
      hint = neighbourDirection(previous.get(), registry, unsetIsAuto);
      // The parent is asked only when the previous sibling is missing or gives no direction.
      if (!hint) hint = neighbourDirection(node.parent(), registry, unsetIsAuto);
    }
  }
  const auto delta = blockDelta(node);
  const QString text = delta ? delta->toPlainText() : QString();
  // The text counts only when a value is set. A block with no "textDirection" and unsetIsAuto
  // false gets the default even if its text is Arabic.
  if (value && !text.isEmpty()) {
    if (const auto direction = determineTextDirection(text)) return *direction;
    // Text such as "..." has no deciding character, so it is treated like empty text.
    return hint.value_or(defaultDirection);
  }
  return hint.value_or(defaultDirection);
}
