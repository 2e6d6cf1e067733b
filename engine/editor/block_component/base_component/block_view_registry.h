#pragma once
// The node -> view registry of one editor: for every node at most one live block view (the
// node's "view key"). Block views enter it when they are made and leave it when they die, so a
// lookup never returns a dead view. Whether the view is currently shown is a separate question
// (BlockView::isMounted); the node operations in engine/editor/extensions answer both.
#include <unordered_map>

class BlockView;
class Node;

class BlockViewRegistry {
 public:
  // The live view of the node, or null.
  BlockView *viewOf(const Node &node) const;
  std::size_t size() const { return _views.size(); }
  // Every live view (in no particular order).
  template <typename F>
  void forEach(F &&visit) const {
    for (const auto &entry : _views) visit(*entry.second);
  }

  // Called by BlockView only. A newer view of the same node replaces the older entry.
  void add(const Node &node, BlockView *view);
  // Removes the entry only when it still names this view.
  void remove(const Node &node, const BlockView *view);

 private:
  std::unordered_map<const Node *, BlockView *> _views;
};
