/*
 * Plain index arithmetic on copies of the list; no document is consulted, so a result may name a
 * block that does not exist.
 */
#include "engine/core/document/path.h"

#include <QStringList>

bool Path::isAncestorOf(const Path &other) const {
  if (isEmpty()) return true;
  // An equal length is refused, so [1] is no ancestor of [1]; it also keeps other.at(i) in range.
  if (other.isEmpty() || size() >= other.size()) return false;
  for (qsizetype i = 0; i < size(); ++i)
    if (at(i) != other.at(i)) return false;
  return true;
}

// The root is its own parent, so a climbing loop must test isEmpty() to stop.
Path Path::parent() const { return isEmpty() ? Path() : Path(first(size() - 1)); }

Path Path::next() const {
  if (isEmpty()) return {};
  Path p = *this;
  p.last() += 1;
  return p;
}

Path Path::previous() const {
  if (isEmpty()) return {};
  Path p = *this;
  p.last() = std::max(0, p.last() - 1);
  return p;
}

Path Path::child(int index) const {
  Path p = *this;
  p.append(index);
  return p;
}

Json Path::toJson() const {
  Json list = Json::array();
  for (int i : *this) list.push_back(i);
  return list;
}

QString Path::toString() const {
  QStringList parts;
  for (int i : *this) parts << QString::number(i);
  return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
}
