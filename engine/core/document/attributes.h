#pragma once
// Attribute maps: text keys with JSON values. `Attributes` is a Json value that is either null
// ("no attributes") or an object. In a change, a key with a null value removes that key.
#include "engine/infra/json.h"

using Attributes = Json;

// True when the value is null or an empty object.
bool attributesEmpty(const Attributes &attributes);

// Base with every entry of other put over it; without keepNull, null-valued entries are dropped.
// Null when the result is empty.
Attributes composeAttributes(const Attributes &base, const Attributes &other, bool keepNull = false);

// The map that, applied after `to`, restores `from` (null values remove keys). Always an object.
Attributes invertAttributes(const Attributes &from, const Attributes &to);

// Null and empty maps are equal; otherwise same keys with equal values (key order ignored).
bool mapEquals(const Attributes &a, const Attributes &b);
