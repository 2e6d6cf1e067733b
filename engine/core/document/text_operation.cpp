/*
 * Serialises one delta operation and compares two, with the kind deciding whether text or length
 * counts.
 */
#include "engine/core/document/text_operation.h"

Json TextOperation::toJson() const {
  Json j = Json::object();
  switch (_kind) {
    case Kind::Insert: j["insert"] = toStd(_text); break;
    case Kind::Retain: j["retain"] = _length; break;
    // Returns before the attributes step, so a delete writes its length alone.
    case Kind::Delete: j["delete"] = _length; return j;
  }
  if (!attributesEmpty(_attributes)) j["attributes"] = _attributes;
  return j;
}

bool operator==(const TextOperation &a, const TextOperation &b) {
  if (a._kind != b._kind) return false;
  // TextInsert leaves _length at 0, so only the text can tell inserts apart.
  if (a._kind == TextOperation::Kind::Insert ? a._text != b._text : a._length != b._length) return false;
  return mapEquals(a._attributes, b._attributes);
}
