/*
 * Compares two strings by UTF-16 unit and carries an offset across the change found.
 */
#include "app/data/text_change.h"

#include <algorithm>

std::optional<TextSpanChange> findTextChange(const QString &older, const QString &newer) {
  return findTextChange(
      int(older.size()), int(newer.size()), [&](int i, int j) { return older.at(i) == newer.at(j); },
      [&](int i) { return older.at(i); });
}

int offsetAfterChange(const TextSpanChange &change, int offset) {
  if (offset < change.start) return offset;
  // With [2, 5) replaced by one unit, offset 7 becomes 5 and offset 4 becomes 3.
  if (offset >= change.end) return offset + change.inserted - (change.end - change.start);
  return change.start + std::min(offset - change.start, change.inserted);
}
