/*
 * Computes the value of an expression tree by walking it recursively and asking a CellResolver for
 * the cells it names. Errors travel as return values, so each step tests for one before using a
 * result. Arithmetic converts its operands with sheetToNumber, while comparisons and the condition
 * of IF use asNumber, which lets a text stay a text. The evaluator keeps nothing but the resolver,
 * so caching and the detection of cycles are up to the resolver.
 */
#include "app/spreadsheet/evaluator.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "app/spreadsheet/formula.h"

void CellResolver::visitRange(const CellRef &from, const CellRef &to,
                              const std::function<bool(const SheetValue &)> &visit) {
  const int r0 = std::min(from.row, to.row), r1 = std::max(from.row, to.row);
  const int c0 = std::min(from.col, to.col), c1 = std::max(from.col, to.col);
  // The counters are 64-bit because an int could not step past a range that ends at INT_MAX, and
  // the loop would overflow instead of ending.
  for (qint64 r = r0; r <= r1; ++r)
    for (qint64 c = c0; c <= c1; ++c)
      if (!visit(resolve(CellRef{int(r), int(c)}))) return;
}

// The result holds either a double or an error, so callers may use std::get<double> as soon as
// they have ruled out an error.
SheetValue sheetToNumber(const SheetValue &value) {
  if (std::holds_alternative<SheetError>(value)) return value;
  if (std::holds_alternative<std::monostate>(value)) return 0.0;
  if (const double *n = std::get_if<double>(&value)) return *n;
  if (const bool *b = std::get_if<bool>(&value)) return *b ? 1.0 : 0.0;
  if (const QString *t = std::get_if<QString>(&value)) {
    if (const std::optional<double> n = parseSheetNumber(*t)) return *n;
  }
  return SheetError::value();
}

namespace detail_evaluator {

// `_asNum`: comparisons and truth; a text that is no number gives nothing.
std::optional<double> asNumber(const SheetValue &value) {
  if (std::holds_alternative<std::monostate>(value)) return 0.0;
  if (const double *n = std::get_if<double>(&value)) return *n;
  if (const bool *b = std::get_if<bool>(&value)) return *b ? 1.0 : 0.0;
  if (const QString *t = std::get_if<QString>(&value)) return parseSheetNumber(*t);
  // An error has no number either; compare and IF return errors before they get here.
  return std::nullopt;
}

// The text side of a comparison. An empty cell gives the empty text, and a truth value gives its
// Dutch word.
QString asText(const SheetValue &value) {
  if (const bool *b = std::get_if<bool>(&value)) return *b ? QStringLiteral("WAAR") : QStringLiteral("ONWAAR");
  if (const double *n = std::get_if<double>(&value)) return sheetNumberText(*n);
  if (const QString *t = std::get_if<QString>(&value)) return *t;
  return {};
}

// An empty cell and a text that is no number count as false, NaN as true.
bool truthy(const SheetValue &value) {
  if (const bool *b = std::get_if<bool>(&value)) return *b;
  const std::optional<double> n = asNumber(value);
  return n && (std::isnan(*n) || *n != 0);
}

// A total order on numbers: -0 before +0, NaN after everything and equal to itself.
int compareNumbers(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) == std::isnan(b) ? 0 : (std::isnan(a) ? 1 : -1);
  if (a < b) return -1;
  if (a > b) return 1;
  if (a == 0 && std::signbit(a) != std::signbit(b)) return std::signbit(a) ? -1 : 1;
  return 0;
}

SheetValue compare(const SheetValue &left, const SheetValue &right, const QString &op) {
  if (isSheetError(left)) return left;
  if (isSheetError(right)) return right;
  int order = 0;
  const std::optional<double> a = asNumber(left), b = asNumber(right);
  // Numbers decide only when both sides have one. An empty cell counts as 0 here, so it equals 0;
  // against a text that is no number it is compared as the empty text.
  if (a && b) {
    order = compareNumbers(*a, *b);
  } else {
    const int c = asText(left).compare(asText(right), Qt::CaseSensitive);
    order = c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  if (op == u"=") return order == 0;
  if (op == u"<>") return order != 0;
  if (op == u"<") return order < 0;
  if (op == u"<=") return order <= 0;
  if (op == u">") return order > 0;
  // What remains is ">=", because apply passes on just the six comparison operators.
  return order >= 0;
}

class Evaluator {
 public:
  explicit Evaluator(CellResolver &resolver) : _resolver(resolver) {}

  // The casts rely on each node type handing its own Kind to the Expr constructor; a new node type
  // needs its own Kind and a case here.
  SheetValue eval(const Expr &expr) {
    switch (expr.kind()) {
      case Expr::Kind::numLit:
        return static_cast<const NumLit &>(expr).value;
      case Expr::Kind::strLit:
        return static_cast<const StrLit &>(expr).value;
      case Expr::Kind::ref:
        return _resolver.resolve(static_cast<const Ref &>(expr).ref);
      case Expr::Kind::range:
        // A range has no single value. The aggregate functions take their range arguments in
        // numbers without coming here, so this answers a range used as an operand, as in A1:A2+1,
        // or as an argument of IF or ROUND.
        return SheetError::value();
      case Expr::Kind::unary: {
        const SheetValue n = sheetToNumber(eval(*static_cast<const Unary &>(expr).operand));
        if (isSheetError(n)) return n;
        return -std::get<double>(n);
      }
      case Expr::Kind::binary:
        return binary(static_cast<const Binary &>(expr));
      case Expr::Kind::call:
        return call(static_cast<const Call &>(expr));
    }
    return SheetError::value();
  }

 private:
  // A chain of operators is taken in one loop, each operator applied to the value so far.
  SheetValue binary(const Binary &top) {
    const BinaryChain chain = binaryChain(top);
    SheetValue value = eval(*chain.first);
    // The links run from the innermost operator outwards: 8-3-2 starts at 8, becomes 5 and then 3.
    // Recursion happens for the right operands, not for the length of the chain.
    for (const Binary *link : chain.links) value = apply(*link, value);
    return value;
  }

  SheetValue apply(const Binary &expr, const SheetValue &leftValue) {
    if (expr.op == u"=" || expr.op == u"<>" || expr.op == u"<" || expr.op == u"<=" || expr.op == u">" ||
        expr.op == u">=") {
      // The right side is evaluated even when the left is an error; compare then returns the left
      // one.
      const SheetValue right = eval(*expr.right);
      return compare(leftValue, right, expr.op);
    }
    const SheetValue left = sheetToNumber(leftValue);
    // Unlike in a comparison, a left error returns before the right operand is evaluated, so the
    // cells on the right are not asked for.
    if (isSheetError(left)) return left;
    const SheetValue right = sheetToNumber(eval(*expr.right));
    if (isSheetError(right)) return right;
    const double a = std::get<double>(left), b = std::get<double>(right);
    if (expr.op == u"+") return a + b;
    if (expr.op == u"-") return a - b;
    if (expr.op == u"*") return a * b;
    // The remaining operator is "/". Testing for zero first, which -0 also meets, yields the error
    // value instead of an infinity or NaN.
    if (b == 0) return SheetError::divideByZero();
    return a / b;
  }

  // `_numbers`: the numbers of the arguments, or the first error met.
  std::optional<SheetError> numbers(const Call &call, std::vector<double> &out) {
    // The visitor can answer only true or false, so it leaves the error here and stops the walk
    // with false.
    std::optional<SheetError> error;
    for (const ExprPtr &arg : call.args) {
      if (arg->kind() == Expr::Kind::range) {
        const auto &range = static_cast<const RangeExpr &>(*arg);
        _resolver.visitRange(range.from, range.to, [&](const SheetValue &value) {
          if (const SheetError *e = std::get_if<SheetError>(&value)) {
            error = *e;
            return false;
          }
          // Texts, truth values and empty cells inside a range are skipped.
          if (const double *n = std::get_if<double>(&value)) out.push_back(*n);
          return true;
        });
        if (error) return error;
        continue;
      }
      const SheetValue value = eval(*arg);
      if (const SheetError *e = std::get_if<SheetError>(&value)) return *e;
      if (const double *n = std::get_if<double>(&value)) {
        out.push_back(*n);
      } else if (const QString *t = std::get_if<QString>(&value)) {
        // Outside a range a text counts if it reads as a number, including the text of a single
        // referenced cell. Truth values add nothing here either: SUM(1;2>1) is 1.
        if (const std::optional<double> n = parseSheetNumber(trimSheetText(*t))) out.push_back(*n);
      }
    }
    return std::nullopt;
  }

  // The parser has already put the name in upper case, so exact matches are enough.
  SheetValue call(const Call &call) {
    const QString &name = call.name;
    if (name == u"SUM" || name == u"AVERAGE" || name == u"AVG" || name == u"MIN" || name == u"MAX" ||
        name == u"COUNT") {
      std::vector<double> values;
      // The arguments are gathered before the function is looked at, so an error among them is
      // also the result of COUNT.
      if (const std::optional<SheetError> error = numbers(call, values)) return *error;
      if (name == u"COUNT") return double(values.size());
      double sum = 0;
      for (double v : values) sum += v;
      if (name == u"SUM") return sum;
      if (name == u"AVERAGE" || name == u"AVG") {
        if (values.empty()) return SheetError::divideByZero();
        return sum / double(values.size());
      }
      // MIN and MAX of no numbers give 0, whereas an average of none is a division by zero.
      if (values.empty()) return 0.0;
      double best = values.front();
      for (double v : values) best = name == u"MIN" ? std::min(best, v) : std::max(best, v);
      return best;
    }
    if (name == u"IF") {
      if (call.args.size() < 2) return SheetError::value();
      const SheetValue condition = eval(*call.args[0]);
      if (isSheetError(condition)) return condition;
      // Only the chosen branch is evaluated, so an error or a circular reference in the other one
      // does not reach the result.
      if (truthy(condition)) return eval(*call.args[1]);
      if (call.args.size() > 2) return eval(*call.args[2]);
      return false;
    }
    if (name == u"ROUND") {
      if (call.args.size() < 2) return SheetError::value();
      const SheetValue x = sheetToNumber(eval(*call.args[0]));
      if (isSheetError(x)) return x;
      const SheetValue digits = sheetToNumber(eval(*call.args[1]));
      if (isSheetError(digits)) return digits;
      const double d = std::trunc(std::get<double>(digits));
      // A digit count of Infinity or NaN makes no rounding at all.
      if (!std::isfinite(d)) return SheetError::value();
      // A negative digit count rounds left of the decimal point: with x = 1234 and -2 digits the
      // scale is 0.01, 12.34 rounds to 12 and the result is 1200. Halves go away from zero, and a
      // fractional count was truncated above, so 2.7 digits means 2.
      const double scale = std::pow(10.0, d);
      return std::round(std::get<double>(x) * scale) / scale;
    }
    return SheetError::name();
  }

  CellResolver &_resolver;
};

// Lets a plain function serve as a resolver. It inherits the default visitRange, so a range calls
// the function once per cell until the visitor stops. It holds a reference to the function, which
// must outlive it; evaluateExpr below uses it for the length of one call.
class FunctionResolver final : public CellResolver {
 public:
  explicit FunctionResolver(const std::function<SheetValue(const CellRef &)> &f) : _f(f) {}
  SheetValue resolve(const CellRef &ref) override { return _f(ref); }

 private:
  const std::function<SheetValue(const CellRef &)> &_f;
};

}  // namespace detail_evaluator

SheetValue evaluateExpr(const Expr &expr, CellResolver &resolver) { return detail_evaluator::Evaluator(resolver).eval(expr); }

SheetValue evaluateExpr(const Expr &expr, const std::function<SheetValue(const CellRef &)> &resolver) {
  detail_evaluator::FunctionResolver r(resolver);
  return evaluateExpr(expr, r);
}
