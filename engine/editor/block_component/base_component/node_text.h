#pragma once
// The text of a block for views: never throws. A malformed "delta" (not a list, or an insert
// whose attributes are not a map) reads as no text, so a broken block cannot break rendering.
#include <QString>
#include <optional>

#include "engine/core/document/delta.h"

class Node;

std::optional<Delta> blockDelta(const Node &node);
// The plain text, empty without a delta.
QString blockPlainText(const Node &node);
// Whether the node has a text: its "delta" attribute is a list.
bool hasDeltaList(const Node &node);
