#pragma once
// A pair of positions: `start` where the selection was anchored and `end` where it was extended
// to (so `end` may come first). Equal positions make a caret.
#include <optional>

#include "engine/core/location/position.h"

class Selection {
 public:
  Selection() = default;
  Selection(Position start, Position end) : _start(std::move(start)), _end(std::move(end)) {}

  static Selection collapsed(const Position &position) { return Selection(position, position); }
  static Selection single(const Path &path, int startOffset, std::optional<int> endOffset = std::nullopt) {
    return Selection(Position(path, startOffset), Position(path, endOffset.value_or(startOffset)));
  }
  static Selection invalid() { return Selection(Position::invalid(), Position::invalid()); }

  const Position &start() const { return _start; }
  const Position &end() const { return _end; }

  bool isCollapsed() const { return _start == _end; }
  bool isSingle() const { return _start.path() == _end.path(); }
  // `start` comes strictly before `end`.
  bool isBackward() const;
  // `start` comes strictly after `end`.
  bool isForward() const;

  Selection reversed() const { return Selection(_end, _start); }
  // `start` is the earlier position.
  Selection normalized() const { return isBackward() ? *this : reversed(); }
  Selection collapse(bool atStart) const { return collapsed(atStart ? _start : _end); }
  Selection copyWith(std::optional<Position> start = std::nullopt, std::optional<Position> end = std::nullopt) const {
    return Selection(start.value_or(_start), end.value_or(_end));
  }
  Selection shift(int n) const {
    return Selection(_start.copyWith(std::nullopt, _start.offset() + n), _end.copyWith(std::nullopt, _end.offset() + n));
  }

  Json toJson() const;
  QString toString() const;

  friend bool operator==(const Selection &a, const Selection &b) { return a._start == b._start && a._end == b._end; }

 private:
  Position _start;
  Position _end;
};

size_t qHash(const Selection &selection, size_t seed = 0);
