/*
 * Reads a node's text for display, turning a standard exception from the delta parser into an
 * absent value.
 */
#include "engine/editor/block_component/base_component/node_text.h"

#include <exception>

#include "engine/core/document/node.h"

std::optional<Delta> blockDelta(const Node &node) {
  try {
    return node.delta();
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

QString blockPlainText(const Node &node) {
  const auto delta = blockDelta(node);
  return delta ? delta->toPlainText() : QString();
}

// Looks only at the attribute's type without parsing it, so it can be true where blockDelta
// answers none.
bool hasDeltaList(const Node &node) {
  const Attributes &a = node.attributes();
  const auto it = a.find("delta");
  return it != a.end() && it->is_array();
}
