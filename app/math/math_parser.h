#pragma once
// Reads the supported TeX subset into a `MathList`. Input is bounded in length, nesting and node
// count; anything outside the subset throws `MathSyntaxError` with a short reason.
#include "app/math/math_ast.h"

#include <QString>

#include <stdexcept>

class MathSyntaxError : public std::runtime_error {
 public:
  explicit MathSyntaxError(const QString &reason) : std::runtime_error(reason.toStdString()) {}
};

struct MathParserLimits {
  int maxLength = 8000;    // UTF-16 units of source
  int maxDepth = 40;       // nested groups, arguments and environments
  int maxNodes = 4000;     // atoms of the whole formula
};

MathList parseMath(const QString &source, const MathParserLimits &limits = {});
