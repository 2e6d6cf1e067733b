#pragma once
// The address of a block: child indexes from the root (empty for the root itself). Paths are
// values; every operation returns a new path. The inherited `<` is document order: an ancestor
// comes before its descendants, and [] before every other path.
#include <QList>
#include <QString>
#include <initializer_list>

#include "engine/infra/json.h"

class Selection;

class Path : public QList<int> {
 public:
  Path() = default;
  Path(std::initializer_list<int> indexes) : QList<int>(indexes) {}
  Path(const QList<int> &indexes) : QList<int>(indexes) {}  // NOLINT: paths and index lists mix freely

  bool equals(const Path &other) const { return *this == other; }
  // [] is an ancestor of everything (itself included); otherwise a strict prefix.
  bool isAncestorOf(const Path &other) const;
  Path parent() const;
  Path next() const;
  // Never below 0: [0] stays [0].
  Path previous() const;
  Path child(int index = 0) const;
  // Between the normalised selection's start and end paths (inclusive).
  bool inSelection(const Selection &selection, bool isSameDepth = false) const;

  Json toJson() const;
  QString toString() const;
};

inline bool operator<=(const Path &a, const Path &b) { return !(b < a); }
inline bool operator>(const Path &a, const Path &b) { return b < a; }
inline bool operator>=(const Path &a, const Path &b) { return !(a < b); }
