#pragma once
// Shows a page's top-level block views in the editor's positioned list: item i is block i, built
// by the renderer, inside the document column (the editor style's maximum width and padding,
// centred); the last item is the page footer, an empty box 72 pixels high. The list is told when
// the page gains or loses blocks.
#include <QHash>
#include <QObject>
#include <memory>

#include "engine/core/document/node.h"
#include "engine/toolkit_ext/scrollable_positioned_list/scrollable_positioned_list.h"

class BlockComponentRenderer;
class EditorScrollController;
class EditorState;

class PageListAdapter {
 public:
  static constexpr double footerHeight = 72;

  PageListAdapter(EditorState &editorState, BlockComponentRenderer &renderer, EditorScrollController &controller);
  ~PageListAdapter();

  // The list for the editor view widget; the adapter keeps feeding it while both live.
  std::unique_ptr<ScrollablePositionedList> createList(PostLayoutQueue &postLayoutQueue, Clock &clock);

  int blockCount() const;
  bool isFooterIndex(int index) const { return index == blockCount(); }

 private:
  ScrollablePositionedList::Configuration _configuration();
  std::shared_ptr<ItemView> _buildItem(int index);
  void _onPageChanged();

  EditorState &_editorState;
  BlockComponentRenderer &_renderer;
  EditorScrollController &_controller;
  NodePtr _page;
  int _pageListener = 0;
  QPointer<ScrollablePositionedList> _list;
  QHash<const Node *, std::weak_ptr<ItemView>> _items;
  std::shared_ptr<ItemView> _footer;
};
