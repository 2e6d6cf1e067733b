/*
 * Maps node addresses to views without owning either, relying on views to add and remove
 * themselves.
 */
#include "engine/editor/block_component/base_component/block_view_registry.h"

BlockView *BlockViewRegistry::viewOf(const Node &node) const {
  const auto it = _views.find(&node);
  return it == _views.end() ? nullptr : it->second;
}

void BlockViewRegistry::add(const Node &node, BlockView *view) { _views[&node] = view; }

void BlockViewRegistry::remove(const Node &node, const BlockView *view) {
  const auto it = _views.find(&node);
  // When a newer view has taken over the node, the older one's destructor must leave that entry
  // alone.
  if (it != _views.end() && it->second == view) _views.erase(it);
}
