#pragma once
// The command names of the supported TeX subset and the characters they stand for.
#include "app/math/math_ast.h"

#include <QString>

struct MathSymbolInfo {
  char32_t codepoint = 0;
  MathAtomClass atomClass = MathAtomClass::Ord;
  bool largeOperator = false;  // grows in display style and takes limits or side scripts
  bool limitsInDisplay = false;
};

// A symbol command without its backslash ("alpha", "sum", "leq"); nullptr when unknown.
const MathSymbolInfo *findMathSymbol(const QString &name);

// Operator names written upright (\sin, \lim, ...): whether the name is one, and whether it takes limits.
bool isMathOperatorName(const QString &name, bool *limitsInDisplay);

// Accent commands: the combining character and whether it stretches across a wide base.
bool findMathAccent(const QString &name, char32_t *codepoint, bool *stretches);

// The atom class of a single character typed directly in math mode.
MathAtomClass mathClassOfCharacter(char32_t c);

// The font's character for a letter or digit under a variant (\mathbf, \mathbb, ...); 0 when the
// variant has no form of that character.
char32_t mathStyledCharacter(char32_t c, MathVariant variant);

// A delimiter name after \left, \right or \big ("(", "\\langle", "." ...); false when it is none of them.
bool findMathDelimiter(const QString &token, char32_t *codepoint);
