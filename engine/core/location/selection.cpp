/*
 * Orders the ends of a selection by path first and offset second; normalized() and the range test
 * for paths rest on that order.
 */
#include "engine/core/location/selection.h"

bool Selection::isBackward() const {
  // From [0] offset 5 to [1] offset 0 is backward, as the paths decide. A caret is neither
  // backward nor forward.
  return _start.path() < _end.path() || (_start.path() == _end.path() && _start.offset() < _end.offset());
}

bool Selection::isForward() const {
  return _start.path() > _end.path() || (_start.path() == _end.path() && _end.offset() < _start.offset());
}

Json Selection::toJson() const {
  Json json = Json::object();
  json["start"] = _start.toJson();
  json["end"] = _end.toJson();
  return json;
}

QString Selection::toString() const {
  return QStringLiteral("start = ") + _start.toString() + QStringLiteral(", end = ") + _end.toString();
}

size_t qHash(const Selection &selection, size_t seed) {
  return qHash(selection.start(), seed) ^ qHash(selection.end(), seed);
}

bool Path::inSelection(const Selection &selection, bool isSameDepth) const {
  const Selection s = selection.normalized();
  // With ends [1] and [2], [1, 0] is inside, but [2, 0] sorts after [2] and is outside.
  const bool within = s.start().path() <= *this && *this <= s.end().path();
  return isSameDepth ? within && size() == s.start().path().size() : within;
}
