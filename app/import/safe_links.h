#pragma once
// Links that arrive in imported files: only those that lead somewhere harmless stay clickable.
#include <QString>

#include "engine/infra/json.h"

// True for web and mail addresses, note links and addresses without a scheme (storage paths,
// anchors); false for script, data, file and every other scheme.
bool isSafeImportedLink(const QString &href);

// Removes the "href" of every text run in `document` (a node or a note content map, any depth)
// whose link is not safe; the text itself stays.
void dropUnsafeLinks(Json &document);
