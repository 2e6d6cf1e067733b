/*
 * Checks the formula tokenizer and parser by comparing their results with expected text, token
 * lists and tree shapes; no formula is evaluated. The helper show turns a parsed tree into fully
 * parenthesised text, and parsed wraps the parser around it, turning a FormulaException into text
 * too. One table can therefore hold accepted and refused formulas side by side. The remaining
 * tests cover token boundaries, the nesting cap, and long operator chains that must not count as
 * nesting.
 */
#include <gtest/gtest.h>

#include <QList>
#include <QStringList>
#include <utility>

#include "app/spreadsheet/formula.h"

namespace formula_test_cases {

// A compact picture of a tree: numbers, "text", A1, A1:B2, CALL(args; ...), (-x), (a op b).
QString show(const Expr &e) {
  // Each static_cast relies on kind() naming the node's concrete type, so a new kind needs its own
  // case here.
  switch (e.kind()) {
    case Expr::Kind::numLit:
      return QString::number(static_cast<const NumLit &>(e).value);
    case Expr::Kind::strLit:
      return QLatin1Char('"') + static_cast<const StrLit &>(e).value + QLatin1Char('"');
    case Expr::Kind::ref:
      return static_cast<const Ref &>(e).ref.a1();
    case Expr::Kind::range: {
      const auto &r = static_cast<const RangeExpr &>(e);
      return r.from.a1() + QLatin1Char(':') + r.to.a1();
    }
    case Expr::Kind::call: {
      const auto &c = static_cast<const Call &>(e);
      QStringList args;
      for (const ExprPtr &a : c.args) args << show(*a);
      return c.name + QLatin1Char('(') + args.join(QStringLiteral("; ")) + QLatin1Char(')');
    }
    case Expr::Kind::unary:
      // The minus is fixed text because a unary plus leaves no node behind: "+1" shows as "1",
      // while "--1" shows as "(-(-1))".
      return QStringLiteral("(-") + show(*static_cast<const Unary &>(e).operand) + QLatin1Char(')');
    case Expr::Kind::binary: {
      const auto &b = static_cast<const Binary &>(e);
      return QLatin1Char('(') + show(*b.left) + QLatin1Char(' ') + b.op + QLatin1Char(' ') + show(*b.right) + QLatin1Char(')');
    }
  }
  return {};
}

// Only FormulaException becomes text; an exception of another type escapes and fails the running
// test.
QString parsed(const QString &formula) {
  try {
    return show(*parseFormula(formula));
  } catch (const FormulaException &e) {
    return QStringLiteral("error: ") + e.message();
  }
}

TEST(Formula, ParsesTheLanguage) {
  // The parentheses in the expected text reveal precedence and associativity: "1+2*3" must group
  // the product first, and "1-2-3" must subtract from the left. Comparisons do not chain, so in
  // "1<2<3" the second "<" is reported as unexpected.
  const QList<std::pair<const char *, const char *>> cases = {
      {"SUM(A1:B3)", "SUM(A1:B3)"},
      {"sum(b3:a1)", "SUM(B3:A1)"},
      {"SUM(1;2)", "SUM(1; 2)"},
      {"SUM()", "SUM()"},
      {"--1", "(-(-1))"},
      {"+1", "1"},
      {"1+2*3", "(1 + (2 * 3))"},
      {"(1+2)*3", "((1 + 2) * 3)"},
      {"1-2-3", "((1 - 2) - 3)"},
      {"-2*3", "((-2) * 3)"},
      {"2*-3", "(2 * (-3))"},
      {"1<2", "(1 < 2)"},
      {"IF(A1>=0;1;2)", "IF((A1 >= 0); 1; 2)"},
      {"a1 <> \"x y\"", "(A1 <> \"x y\")"},
      {".5", "0.5"},
      {"5.", "5"},
      {" \t\r\nA1 ", "A1"},
      {"", "error: onverwacht: "},
      {"SUM(1,2)", "error: onverwacht teken: ,"},
      {"\"a\"\"b\"", "error: onverwacht: b"},
      {"\"abc", "error: onafgesloten tekst"},
      {"A1 B1", "error: onverwacht: B1"},
      {"A1:", "error: bereik-einde verwacht"},
      {"A1:5", "error: bereik-einde verwacht"},
      {"PI", "error: haakje verwacht na PI"},
      {"(1+2", "error: sluithaakje verwacht"},
      {"SUM(1;2", "error: sluithaakje verwacht"},
      {"SUM(1;)", "error: onverwacht: )"},
      {"1<2<3", "error: onverwacht: <"},
      {"2^3", "error: onverwacht teken: ^"},
      {"10%", "error: onverwacht teken: %"},
      {"1.2.3", "error: ongeldig getal: 1.2.3"},
      {"A0", "error: ongeldige celverwijzing: A0"},
      {"A99999999999", "error: ongeldige celverwijzing: A99999999999"},
      {"é", "error: onverwacht teken: é"},
  };
  // Decoding as UTF-8 keeps "é" one character, both in the formula and in the message that quotes
  // it.
  for (const auto &[formula, expected] : cases)
    EXPECT_EQ(parsed(QString::fromUtf8(formula)), QString::fromUtf8(expected)) << formula;
}

TEST(Formula, TokenizesCellsNamesAndTwoCharacterOperators) {
  // Without spaces, "A1B" must split into the cell A1 and the name B. The token x1 keeps its lower
  // case here, whereas the parsed tree shows references in capitals.
  const std::vector<FormulaToken> tokens = tokenizeFormula(QStringLiteral("A1B<=x1>=\"q\"<>"));
  const std::vector<FormulaToken> expected = {
      {FormulaTokenKind::cell, QStringLiteral("A1")}, {FormulaTokenKind::ident, QStringLiteral("B")},
      {FormulaTokenKind::op, QStringLiteral("<=")},  {FormulaTokenKind::cell, QStringLiteral("x1")},
      {FormulaTokenKind::op, QStringLiteral(">=")},  {FormulaTokenKind::str, QStringLiteral("q")},
      {FormulaTokenKind::op, QStringLiteral("<>")},  {FormulaTokenKind::eof, QString()}};
  EXPECT_EQ(tokens, expected);
  EXPECT_EQ(FormulaException(QStringLiteral("x")).toString(), QStringLiteral("FormulaException: x"));
}

TEST(Formula, RefusesTreesDeeperThanTheCapInsteadOfOverflowing) {
  const int n = 100000;
  // Four ways to nest: parentheses, unary minus, the right operand of a plus, and call arguments.
  // Each must hit the cap.
  const QStringList deep = {QString(n, QLatin1Char('(')) + QStringLiteral("1") + QString(n, QLatin1Char(')')),
                            QString(n, QLatin1Char('-')) + QStringLiteral("1"),
                            QStringLiteral("1+(").repeated(n) + QStringLiteral("1") + QString(n, QLatin1Char(')')),
                            QStringLiteral("SUM(").repeated(n) + QStringLiteral("1") + QString(n, QLatin1Char(')'))};
  for (const QString &formula : deep) {
    EXPECT_EQ(parsed(formula), QStringLiteral("error: formule te diep genest"));
  }
  // The 200 plus signs sit on one level, so all of them must survive into the tree.
  EXPECT_EQ(parsed(QStringLiteral("1") + QStringLiteral("+1").repeated(200)).count(QLatin1Char('+')), 200);
}

TEST(Formula, AChainOfOperatorsOnOneLevelIsNotNesting) {
  // As long as the cap and far longer: the tree still folds to the left, and it is freed without
  // a deep stack when it goes out of scope.
  for (const int n : {maxFormulaDepth + 88, 200'000}) {
    ExprPtr tree = parseFormula(QStringLiteral("A1") + QStringLiteral("+A1").repeated(n));
    const Expr *at = tree.get();
    int links = 0;
    // A loop walks down the left operands because show recurses once per level, which is risky at
    // 200,000 levels. With n = 2, A1+A1+A1 gives two binary nodes, each with a plain reference on
    // its right.
    while (at->kind() == Expr::Kind::binary) {
      const auto &b = static_cast<const Binary &>(*at);
      EXPECT_EQ(b.right->kind(), Expr::Kind::ref);
      at = b.left.get();
      ++links;
    }
    EXPECT_EQ(links, n);
  }
  const QList<std::pair<QString, QString>> cases = {
      {QStringLiteral("1-2-3"), QStringLiteral("((1 - 2) - 3)")},
      {QStringLiteral("1+2*3*4-5"), QStringLiteral("((1 + ((2 * 3) * 4)) - 5)")},
      {QStringLiteral("(1+2)+3<4"), QStringLiteral("(((1 + 2) + 3) < 4)")},
  };
  for (const auto &[formula, expected] : cases) EXPECT_EQ(parsed(formula), expected) << formula.toStdString();
}

}  // namespace formula_test_cases
