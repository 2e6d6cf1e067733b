#pragma once
// Rebasing: every path of a transaction refers to the document before any of its operations, so
// each operation is moved over the earlier ones before it is applied.
#include <optional>

#include "engine/core/transform/operation.h"

// `q` moved over a change of `shift` sibling positions at `p` (negative for deletions).
Path transformPath(const Path &p, const Path &q, int shift = 1);
// `b` rebased over the earlier operation `a`; none when `b` has nothing left to do.
std::optional<Operation> transformOperation(const Operation &a, const Operation &b);
