/*
 * Answers the text range of a block from its node alone and keeps builders in a list searched
 * linearly by type, which preserves registration order.
 */
#include "engine/editor/block_component/base_component/block_component_builder.h"

#include "engine/editor/block_component/base_component/node_text.h"

Position BlockComponentSelectable::start(const Node &node) const { return Position(node.path(), 0); }

Position BlockComponentSelectable::end(const Node &node) const {
  const auto delta = blockDelta(node);
  return Position(node.path(), delta ? int(delta->length()) : 0);
}

BlockComponentBuilderMap::BlockComponentBuilderMap(std::initializer_list<Entry> entries) {
  for (const Entry &e : entries) insert(e.first, e.second);
}

void BlockComponentBuilderMap::insert(const QString &type, std::shared_ptr<BlockComponentBuilder> builder) {
  for (Entry &e : _entries) {
    if (e.first == type) {
      e.second = std::move(builder);
      return;
    }
  }
  _entries.append(Entry(type, std::move(builder)));
}

std::shared_ptr<BlockComponentBuilder> BlockComponentBuilderMap::value(const QString &type) const {
  for (const Entry &e : _entries)
    if (e.first == type) return e.second;
  // A type stored with a null builder gives the same answer as an unknown one, so contains()
  // reports it as absent.
  return nullptr;
}
