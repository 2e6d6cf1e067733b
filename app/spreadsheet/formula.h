#pragma once
// The formula language of spreadsheet cells: the text after "=" becomes an expression tree.
// Decimal numbers, texts in double quotes, A1 references and ranges, + - * /, six comparisons,
// parentheses and function calls with ";" between arguments. Every syntax error raises
// FormulaException; the recalculation turns it into "#NAME?".
#include <QString>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/spreadsheet/cell_ref.h"

class FormulaException : public std::runtime_error {
 public:
  explicit FormulaException(const QString &message);
  const QString &message() const { return _message; }
  // "FormulaException: " followed by the message.
  QString toString() const { return QStringLiteral("FormulaException: ") + _message; }

 private:
  QString _message;
};

enum class FormulaTokenKind { number, str, cell, ident, op, eof };

struct FormulaToken {
  FormulaTokenKind kind;
  QString text;
  friend bool operator==(const FormulaToken &, const FormulaToken &) = default;
};

// Splits a formula into tokens, ending with an eof token; raises "onafgesloten tekst" and
// "onverwacht teken: " + the character.
std::vector<FormulaToken> tokenizeFormula(const QString &text);

// Expression nodes are immutable once parsed.
class Expr {
 public:
  enum class Kind { numLit, strLit, ref, range, call, unary, binary };
  virtual ~Expr() = default;
  Kind kind() const { return _kind; }

 protected:
  explicit Expr(Kind kind) : _kind(kind) {}

 private:
  Kind _kind;
};
using ExprPtr = std::unique_ptr<const Expr>;

struct NumLit final : Expr {
  explicit NumLit(double value) : Expr(Kind::numLit), value(value) {}
  double value;
};
struct StrLit final : Expr {
  explicit StrLit(QString value) : Expr(Kind::strLit), value(std::move(value)) {}
  QString value;
};
struct Ref final : Expr {
  explicit Ref(CellRef ref) : Expr(Kind::ref), ref(ref) {}
  CellRef ref;
};
// The corners as written, not reordered.
struct RangeExpr final : Expr {
  RangeExpr(CellRef from, CellRef to) : Expr(Kind::range), from(from), to(to) {}
  CellRef from;
  CellRef to;
};
// The name in upper case; whether the function exists is decided when it is evaluated.
struct Call final : Expr {
  Call(QString name, std::vector<ExprPtr> args) : Expr(Kind::call), name(std::move(name)), args(std::move(args)) {}
  QString name;
  std::vector<ExprPtr> args;
};
// The operator is always "-".
struct Unary final : Expr {
  Unary(QString op, ExprPtr operand) : Expr(Kind::unary), op(std::move(op)), operand(std::move(operand)) {}
  QString op;
  ExprPtr operand;
};
// "+", "-", "*", "/", "=", "<>", "<", "<=", ">", ">=".
struct Binary final : Expr {
  Binary(QString op, ExprPtr left, ExprPtr right)
      : Expr(Kind::binary), op(std::move(op)), left(std::move(left)), right(std::move(right)) {}
  // Frees a chain of left operands in a loop, however long it is.
  ~Binary() override;
  QString op;
  ExprPtr left;
  ExprPtr right;
};

// A chain of operators such as A1+A2+…+An is a tree that leans to the left as deep as the chain is
// long, so whatever walks a tree takes such a chain in one loop: `first` is the leftmost operand,
// `links` are the operators in the order they apply, ending with the top one.
struct BinaryChain {
  const Expr *first;
  std::vector<const Binary *> links;
};
BinaryChain binaryChain(const Binary &top);

// Formulas come from shared notes, so their nesting is bounded: a formula nested deeper (through
// parentheses, function calls, prefix signs and right operands) is a syntax error rather than a
// stack overflow in the parser, the evaluator or the tree's destructor. A chain of operators on one
// level costs one level however long it is.
constexpr int maxFormulaDepth = 512;

// Parses the formula text without its leading "=". Keeps no state between calls.
ExprPtr parseFormula(const QString &text);
