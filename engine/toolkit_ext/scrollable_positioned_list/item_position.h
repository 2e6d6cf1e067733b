#pragma once
// Where one laid-out item sits in the viewport, as fractions of the viewport's height: 0 is the
// top edge, 1 the bottom edge, negative above the viewport.
#include <QString>
#include <cstddef>

class ItemPosition {
 public:
  ItemPosition(int index, double itemLeadingEdge, double itemTrailingEdge)
      : _index(index), _itemLeadingEdge(itemLeadingEdge), _itemTrailingEdge(itemTrailingEdge) {}

  int index() const { return _index; }
  double itemLeadingEdge() const { return _itemLeadingEdge; }
  double itemTrailingEdge() const { return _itemTrailingEdge; }

  bool operator==(const ItemPosition &other) const = default;
  std::size_t hash() const;
  QString toString() const;

 private:
  int _index;
  double _itemLeadingEdge;
  double _itemTrailingEdge;
};

inline std::size_t qHash(const ItemPosition &position, std::size_t seed = 0) {
  return position.hash() ^ seed;
}
