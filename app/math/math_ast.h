#pragma once
// The parsed form of a TeX formula: a list of atoms, each possibly carrying scripts.
#include <QString>

#include <vector>

// TeX's atom classes; they decide the spacing between neighbouring atoms.
enum class MathAtomClass { Ord, Op, Bin, Rel, Open, Close, Punct, Inner };

enum class MathNodeKind {
  Symbol,       // one character of the math font (`codepoint`)
  Group,        // a braced list (`body`)
  Fraction,     // `body` over `second`; `hasRule` false for \binom-like stacks
  Radical,      // square root of `body`, optional degree in `second`
  LeftRight,    // `body` between the growing delimiters `left` and `right` (0 = none)
  FixedDelim,   // \big and friends: `codepoint` grown to `sizeLevel` (1..4)
  Accent,       // `codepoint` over `body`; `stretchAccent` for the wide forms
  OverUnderBar, // \overline (`over` true) or \underline of `body`
  Text,         // upright text (`text`), used by \text and operator names
  Space,        // horizontal space of `amount` em (negative allowed)
  Matrix,       // `rows` of cells, aligned by `columnAlign`, between `left` and `right`
  StyleChange,  // \displaystyle and friends: applies to the rest of the list
};

enum class MathStyleLevel { Display, Text, Script, ScriptScript };

// \mathrm and friends change how letters map to the font's characters.
enum class MathVariant { Normal, Roman, Bold, Italic, BlackboardBold, Calligraphic };

struct MathNode;
using MathList = std::vector<MathNode>;

struct MathNode {
  MathNodeKind kind = MathNodeKind::Symbol;
  MathAtomClass atomClass = MathAtomClass::Ord;
  char32_t codepoint = 0;
  QString text;
  MathList body;
  MathList second;
  MathList sub;
  MathList sup;
  bool hasSub = false;
  bool hasSup = false;
  // Big operators: 0 decides by style, 1 forces limits above and below, -1 forces scripts beside.
  int limits = 0;
  bool isLargeOperator = false;
  bool displayLimits = false;  // takes limits above and below in display style (\sum, \lim)
  bool hasRule = true;
  bool over = true;
  bool stretchAccent = false;
  bool bigDisplayFraction = false;  // \dfrac
  bool smallTextFraction = false;   // \tfrac
  char32_t left = 0;
  char32_t right = 0;
  int sizeLevel = 0;
  double amount = 0.0;
  MathStyleLevel style = MathStyleLevel::Display;
  std::vector<std::vector<MathList>> rows;
  QString columnAlign;     // one of 'l', 'c', 'r' per column, repeated for columns beyond it
  double columnGap = 1.0;  // em between columns
  bool displayCells = false;
};
