#pragma once
// A stack of history items that forgets its oldest item once it holds `capacity` of them.
#include <deque>
#include <optional>

#include "engine/history/history_item.h"

class FixedSizeStack {
 public:
  explicit FixedSizeStack(std::size_t capacity = 200) : _capacity(capacity) {}

  void push(HistoryItem item) {
    if (_items.size() >= _capacity) _items.pop_front();
    _items.push_back(std::move(item));
  }
  std::optional<HistoryItem> pop() {
    if (_items.empty()) return std::nullopt;
    HistoryItem item = std::move(_items.back());
    _items.pop_back();
    return item;
  }
  // The newest item; only asked for when the stack is not empty.
  HistoryItem &last() { return _items.back(); }
  bool isEmpty() const { return _items.empty(); }
  bool isNotEmpty() const { return !_items.empty(); }
  std::size_t size() const { return _items.size(); }
  void clear() { _items.clear(); }

 private:
  std::size_t _capacity;
  std::deque<HistoryItem> _items;
};
