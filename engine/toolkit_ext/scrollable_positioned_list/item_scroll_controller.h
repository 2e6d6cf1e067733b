#pragma once
// Moves a positioned list to an item index. Created detached by its owner; only the list attaches
// and detaches it.
class ScrollablePositionedList;

class ItemScrollController {
 public:
  ItemScrollController() = default;
  ItemScrollController(const ItemScrollController &) = delete;
  ItemScrollController &operator=(const ItemScrollController &) = delete;
  ~ItemScrollController();

  bool isAttached() const { return _list != nullptr; }
  // Shows item `index` with its top edge `alignment` × the viewport height below the viewport's
  // top edge, at once. Throws std::logic_error when detached.
  void jumpTo(int index, double alignment = 0);

 private:
  friend class ScrollablePositionedList;
  ScrollablePositionedList *_list = nullptr;
};
