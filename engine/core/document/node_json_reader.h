#pragma once
// Reading a stored note straight from its text, without a JSON tree of the whole note between.
#include <string_view>

#include "engine/core/document/node.h"

// The root node of {"document": node}. Refuses with TypeError whatever Document::fromJson refuses,
// with the same message; a parse failure too.
NodePtr readDocumentText(std::string_view text);
