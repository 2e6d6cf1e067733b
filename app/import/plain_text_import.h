#pragma once
// A plain-text file as a note: one paragraph per line, web addresses made into links.
#include <QString>

#include "engine/infra/json.h"

// The note content map {"document": {"type": "page", "children": [paragraphs]}}. Never fails.
Json plainTextToDocument(const QString &text);
