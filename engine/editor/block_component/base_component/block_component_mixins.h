#pragma once
// The presentation rules that block views share, read from the block attributes "bgColor",
// "align" and "textDirection" of a node: background decoration, alignment and text direction.
#include <QColor>
#include <QString>
#include <Qt>
#include <optional>

#include "engine/editor/block_component/base_component/block_component_configuration.h"

class BlockViewRegistry;
class Node;

// A block's background: present when the node has "bgColor"; without fill when the value
// cannot be read as a colour.
struct BlockDecoration {
  std::optional<QColor> fill;
};
namespace BlockComponentBackgroundColorMixin {
std::optional<BlockDecoration> decoration(const Node &node);
}

enum class BlockAlignment { left, center, right };
namespace BlockComponentAlignMixin {
// "left", "center", "right"; anything else: none (the block's default).
std::optional<BlockAlignment> alignment(const Node &node);
}
namespace TesselTextAlign {
// centre -> centred text, right -> right-aligned, everything else -> left-aligned.
TextAlign toTextAlign(BlockAlignment alignment);
}

// "ltr" -> left-to-right, "rtl" -> right-to-left, anything else none.
std::optional<Qt::LayoutDirection> toTextDirection(const QString &value);
// The first character of a right-to-left script (Arabic, Hebrew, Syriac, Thaana) or of a
// left-to-right script or a digit decides; none when the text has neither.
std::optional<Qt::LayoutDirection> determineTextDirection(const QString &text);
// The direction of a node from its "textDirection", its text and (for "auto") its neighbours,
// whose mounted views are found through `registry` (may be null: no neighbour answers).
// `unsetIsAuto`: a block without a "textDirection" is decided as an "auto" one.
Qt::LayoutDirection calculateNodeDirection(const Node &node, Qt::LayoutDirection defaultDirection,
                                           std::optional<Qt::LayoutDirection> lastDirection,
                                           const BlockViewRegistry *registry, bool unsetIsAuto = false);
