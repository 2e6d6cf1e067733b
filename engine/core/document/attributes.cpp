/*
 * Merges, inverts and compares attribute maps, leaving the arguments untouched. Composing and
 * inverting treat a value that is not an object as an empty map, so callers can pass null for
 * plain text.
 */
#include "engine/core/document/attributes.h"

bool attributesEmpty(const Attributes &attributes) {
  return attributes.is_null() || (attributes.is_object() && attributes.empty());
}

Attributes composeAttributes(const Attributes &base, const Attributes &other, bool keepNull) {
  Attributes result = base.is_object() ? base : Attributes::object();
  if (other.is_object()) {
    for (auto it = other.begin(); it != other.end(); ++it) result[it.key()] = it.value();
  }
  // Nulls from base go as well as those from other: {bold: true} composed with {bold: null} ends
  // up empty and returns null, while keepNull would leave {bold: null}.
  if (!keepNull) {
    for (auto it = result.begin(); it != result.end();) {
      if (it->is_null()) it = result.erase(it);
      else ++it;
    }
  }
  if (result.empty()) return nullptr;
  return result;
}

Attributes invertAttributes(const Attributes &from, const Attributes &to) {
  static const Attributes empty = Attributes::object();
  const Attributes &f = from.is_object() ? from : empty;
  const Attributes &t = to.is_object() ? to : empty;
  Attributes result = Attributes::object();
  // With from {bold: true} and to {italic: true}, the two loops give {bold: true, italic: null}.
  for (auto it = f.begin(); it != f.end(); ++it) {
    auto other = t.find(it.key());
    if (other == t.end()) {
      if (!it->is_null()) result[it.key()] = it.value();
    } else if (*other != it.value()) {
      result[it.key()] = it.value();
    }
  }
  for (auto it = t.begin(); it != t.end(); ++it) {
    // A null entry in to set nothing, so it needs no removal.
    if (!f.contains(it.key()) && !it->is_null()) result[it.key()] = nullptr;
  }
  return result;
}

bool mapEquals(const Attributes &a, const Attributes &b) {
  const bool aEmpty = attributesEmpty(a), bEmpty = attributesEmpty(b);
  if (aEmpty || bEmpty) return aEmpty && bEmpty;
  if (!a.is_object() || !b.is_object() || a.size() != b.size()) return false;
  for (auto it = a.begin(); it != a.end(); ++it) {
    auto other = b.find(it.key());
    if (other == b.end() || *other != it.value()) return false;
  }
  return true;
}
