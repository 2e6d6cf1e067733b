/*
 * Translates TeX names, typed characters and delimiter tokens into code points and atom classes,
 * and letters into their styled mathematical forms. Symbol names go through a hash built once from
 * a static table, while the short operator and accent lists are scanned in order. Looking up and
 * styling are separate steps: a symbol lookup yields a base code point such as U+03B1, which the
 * letter mapping can turn into its italic or bold form. The tables do not change once built, and a
 * miss comes back as nullptr, false, 0 or the class Ord, depending on the function.
 */
#include "app/math/math_symbols.h"

#include <QHash>

namespace detail_math_symbols {

using C = MathAtomClass;

// One row per command name. The two flags default to false, so only the rows of large operators
// spell them out.
struct SymbolRow {
  const char *name;
  char32_t codepoint;
  C atomClass;
  bool large = false;
  // Independent of `large`: `sum` sets both, while `int` is large but takes no limits in display.
  bool limits = false;
};

// The class belongs to the name, not to the character: U+25B3 is Ord as `triangle` but Bin as
// `bigtriangleup`, and '|' is Ord as `vert` but Open as `lvert`. Names must stay unique, since a
// later row would replace an earlier one in the hash. `partial`, `imath` and `jmath` are already
// mathematical italic code points, which the letter mapping returns unchanged under Normal and
// Italic.
const SymbolRow kSymbolRows[] = {
    // Lower-case Greek (made italic by the letter mapping).
    {"alpha", 0x3B1, C::Ord}, {"beta", 0x3B2, C::Ord}, {"gamma", 0x3B3, C::Ord}, {"delta", 0x3B4, C::Ord},
    {"epsilon", 0x3F5, C::Ord}, {"varepsilon", 0x3B5, C::Ord}, {"zeta", 0x3B6, C::Ord}, {"eta", 0x3B7, C::Ord},
    {"theta", 0x3B8, C::Ord}, {"vartheta", 0x3D1, C::Ord}, {"iota", 0x3B9, C::Ord}, {"kappa", 0x3BA, C::Ord},
    {"varkappa", 0x3F0, C::Ord}, {"lambda", 0x3BB, C::Ord}, {"mu", 0x3BC, C::Ord}, {"nu", 0x3BD, C::Ord},
    {"xi", 0x3BE, C::Ord}, {"omicron", 0x3BF, C::Ord}, {"pi", 0x3C0, C::Ord}, {"varpi", 0x3D6, C::Ord},
    {"rho", 0x3C1, C::Ord}, {"varrho", 0x3F1, C::Ord}, {"sigma", 0x3C3, C::Ord}, {"varsigma", 0x3C2, C::Ord},
    {"tau", 0x3C4, C::Ord}, {"upsilon", 0x3C5, C::Ord}, {"phi", 0x3D5, C::Ord}, {"varphi", 0x3C6, C::Ord},
    {"chi", 0x3C7, C::Ord}, {"psi", 0x3C8, C::Ord}, {"omega", 0x3C9, C::Ord},
    // Upper-case Greek stays upright.
    {"Gamma", 0x393, C::Ord}, {"Delta", 0x394, C::Ord}, {"Theta", 0x398, C::Ord}, {"Lambda", 0x39B, C::Ord},
    {"Xi", 0x39E, C::Ord}, {"Pi", 0x3A0, C::Ord}, {"Sigma", 0x3A3, C::Ord}, {"Upsilon", 0x3A5, C::Ord},
    {"Phi", 0x3A6, C::Ord}, {"Psi", 0x3A8, C::Ord}, {"Omega", 0x3A9, C::Ord},
    // Ordinary symbols.
    {"infty", 0x221E, C::Ord}, {"partial", 0x1D715, C::Ord}, {"nabla", 0x2207, C::Ord}, {"forall", 0x2200, C::Ord},
    {"exists", 0x2203, C::Ord}, {"nexists", 0x2204, C::Ord}, {"emptyset", 0x2205, C::Ord},
    {"varnothing", 0x2300, C::Ord}, {"hbar", 0x210F, C::Ord}, {"ell", 0x2113, C::Ord}, {"prime", 0x2032, C::Ord},
    {"angle", 0x2220, C::Ord}, {"triangle", 0x25B3, C::Ord}, {"neg", 0xAC, C::Ord}, {"lnot", 0xAC, C::Ord},
    {"aleph", 0x2135, C::Ord}, {"Re", 0x211C, C::Ord}, {"Im", 0x2111, C::Ord}, {"top", 0x22A4, C::Ord},
    {"bot", 0x22A5, C::Ord}, {"ldots", 0x2026, C::Inner}, {"dots", 0x2026, C::Inner}, {"cdots", 0x22EF, C::Inner},
    {"vdots", 0x22EE, C::Ord}, {"ddots", 0x22F1, C::Inner}, {"degree", 0xB0, C::Ord}, {"wp", 0x2118, C::Ord},
    {"imath", 0x1D6A4, C::Ord}, {"jmath", 0x1D6A5, C::Ord}, {"checkmark", 0x2713, C::Ord},
    {"Box", 0x25A1, C::Ord}, {"square", 0x25A1, C::Ord}, {"clubsuit", 0x2663, C::Ord},
    {"diamondsuit", 0x2662, C::Ord}, {"heartsuit", 0x2661, C::Ord}, {"spadesuit", 0x2660, C::Ord},
    {"flat", 0x266D, C::Ord}, {"natural", 0x266E, C::Ord}, {"sharp", 0x266F, C::Ord},
    {"{", '{', C::Open}, {"}", '}', C::Close}, {"lbrace", '{', C::Open}, {"rbrace", '}', C::Close},
    {"%", '%', C::Ord}, {"$", '$', C::Ord}, {"#", '#', C::Ord}, {"&", '&', C::Ord}, {"_", '_', C::Ord},
    {"|", 0x2016, C::Ord}, {"Vert", 0x2016, C::Ord}, {"vert", '|', C::Ord}, {"backslash", '\\', C::Ord},
    {"langle", 0x27E8, C::Open}, {"rangle", 0x27E9, C::Close}, {"lfloor", 0x230A, C::Open},
    {"rfloor", 0x230B, C::Close}, {"lceil", 0x2308, C::Open}, {"rceil", 0x2309, C::Close},
    {"lvert", '|', C::Open}, {"rvert", '|', C::Close}, {"lVert", 0x2016, C::Open}, {"rVert", 0x2016, C::Close},
    // Binary operators.
    {"pm", 0xB1, C::Bin}, {"mp", 0x2213, C::Bin}, {"times", 0xD7, C::Bin}, {"div", 0xF7, C::Bin},
    {"cdot", 0x22C5, C::Bin}, {"ast", 0x2217, C::Bin}, {"star", 0x22C6, C::Bin}, {"circ", 0x2218, C::Bin},
    {"bullet", 0x2219, C::Bin}, {"cap", 0x2229, C::Bin}, {"cup", 0x222A, C::Bin}, {"wedge", 0x2227, C::Bin},
    {"land", 0x2227, C::Bin}, {"vee", 0x2228, C::Bin}, {"lor", 0x2228, C::Bin}, {"oplus", 0x2295, C::Bin},
    {"ominus", 0x2296, C::Bin}, {"otimes", 0x2297, C::Bin}, {"odot", 0x2299, C::Bin},
    {"setminus", 0x2216, C::Bin}, {"amalg", 0x2A3F, C::Bin}, {"dagger", 0x2020, C::Bin},
    {"ddagger", 0x2021, C::Bin}, {"diamond", 0x22C4, C::Bin}, {"bigtriangleup", 0x25B3, C::Bin},
    // Relations.
    {"leq", 0x2264, C::Rel}, {"le", 0x2264, C::Rel}, {"geq", 0x2265, C::Rel}, {"ge", 0x2265, C::Rel},
    {"neq", 0x2260, C::Rel}, {"ne", 0x2260, C::Rel}, {"equiv", 0x2261, C::Rel}, {"approx", 0x2248, C::Rel},
    {"sim", 0x223C, C::Rel}, {"simeq", 0x2243, C::Rel}, {"cong", 0x2245, C::Rel}, {"propto", 0x221D, C::Rel},
    {"in", 0x2208, C::Rel}, {"notin", 0x2209, C::Rel}, {"ni", 0x220B, C::Rel}, {"subset", 0x2282, C::Rel},
    {"subseteq", 0x2286, C::Rel}, {"supset", 0x2283, C::Rel}, {"supseteq", 0x2287, C::Rel},
    {"subsetneq", 0x228A, C::Rel}, {"to", 0x2192, C::Rel}, {"rightarrow", 0x2192, C::Rel},
    {"leftarrow", 0x2190, C::Rel}, {"gets", 0x2190, C::Rel}, {"leftrightarrow", 0x2194, C::Rel},
    {"Rightarrow", 0x21D2, C::Rel}, {"Leftarrow", 0x21D0, C::Rel}, {"Leftrightarrow", 0x21D4, C::Rel},
    {"implies", 0x27F9, C::Rel}, {"impliedby", 0x27F8, C::Rel}, {"iff", 0x27FA, C::Rel},
    {"longrightarrow", 0x27F6, C::Rel}, {"longleftarrow", 0x27F5, C::Rel}, {"Longrightarrow", 0x27F9, C::Rel},
    {"mapsto", 0x21A6, C::Rel}, {"longmapsto", 0x27FC, C::Rel}, {"uparrow", 0x2191, C::Rel},
    {"downarrow", 0x2193, C::Rel}, {"nearrow", 0x2197, C::Rel}, {"searrow", 0x2198, C::Rel},
    {"hookrightarrow", 0x21AA, C::Rel}, {"ll", 0x226A, C::Rel}, {"gg", 0x226B, C::Rel},
    {"perp", 0x27C2, C::Rel}, {"parallel", 0x2225, C::Rel}, {"mid", 0x2223, C::Rel}, {"nmid", 0x2224, C::Rel},
    {"vdash", 0x22A2, C::Rel}, {"dashv", 0x22A3, C::Rel}, {"models", 0x22A8, C::Rel}, {"prec", 0x227A, C::Rel},
    {"succ", 0x227B, C::Rel}, {"preceq", 0x2AAF, C::Rel}, {"succeq", 0x2AB0, C::Rel}, {"asymp", 0x224D, C::Rel},
    {"doteq", 0x2250, C::Rel}, {"leqslant", 0x2A7D, C::Rel}, {"geqslant", 0x2A7E, C::Rel},
    {"coloneqq", 0x2254, C::Rel}, {"triangleq", 0x225C, C::Rel}, {"lesssim", 0x2272, C::Rel},
    {"gtrsim", 0x2273, C::Rel},
    // Punctuation.
    {"colon", ':', C::Punct},
    // Large operators.
    {"sum", 0x2211, C::Op, true, true}, {"prod", 0x220F, C::Op, true, true}, {"coprod", 0x2210, C::Op, true, true},
    {"int", 0x222B, C::Op, true, false}, {"iint", 0x222C, C::Op, true, false}, {"iiint", 0x222D, C::Op, true, false},
    {"oint", 0x222E, C::Op, true, false}, {"bigcup", 0x22C3, C::Op, true, true}, {"bigcap", 0x22C2, C::Op, true, true},
    {"bigoplus", 0x2A01, C::Op, true, true}, {"bigotimes", 0x2A02, C::Op, true, true},
    {"bigodot", 0x2A00, C::Op, true, true}, {"bigvee", 0x22C1, C::Op, true, true},
    {"bigwedge", 0x22C0, C::Op, true, true}, {"biguplus", 0x2A04, C::Op, true, true},
    {"bigsqcup", 0x2A06, C::Op, true, true},
};

// A name belongs in one of the two operator lists only, because this one is searched first and
// would win, reporting no limits.
const char *const kOperatorNames[] = {"sin", "cos", "tan", "cot", "sec", "csc", "log", "ln", "lg", "exp",
                                      "arcsin", "arccos", "arctan", "sinh", "cosh", "tanh", "coth", "arg",
                                      "deg", "dim", "hom", "ker", "mod"};
const char *const kLimitOperatorNames[] = {"lim", "max", "min", "sup", "inf", "det", "gcd", "Pr", "liminf",
                                           "limsup", "argmax", "argmin"};

struct AccentRow {
  const char *name;
  char32_t codepoint;
  // Tells apart commands that share a combining character: `hat` and `widehat` are both U+0302,
  // `vec` and `overrightarrow` both U+20D7.
  bool stretches;
};
const AccentRow kAccentRows[] = {
    {"hat", 0x302, false},   {"widehat", 0x302, true}, {"tilde", 0x303, false}, {"widetilde", 0x303, true},
    {"bar", 0x304, false},   {"vec", 0x20D7, false},   {"dot", 0x307, false},   {"ddot", 0x308, false},
    {"acute", 0x301, false}, {"grave", 0x300, false},  {"breve", 0x306, false}, {"check", 0x30C, false},
    {"mathring", 0x30A, false}, {"overrightarrow", 0x20D7, true}, {"overleftarrow", 0x20D6, true},
};

// Builds the hash on the first call; the language runs that initialisation once even with
// concurrent callers. Entries are not changed afterwards, so pointers to them stay valid until
// static destruction at exit.
const QHash<QString, MathSymbolInfo> &symbolTable() {
  static const QHash<QString, MathSymbolInfo> table = [] {
    QHash<QString, MathSymbolInfo> t;
    for (const SymbolRow &row : kSymbolRows)
      t.insert(QString::fromLatin1(row.name), MathSymbolInfo{row.codepoint, row.atomClass, row.large, row.limits});
    return t;
  }();
  return table;
}

}  // namespace detail_math_symbols

// Returns a pointer into the shared table, which the caller must not delete. The match is exact,
// case included: `Pi` gives U+03A0 and `pi` U+03C0.
const MathSymbolInfo *findMathSymbol(const QString &name) {
  const auto &table = detail_math_symbols::symbolTable();
  auto it = table.constFind(name);
  return it == table.constEnd() ? nullptr : &it.value();
}

// Writes the flag on a match only; on false it keeps what the caller put there. Whole names are
// compared, so `arg` does not match `argmax`.
bool isMathOperatorName(const QString &name, bool *limitsInDisplay) {
  for (const char *op : detail_math_symbols::kOperatorNames)
    if (name == QLatin1String(op)) {
      *limitsInDisplay = false;
      return true;
    }
  for (const char *op : detail_math_symbols::kLimitOperatorNames)
    if (name == QLatin1String(op)) {
      *limitsInDisplay = true;
      return true;
    }
  return false;
}

// Both outputs are written together on a match and left alone on a miss, so read them only after a
// true result.
bool findMathAccent(const QString &name, char32_t *codepoint, bool *stretches) {
  for (const auto &row : detail_math_symbols::kAccentRows)
    if (name == QLatin1String(row.name)) {
      *codepoint = row.codepoint;
      *stretches = row.stretches;
      return true;
    }
  return false;
}

// Judges the character alone, so the result can differ from that of a named command: a typed ':'
// is Rel, while `colon` in the symbol table is Punct. Letters, digits, '|' and '/' take the
// default Ord.
MathAtomClass mathClassOfCharacter(char32_t c) {
  switch (c) {
    case '+': case '*': case 0x2212: case 0xB1: case 0xD7: case 0xF7:
      return MathAtomClass::Bin;
    case '=': case '<': case '>': case ':': case 0x2264: case 0x2265: case 0x2260: case 0x2192:
      return MathAtomClass::Rel;
    case '(': case '[': case 0x27E8:
      return MathAtomClass::Open;
    case ')': case ']': case '!': case '?': case 0x27E9:
      return MathAtomClass::Close;
    case ',': case ';':
      return MathAtomClass::Punct;
    default:
      return MathAtomClass::Ord;
  }
}

// Each alphabet is a run of consecutive code points, so a letter maps to the start of the run plus
// its offset: 'C' in bold is 0x1D400 + 2 = U+1D402. Letters whose place in the run is reserved are
// handled before the arithmetic. Normal, Italic, Roman and Bold return a character they do not map
// as it is; BlackboardBold and Calligraphic return 0 for it.
char32_t mathStyledCharacter(char32_t c, MathVariant variant) {
  const bool upper = c >= 'A' && c <= 'Z';
  const bool lower = c >= 'a' && c <= 'z';
  const bool digit = c >= '0' && c <= '9';
  switch (variant) {
    case MathVariant::Normal:
    case MathVariant::Italic:
      // The offset formula would give 0x1D44E + 7 = U+1D455, a reserved place; the italic h is
      // U+210E. This test must therefore stay above the lower-case one.
      if (c == 'h') return 0x210E;
      if (upper) return 0x1D434 + (c - 'A');
      if (lower) return 0x1D44E + (c - 'a');
      // Runs from alpha to omega, final sigma included: pi, U+03C0, is 15 places after alpha and
      // becomes 0x1D6FC + 15 = U+1D70B.
      if (c >= 0x3B1 && c <= 0x3C9) return 0x1D6FC + (c - 0x3B1);
      // These variant letters lie outside the alpha to omega range and need their own entries.
      // `epsilon`, stored as U+03F5, becomes U+1D716 here, while `varepsilon` is U+03B5 and was
      // already mapped by the range above.
      switch (c) {
        case 0x3F5: return 0x1D716;
        case 0x3D1: return 0x1D717;
        case 0x3F0: return 0x1D718;
        case 0x3D5: return 0x1D719;
        case 0x3F1: return 0x1D71A;
        case 0x3D6: return 0x1D71B;
        default: break;
      }
      // Capital Greek slants only when Italic is asked for: U+0393 becomes 0x1D6E2 + 2 = U+1D6E4,
      // while Normal returns it upright. Digits have no italic form and stay as they are.
      if (variant == MathVariant::Italic && c >= 0x391 && c <= 0x3A9) return 0x1D6E2 + (c - 0x391);
      return c;
    case MathVariant::Roman:
      return c;
    case MathVariant::Bold:
      if (upper) return 0x1D400 + (c - 'A');
      if (lower) return 0x1D41A + (c - 'a');
      if (digit) return 0x1D7CE + (c - '0');
      if (c >= 0x391 && c <= 0x3A9) return 0x1D6A8 + (c - 0x391);
      if (c >= 0x3B1 && c <= 0x3C9) return 0x1D6C2 + (c - 0x3B1);
      return c;
    case MathVariant::BlackboardBold:
      // These seven capitals live in the Letterlike Symbols block, and the run below has gaps in
      // their places: 'R' would give 0x1D538 + 17 = U+1D549, which is reserved.
      switch (c) {
        case 'C': return 0x2102;
        case 'H': return 0x210D;
        case 'N': return 0x2115;
        case 'P': return 0x2119;
        case 'Q': return 0x211A;
        case 'R': return 0x211D;
        case 'Z': return 0x2124;
        default: break;
      }
      if (upper) return 0x1D538 + (c - 'A');
      if (lower) return 0x1D552 + (c - 'a');
      if (digit) return 0x1D7D8 + (c - '0');
      return 0;
    case MathVariant::Calligraphic:
      // The script run has gaps among capitals and small letters alike: 'e' would land on 0x1D4B6
      // + 4 = U+1D4BA, a reserved place, and is U+212F instead.
      switch (c) {
        case 'B': return 0x212C;
        case 'E': return 0x2130;
        case 'F': return 0x2131;
        case 'H': return 0x210B;
        case 'I': return 0x2110;
        case 'L': return 0x2112;
        case 'M': return 0x2133;
        case 'R': return 0x211B;
        case 'e': return 0x212F;
        case 'g': return 0x210A;
        case 'o': return 0x2134;
        default: break;
      }
      if (upper) return 0x1D49C + (c - 'A');
      if (lower) return 0x1D4B6 + (c - 'a');
      return 0;
  }
  // Reached only for a variant value outside the cases above.
  return c;
}

// Takes the token with its backslash, unlike `findMathSymbol`: `\langle` is found, `langle` is
// not. '<' and '>' give angle brackets here, although `mathClassOfCharacter` treats them as
// relations. On a miss `*codepoint` is untouched.
bool findMathDelimiter(const QString &token, char32_t *codepoint) {
  static const QHash<QString, char32_t> delimiters = {
      {QStringLiteral("("), '('},           {QStringLiteral(")"), ')'},
      {QStringLiteral("["), '['},           {QStringLiteral("]"), ']'},
      {QStringLiteral("\\{"), '{'},         {QStringLiteral("\\}"), '}'},
      {QStringLiteral("\\lbrace"), '{'},    {QStringLiteral("\\rbrace"), '}'},
      {QStringLiteral("|"), '|'},           {QStringLiteral("\\|"), 0x2016},
      {QStringLiteral("\\vert"), '|'},      {QStringLiteral("\\Vert"), 0x2016},
      {QStringLiteral("\\lvert"), '|'},     {QStringLiteral("\\rvert"), '|'},
      {QStringLiteral("\\lVert"), 0x2016},  {QStringLiteral("\\rVert"), 0x2016},
      {QStringLiteral("\\langle"), 0x27E8}, {QStringLiteral("\\rangle"), 0x27E9},
      {QStringLiteral("<"), 0x27E8},        {QStringLiteral(">"), 0x27E9},
      {QStringLiteral("\\lfloor"), 0x230A}, {QStringLiteral("\\rfloor"), 0x230B},
      {QStringLiteral("\\lceil"), 0x2308},  {QStringLiteral("\\rceil"), 0x2309},
      {QStringLiteral("/"), '/'},           {QStringLiteral("\\backslash"), '\\'},
      {QStringLiteral("\\uparrow"), 0x2191}, {QStringLiteral("\\downarrow"), 0x2193},
      {QStringLiteral("."), 0},
  };
  auto it = delimiters.constFind(token);
  if (it == delimiters.constEnd()) return false;
  *codepoint = it.value();
  // The '.' token also ends here with a code point of 0, TeX's empty delimiter, so true with 0
  // means no visible delimiter and is not a miss.
  return true;
}
