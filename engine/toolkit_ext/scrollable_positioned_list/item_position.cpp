/*
 * Turns an item position into a hash and a readable text. The hash mixes the same three fields
 * that operator== compares, so equal positions give equal hashes, and multiplying by 31 makes
 * their order count.
 */
#include "engine/toolkit_ext/scrollable_positioned_list/item_position.h"

#include <functional>

#include "engine/infra/number_text.h"

std::size_t ItemPosition::hash() const {
  std::size_t h = 7 + std::hash<int>{}(_index);
  h = h * 31 + std::hash<double>{}(_itemLeadingEdge);
  h = h * 31 + std::hash<double>{}(_itemTrailingEdge);
  return h;
}

QString ItemPosition::toString() const {
  return QStringLiteral("ItemPosition(index: ") + QString::number(_index) + QStringLiteral(", itemLeadingEdge: ") +
         formatShortest(_itemLeadingEdge) + QStringLiteral(", itemTrailingEdge: ") +
         formatShortest(_itemTrailingEdge) + QStringLiteral(")");
}
