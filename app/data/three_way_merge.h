#pragma once
// Brings together two versions of a note that were both made from one common version: each
// side's changes are kept when they touch different blocks, or different characters of one
// block's text (two insertions at one place are both kept, the other device's first). Characters
// that both sides changed differently, a block one side changed and the other deleted, or a change
// of the page itself on both sides is a real conflict, and no merge is made.
#include <optional>

#include "engine/infra/json.h"

// The merged content map ({"document": ...}), or none for a real conflict. Markdown notes and
// contents that are not documents merge only when one side left the base as it was.
std::optional<Json> mergeThreeWay(const Json &base, const Json &local, const Json &remote);
