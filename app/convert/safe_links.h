#pragma once
// Links that come from note text, which anyone with a share, a restored backup or an imported file
// may have written: only those that lead somewhere harmless stay clickable in what we read in and
// what we write out.
#include <QString>

#include "engine/infra/json.h"

// True for web and mail addresses, note links and addresses without a scheme (relative paths,
// anchors); false for script, data, file and every other scheme, however it is spelled.
bool isSafeLink(const QString &href);

// Removes the "href" of every text run in `document` (a node or a note content map, any depth)
// whose link is not safe; the text itself stays.
void dropUnsafeLinks(Json &document);
