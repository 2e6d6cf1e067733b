/*
 * Reads the picture source, alignment and size of an image node's JSON attributes into a struct
 * for the view, and checks the node's shape; absent or mistyped attributes leave the struct's
 * defaults standing.
 */
#include "engine/editor/block_component/image/image_block_data.h"

#include "engine/core/document/node.h"
#include "engine/editor/block_component/standard_block_keys.h"

namespace {

// Integers pass as numbers too and are converted, so 300 gives 300.0, while the text "300" gives
// none.
std::optional<double> number(const Json &attributes, const char *key) {
  auto it = attributes.find(key);
  if (it == attributes.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

}  // namespace

ImageBlockData ImageBlockData::fromNode(const Node &node) {
  const Json &a = node.attributes();
  ImageBlockData data;
  auto url = a.find(ImageBlockKeys::url);
  if (url != a.end() && url->is_string()) data.source = fromStd(url->get<std::string>());
  auto align = a.find(ImageBlockKeys::align);
  if (align != a.end() && align->is_string()) {
    const std::string value = align->get<std::string>();
    // Any other value, "center" included, matches neither test and leaves the default, centre.
    if (value == "left") data.alignment = ImageAlignment::left;
    if (value == "right") data.alignment = ImageAlignment::right;
  }
  data.width = number(a, ImageBlockKeys::width);
  data.height = number(a, ImageBlockKeys::height);
  return data;
}

Qt::Alignment ImageBlockData::qtAlignment() const {
  switch (alignment) {
    case ImageAlignment::left: return Qt::AlignLeft | Qt::AlignVCenter;
    case ImageAlignment::right: return Qt::AlignRight | Qt::AlignVCenter;
    case ImageAlignment::center: break;
  }
  return Qt::AlignCenter;
}

bool validateImageBlockNode(const Node &node) {
  auto delta = node.attributes().find(BlockComponentKeys::delta);
  // Only an array counts as text, so a null or otherwise mistyped delta still passes.
  const bool hasDelta = delta != node.attributes().end() && delta->is_array();
  return !hasDelta && !node.hasChildren();
}
