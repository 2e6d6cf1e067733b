/*
 * Moves paths over an earlier change to a list of siblings: transformOperation turns an insert or
 * delete into a signed shift, and transformPath applies it to the other operation's path.
 */
#include "engine/core/transform/transform_operation.h"

Path transformPath(const Path &p, const Path &q, int shift) {
  if (q.size() < p.size() || p.isEmpty() || q.isEmpty()) return q;
  const qsizetype k = p.size() - 1;
  for (qsizetype i = 0; i < k; ++i)
    if (q.at(i) != p.at(i)) return q;
  Path result = q;
  // With p = [0,1] and shift 1, q = [0,2,3] becomes [0,3,3], while [0,0] stays as it is.
  if (q.at(k) >= p.last()) result[k] += shift;
  return result;
}

std::optional<Operation> transformOperation(const Operation &a, const Operation &b) {
  switch (a.kind()) {
    case Operation::Kind::Insert:
      return b.copyWith(transformPath(a.path(), b.path(), int(a.nodes().size())));
    case Operation::Kind::Delete:
      if (b.isDelete()) {
        if (a.path().isAncestorOf(b.path())) return std::nullopt;
        if (b.path().isAncestorOf(a.path())) return b;
      }
      return b.copyWith(transformPath(a.path(), b.path(), -int(a.nodes().size())));
    case Operation::Kind::Update: break;
  }
  return b;
}
