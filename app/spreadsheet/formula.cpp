/*
 * Turns formula text into an expression tree in two passes: tokenizeFormula splits the whole text,
 * then Parser descends through one method per precedence level, from comparison, which binds
 * loosest, down to primary. Both the recursion in progress and the depth of the finished tree are
 * held to maxFormulaDepth, and going over it raises FormulaException like a syntax error. Chains
 * of left operands are exempt from that depth, which is why the destructor of Binary and
 * binaryChain walk them in loops.
 */
#include "app/spreadsheet/formula.h"

#include <algorithm>
#include <optional>

#include "app/spreadsheet/values.h"

FormulaException::FormulaException(const QString &message)
    : std::runtime_error(message.toStdString()), _message(message) {}

// The default destructor would recurse once per link, so a sum of very many terms could exhaust
// the stack. Right operands are still freed by recursion, which the depth cap bounds.
Binary::~Binary() {
  // Each node of the chain is unhooked before it goes, so it dies with no left operand to free.
  ExprPtr next = std::move(left);
  while (next && next->kind() == Kind::binary) {
    // The nodes were made as non-const objects and this one owns them, so the cast is sound.
    ExprPtr after = std::move(const_cast<Binary &>(static_cast<const Binary &>(*next)).left);
    next = std::move(after);
  }
}

// For A1+A2-A3 the walk down collects "-" then "+" and ends at A1; reversing gives the order of
// application. The pointers are borrowed from the tree and last as long as it does. A left operand
// written in parentheses joins the chain too, since parentheses leave no node.
BinaryChain binaryChain(const Binary &top) {
  BinaryChain chain{nullptr, {}};
  const Expr *at = &top;
  while (at->kind() == Expr::Kind::binary) {
    const auto *link = static_cast<const Binary *>(at);
    chain.links.push_back(link);
    at = link->left.get();
  }
  chain.first = at;
  std::reverse(chain.links.begin(), chain.links.end());
  return chain;
}

namespace detail_formula {

bool isAsciiLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool isComparisonOp(const QString &op) {
  return op == u"=" || op == u"<>" || op == u"<" || op == u"<=" || op == u">" || op == u">=";
}

// Parses one token list once, moving forward without backtracking. The list must end with eof,
// which no method eats, so current() stays within bounds.
class Parser {
 public:
  explicit Parser(std::vector<FormulaToken> tokens) : _tokens(std::move(tokens)) {}

  ExprPtr formula() {
    ExprPtr root = comparison();
    // Tokens left over are an error. That also rejects 1=2=3, because a comparison takes one
    // operator and the second "=" remains.
    if (current().kind != FormulaTokenKind::eof) throw FormulaException(QStringLiteral("onverwacht: ") + current().text);
    return root;
  }

 private:
  // Every node records its nesting: a right operand is one level below its operator, a left
  // operand is on the operator's own level, so a chain of operators stays on one level.
  struct Built {
    ExprPtr expr;
    int depth;
  };

  const FormulaToken &current() const { return _tokens[_index]; }
  const FormulaToken &eat() { return _tokens[_index++]; }
  bool isOp(const char16_t *text) const { return current().kind == FormulaTokenKind::op && current().text == text; }

  static int checked(int depth) {
    if (depth > maxFormulaDepth) throw FormulaException(QStringLiteral("formule te diep genest"));
    return depth;
  }

  // Nesting through parentheses, prefix signs and arguments also counts against the cap.
  struct Nesting {
    // If the check throws, the destructor does not run and the count stays raised; that has no
    // effect, as the exception ends the parse.
    explicit Nesting(int &level) : _level(level) { checked(++_level); }
    ~Nesting() { --_level; }
    int &_level;
  };

  ExprPtr comparison() { return comparisonBuilt().expr; }

  Built comparisonBuilt() {
    // A pair of parentheses costs two levels, one here and one in unary, so 255 nested pairs
    // around a number parse and 256 do not.
    Nesting nesting(_nesting);
    Built left = additive();
    if (current().kind == FormulaTokenKind::op && isComparisonOp(current().text)) {
      const QString op = eat().text;
      Built right = additive();
      const int depth = checked(std::max(left.depth, right.depth + 1));
      return {std::make_unique<Binary>(op, std::move(left.expr), std::move(right.expr)), depth};
    }
    return left;
  }

  Built additive() {
    Built left = multiplicative();
    while (isOp(u"+") || isOp(u"-")) {
      const QString op = eat().text;
      Built right = multiplicative();
      // In 1+2+3 the depth stays 2, as each right operand adds one level to itself and not to the
      // chain. In 1+2*3 the product has depth 2, so the sum has 3.
      const int depth = checked(std::max(left.depth, right.depth + 1));
      left = {std::make_unique<Binary>(op, std::move(left.expr), std::move(right.expr)), depth};
    }
    return left;
  }

  Built multiplicative() {
    Built left = unary();
    while (isOp(u"*") || isOp(u"/")) {
      const QString op = eat().text;
      Built right = unary();
      const int depth = checked(std::max(left.depth, right.depth + 1));
      left = {std::make_unique<Binary>(op, std::move(left.expr), std::move(right.expr)), depth};
    }
    return left;
  }

  // A prefix sign binds tighter than the operators between operands, so -2*3 is (-2)*3.
  Built unary() {
    Nesting nesting(_nesting);
    if (isOp(u"-")) {
      eat();
      Built operand = unary();
      const int depth = checked(operand.depth + 1);
      return {std::make_unique<Unary>(QStringLiteral("-"), std::move(operand.expr)), depth};
    }
    if (isOp(u"+")) {
      eat();
      // A plus sign leaves no node and converts nothing, so a text after it stays a text. The
      // recursion still counts as nesting.
      return unary();
    }
    return primary();
  }

  Built primary() {
    // The reference stays valid after eat(), which moves the index and leaves the token list
    // alone.
    const FormulaToken &token = current();
    switch (token.kind) {
      case FormulaTokenKind::number: {
        const QString text = eat().text;
        const std::optional<double> value = parseSheetNumber(text);
        if (!value) throw FormulaException(QStringLiteral("ongeldig getal: ") + text);
        return {std::make_unique<NumLit>(*value), 1};
      }
      case FormulaTokenKind::str:
        return {std::make_unique<StrLit>(eat().text), 1};
      case FormulaTokenKind::cell: {
        const CellRef from = cellRef(eat().text);
        // A single ":" is taken, so in A1:B2:C3 the second one is left to the caller and ends as a
        // syntax error.
        if (!isOp(u":")) return {std::make_unique<Ref>(from), 1};
        eat();
        if (current().kind != FormulaTokenKind::cell) throw FormulaException(QStringLiteral("bereik-einde verwacht"));
        const CellRef to = cellRef(eat().text);
        return {std::make_unique<RangeExpr>(from, to), 1};
      }
      case FormulaTokenKind::ident: {
        const QString name = eat().text;
        if (!isOp(u"(")) throw FormulaException(QStringLiteral("haakje verwacht na ") + name);
        eat();
        std::vector<ExprPtr> args;
        int depth = 1;
        if (!isOp(u")")) {
          for (;;) {
            // After a ";" another argument is required: SUM(1;) fails in primary at the closing
            // parenthesis.
            Built arg = comparisonBuilt();
            depth = std::max(depth, arg.depth + 1);
            args.push_back(std::move(arg.expr));
            if (!isOp(u";")) break;
            eat();
          }
        }
        if (!isOp(u")")) throw FormulaException(QStringLiteral("sluithaakje verwacht"));
        eat();
        return {std::make_unique<Call>(name.toUpper(), std::move(args)), checked(depth)};
      }
      case FormulaTokenKind::op:
        if (token.text == u"(") {
          eat();
          Built inner = comparisonBuilt();
          if (!isOp(u")")) throw FormulaException(QStringLiteral("sluithaakje verwacht"));
          eat();
          // Parentheses add no node and no depth; the nesting count is what limits them.
          return inner;
        }
        break;
      case FormulaTokenKind::eof:
        break;
    }
    throw FormulaException(QStringLiteral("onverwacht: ") + token.text);
  }

  static CellRef cellRef(const QString &text) {
    const std::optional<CellRef> ref = CellRef::parse(text);
    // A token of letters and digits can still be no reference: A0 has row number 0, and a row
    // number may be too large.
    if (!ref) throw FormulaException(QStringLiteral("ongeldige celverwijzing: ") + text);
    return *ref;
  }

  std::vector<FormulaToken> _tokens;
  size_t _index = 0;
  // The recursion in progress, which falls again as methods return, unlike Built::depth, which
  // describes a finished subtree.
  int _nesting = 0;
};

}  // namespace detail_formula

std::vector<FormulaToken> tokenizeFormula(const QString &text) {
  using namespace detail_formula;
  std::vector<FormulaToken> tokens;
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = text[i];
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
      ++i;
      continue;
    }
    if (c == u'"') {
      // A text ends at the next quote; there is no escape, so a quote cannot be part of a text.
      const qsizetype close = text.indexOf(QLatin1Char('"'), i + 1);
      if (close < 0) throw FormulaException(QStringLiteral("onafgesloten tekst"));
      tokens.push_back({FormulaTokenKind::str, text.mid(i + 1, close - i - 1)});
      i = close + 1;
      continue;
    }
    // A point starts a number only when a digit follows, as in .5. The run may take in several
    // points, and whether it is a number is left to the parser.
    if (isAsciiDigit(c) || (c == u'.' && i + 1 < n && isAsciiDigit(text[i + 1]))) {
      qsizetype j = i + 1;
      while (j < n && (isAsciiDigit(text[j]) || text[j] == u'.')) ++j;
      tokens.push_back({FormulaTokenKind::number, text.mid(i, j - i)});
      i = j;
      continue;
    }
    if (isAsciiLetter(c)) {
      qsizetype j = i;
      while (j < n && isAsciiLetter(text[j])) ++j;
      const qsizetype letters = j;
      while (j < n && isAsciiDigit(text[j])) ++j;
      // Digits right after the letters make a cell, so a function name cannot contain digits.
      tokens.push_back({j > letters ? FormulaTokenKind::cell : FormulaTokenKind::ident, text.mid(i, j - i)});
      i = j;
      continue;
    }
    // The pairs are tried before the single characters; otherwise "<=" would split into "<" and
    // "=".
    if (i + 1 < n) {
      const QString pair = text.mid(i, 2);
      if (pair == u"<=" || pair == u">=" || pair == u"<>") {
        tokens.push_back({FormulaTokenKind::op, pair});
        i += 2;
        continue;
      }
    }
    static const QString singles = QStringLiteral("+-*/()<>=;:");
    if (!singles.contains(c)) throw FormulaException(QStringLiteral("onverwacht teken: ") + c);
    tokens.push_back({FormulaTokenKind::op, QString(c)});
    ++i;
  }
  tokens.push_back({FormulaTokenKind::eof, QString()});
  return tokens;
}

ExprPtr parseFormula(const QString &text) { return detail_formula::Parser(tokenizeFormula(text)).formula(); }
