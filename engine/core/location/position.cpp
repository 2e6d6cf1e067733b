/*
 * Writes a position as JSON or readable text and hashes it from the two fields that equality
 * compares.
 */
#include "engine/core/location/position.h"

#include <QHash>

Json Position::toJson() const {
  Json json = Json::object();
  json["path"] = _path.toJson();
  json["offset"] = _offset;
  return json;
}

QString Position::toString() const {
  return QStringLiteral("path = ") + _path.toString() + QStringLiteral(", offset = ") + QString::number(_offset);
}

size_t qHash(const Position &position, size_t seed) {
  // The cast selects Qt's hash for lists.
  return qHashMulti(seed, position.offset(), static_cast<const QList<int> &>(position.path()));
}
