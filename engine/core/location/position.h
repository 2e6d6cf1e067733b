#pragma once
// A place in a document: a block's path and a UTF-16 offset into that block's plain text.
#include <QString>

#include "engine/core/document/path.h"

class Position {
 public:
  Position() = default;
  Position(Path path, int offset) : _path(std::move(path)), _offset(offset) {}

  // Path [-1], offset -1: addresses nothing.
  static Position invalid() { return Position(Path{-1}, -1); }

  const Path &path() const { return _path; }
  int offset() const { return _offset; }

  Position copyWith(std::optional<Path> path = std::nullopt, std::optional<int> offset = std::nullopt) const {
    return Position(path.value_or(_path), offset.value_or(_offset));
  }

  Json toJson() const;
  QString toString() const;

  friend bool operator==(const Position &a, const Position &b) {
    return a._offset == b._offset && a._path == b._path;
  }

 private:
  Path _path;
  int _offset = 0;
};

size_t qHash(const Position &position, size_t seed = 0);
