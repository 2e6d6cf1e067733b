/*
 * Checks the math typesetter from formula text to measured box, using the packaged math font.
 * typesetMath returns either a layout, with width, ascent and descent about the baseline, or an
 * error text; paintMath then draws a layout at a baseline origin. One test paints a sheet of
 * formulas for a person to look at, another compares boxes with stored numbers, and others check
 * relations between boxes, rejected input and random input. Without the font each test stops at
 * its first assertion.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>

#include <cmath>

#include "app/math/math_font.h"
#include "app/math/math_parser.h"
#include "app/math/math_typesetter.h"
#include "tests/support/fixtures.h"

namespace {

// Each formula added here must typeset at 20 px to a width below 540 px, or the sheet test fails.
const char *const kMathSheetFormulas[] = {
    R"(x=\frac{-b\pm\sqrt{b^2-4ac}}{2a})",
    R"(e^{i\pi}+1=0)",
    R"(\sum_{k=1}^{n} k = \frac{n(n+1)}{2})",
    R"(\int_0^\infty e^{-x^2}\,dx = \frac{\sqrt{\pi}}{2})",
    R"(\lim_{x\to 0}\frac{\sin x}{x}=1)",
    R"(\left(\frac{a}{b}\right)^2)",
    R"(\left[\sum_{i=1}^{n} x_i^2\right]^{1/2})",
    R"(\sqrt[3]{x^3+y^3})",
    R"(\begin{pmatrix} a & b \\ c & d \end{pmatrix})",
    R"(\begin{bmatrix} 1 & 0 & 0 \\ 0 & 1 & 0 \\ 0 & 0 & 1 \end{bmatrix})",
    R"(|x| = \begin{cases} x & \text{if } x \ge 0 \\ -x & \text{otherwise} \end{cases})",
    R"(\hat{x} + \bar{y} + \vec{v} + \dot{a} + \ddot{b} + \tilde{n})",
    R"(\widehat{xyz} \quad \widetilde{abc} \quad \overline{AB} \quad \underline{cd})",
    R"(\alpha\beta\gamma\delta\epsilon\zeta\eta\theta\lambda\mu\pi\rho\sigma\phi\psi\omega)",
    R"(\Gamma\Delta\Theta\Lambda\Xi\Pi\Sigma\Phi\Psi\Omega)",
    R"(a \leq b \neq c \approx d \equiv e \in A \subseteq B)",
    R"(f: X \to Y,\ x \mapsto f(x))",
    R"(\forall \epsilon > 0\ \exists \delta > 0)",
    R"(\nabla \cdot \vec{E} = \frac{\rho}{\varepsilon_0})",
    R"(\frac{\partial^2 u}{\partial t^2} = c^2 \nabla^2 u)",
    R"(\binom{n}{k} = \frac{n!}{k!(n-k)!})",
    R"(\prod_{p\ \mathrm{prime}} \frac{1}{1-p^{-s}})",
    R"(\oint_C \vec{F}\cdot d\vec{r})",
    R"(\iint_D f(x,y)\,dx\,dy)",
    R"(\mathbb{R}^n \times \mathbb{Z} \times \mathbb{N} \times \mathcal{L})",
    R"(\mathbf{v} = \mathrm{d}\mathbf{x}/\mathrm{d}t)",
    R"(\bigl(a+b\bigr) \Bigl[c\Bigr] \biggl\{d\biggr\} \Biggl\langle e \Biggr\rangle)",
    R"(\left\lfloor \frac{n}{2} \right\rfloor + \left\lceil \frac{n}{2} \right\rceil = n)",
    R"(\left\| \frac{x}{\|x\|} \right\| = 1)",
    R"(x_1, x_2, \ldots, x_n \quad a_1 + \cdots + a_n)",
    R"(f'(x) + f''(x) = g^{(3)}(x))",
    R"(\frac{1}{1+\frac{1}{1+\frac{1}{1+x}}})",
    R"(e^{x^{2^{3}}} \quad a_{i_{j_k}})",
    R"(\begin{aligned} a &= b + c \\ &= d \end{aligned})",
    R"(\det\begin{vmatrix} a & b \\ c & d \end{vmatrix} = ad - bc)",
    R"(\max_{x\in S} f(x) \quad \min\{a,b\})",
    R"(\log_2 n \quad \ln x \quad \exp(x) \quad \sin^2\theta+\cos^2\theta=1)",
    R"(\sqrt{\frac{a}{b}} \quad \sqrt{\sqrt{\sqrt{x}}})",
    R"(\bigcup_{i=1}^{\infty} A_i \quad \bigcap_{j} B_j \quad \bigoplus_k V_k)",
    R"(\text{Area} = \pi r^2 \quad \text{for } r > 0)",
};

// Widths, ascents and descents in px at 18 px, measured once and looked at on the sheet; they
// guard the layout rules against unintended change.
struct MathMetricsCase {
  // The table's rows fill these fields by position: formula, width, ascent, descent. A change in
  // their order would put the numbers under the wrong names.
  const char *formula;
  double width, ascent, descent;
};

const MathMetricsCase kMathMetricsCases[] = {
#include "math_metrics_table.inc"
};

}  // namespace

TEST(MathTypesetter, SheetOfFormulasRendersEveryOne) {
  const auto font = MathFont::packaged();
  ASSERT_TRUE(font) << "the math font package is not installed";
  const int rowHeight = 90;
  const int count = static_cast<int>(std::size(kMathSheetFormulas));
  // Two columns of 550 px, with the row count rounded up: 40 formulas take 20 rows, 1800 px high,
  // and a 41st would add a row.
  QImage sheet(1100, rowHeight * ((count + 1) / 2), QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  painter.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < count; ++i) {
    const MathTypesetResult r = typesetMath(QString::fromUtf8(kMathSheetFormulas[i]), 20.0, *font);
    ASSERT_TRUE(r.ok) << kMathSheetFormulas[i] << ": " << r.error.toStdString();
    EXPECT_GT(r.layout.width, 0);
    // The first column starts at 20, so a formula in it ends before 560 and stays clear of the
    // second column, which starts at 570.
    EXPECT_LT(r.layout.width, 540) << kMathSheetFormulas[i];
    const int col = i % 2, row = i / 2;
    // Puts the baseline where the box is centred in its row. With ascent 20 and descent 10, the
    // baseline in row 0 is 45 + 5 = 50 and the box runs from 30 to 60, around the middle at 45.
    const QPointF origin(20 + col * 550, row * rowHeight + rowHeight / 2.0 + (r.layout.ascent - r.layout.descent) / 2);
    // The pale frame shows the reported box. Drawn first, it lies under the formula, so ink that
    // leaves its box is easy to see.
    painter.setPen(QColor(230, 230, 250));
    painter.drawRect(QRectF(origin.x(), origin.y() - r.layout.ascent, r.layout.width, r.layout.ascent + r.layout.descent));
    paintMath(painter, r.layout, *font, origin, Qt::black);
  }
  // Painting has to be finished before the image is read for saving.
  painter.end();
  ASSERT_TRUE(sheet.save(testOutputPath(QStringLiteral("math_sheet.png"))));
}

TEST(MathTypesetter, BoxMetricsOfFormulas) {
  const auto font = MathFont::packaged();
  ASSERT_TRUE(font);
  for (const MathMetricsCase &c : kMathMetricsCases) {
    const MathTypesetResult r = typesetMath(QString::fromUtf8(c.formula), 18.0, *font);
    ASSERT_TRUE(r.ok) << c.formula << ": " << r.error.toStdString();
    EXPECT_NEAR(r.layout.width, c.width, 0.25) << c.formula;
    EXPECT_NEAR(r.layout.ascent, c.ascent, 0.25) << c.formula;
    EXPECT_NEAR(r.layout.descent, c.descent, 0.25) << c.formula;
  }
}

TEST(MathTypesetter, InvalidOrUnsupportedInputIsAnErrorResult) {
  const auto font = MathFont::packaged();
  ASSERT_TRUE(font);
  // Most rows break the syntax or use something unsupported. The 100 nested brace pairs and the
  // 9000 letters are well formed, so they are refused for depth and length. The last row is half
  // of a surrogate pair, which is no character by itself.
  const QString cases[] = {
      QStringLiteral("\\frac{a}"), QStringLiteral("{x"), QStringLiteral("x}"), QStringLiteral("x^^2"),
      QStringLiteral("x^"), QStringLiteral("x_1_2"), QStringLiteral("\\unknowncommand"),
      QStringLiteral("\\left( x"), QStringLiteral("x \\right)"), QStringLiteral("\\begin{foo} x \\end{foo}"),
      QStringLiteral("a & b"), QStringLiteral("a \\\\ b"), QStringLiteral("\\sqrt[3"),
      QStringLiteral("\\begin{matrix} a \\end{pmatrix}"), QStringLiteral("\\text{\\alpha}"),
      QStringLiteral("\\left\\alpha x \\right)"), QStringLiteral("\\mathbb{+}"), QStringLiteral("\\"),
      QStringLiteral("x \\limits"), QStringLiteral("\\color{red}{x}"), QStringLiteral("$x$"),
      QString(100, QChar(u'{')) + QString(100, QChar(u'}')), QString(9000, QChar(u'x')),
      QStringLiteral("\\text{\u4E2D}"), QString(QChar(0xD800)),
  };
  for (const QString &formula : cases) {
    const MathTypesetResult r = typesetMath(formula, 18.0, *font);
    // Cut to 40 characters so that the 9000-letter row does not flood the failure message.
    EXPECT_FALSE(r.ok) << formula.left(40).toStdString();
    EXPECT_FALSE(r.error.isEmpty());
  }
}

TEST(MathTypesetter, LayoutFollowsTheShapeOfTheFormula) {
  const auto font = MathFont::packaged();
  ASSERT_TRUE(font);
  // Uses EXPECT because gtest's ASSERT macros return without a value and cannot stand in a lambda
  // that returns a layout. A failed formula is reported, and the comparisons go on with whatever
  // layout came back.
  auto box = [&](const char *f) {
    const MathTypesetResult r = typesetMath(QString::fromUtf8(f), 18.0, *font);
    EXPECT_TRUE(r.ok) << f << ": " << r.error.toStdString();
    return r.layout;
  };
  // Delimiters grow with their content.
  EXPECT_GT(box(R"(\left(\frac{\frac{a}{b}}{c}\right))").ascent, box(R"(\left(\frac{a}{b}\right))").ascent + 5);
  // A superscript rises above the base, a subscript drops below the baseline.
  EXPECT_GT(box("x^2").ascent, box("x").ascent + 2);
  EXPECT_GT(box("x_2").descent, box("x").descent + 2);
  // Display sums are bigger than text ones and take their limits above and below.
  const MathLayout display = box(R"(\sum_{i=1}^n)");
  const MathLayout text = box(R"(\textstyle\sum_{i=1}^n)");
  EXPECT_GT(display.ascent + display.descent, text.ascent + text.descent + 10);
  // Limits set beside the sign add to the width, while limits above and below share the sign's
  // width, so the taller display form is also the narrower one.
  EXPECT_LT(display.width, text.width);
  // Spaces add exactly their width: a quad is one em.
  EXPECT_NEAR(box(R"(a\quad b)").width - box("ab").width, 18.0, 0.01);
  // Relations get thick spaces on both sides (5/18 em each).
  EXPECT_NEAR(box("a=b").width - box("ab").width - box("=").width, 10.0, 0.01);
  // A binary operator with no left operand is an ordinary symbol (no spaces around it).
  EXPECT_NEAR(box("-b").width, box("{-}b").width, 0.01);
  // A radical is wider and taller than its radicand; the whole formula scales with the size.
  EXPECT_GT(box(R"(\sqrt{x})").width, box("x").width + 8);
  // 36 px is twice the 18 px that box() uses, hence the factor 2 below.
  const MathTypesetResult big = typesetMath(QStringLiteral("\\frac{a}{b}"), 36.0, *font);
  EXPECT_NEAR(big.layout.width, 2 * box(R"(\frac{a}{b})").width, 0.05);
  // The source is kept as given: surrounding spaces do not change the result.
  EXPECT_NEAR(box("  x+y  ").width, box("x+y").width, 0.001);
}

TEST(MathTypesetter, RandomTokenSoupNeverCrashes) {
  const auto font = MathFont::packaged();
  ASSERT_TRUE(font);
  const char *const tokens[] = {"x", "2", "{", "}", "^", "_", "\\frac", "\\sqrt", "[", "]", "\\left(",
                                "\\right)", "&", "\\\\", "\\begin{pmatrix}", "\\end{pmatrix}", "\\text{a}",
                                "\\hat", "\\sum", "\\limits", "'", "\\displaystyle", "\\,", "\\left.",
                                "\\right|", "\\big(", "\\mathbb", "R", "\\int", "+", "=", " "};
  // A fixed seed gives the same 3000 formulas on each run, so a failure can be repeated. The
  // unsigned arithmetic wraps at 32 bits by definition.
  quint32 seed = 12345;
  for (int n = 0; n < 3000; ++n) {
    QString formula;
    seed = seed * 1103515245u + 12345u;
    // The shift leaves at most 65535, so the int is not negative and the length lies between 1 and
    // 24. The first step gives 54236, and 54236 % 24 = 20 makes a formula of 21 tokens.
    const int length = 1 + int(seed >> 16) % 24;
    for (int i = 0; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      // The upper half of the seed is used because the low bits of such a generator repeat
      // quickly: with 32 tokens, the unshifted remainder would cycle every 32 steps. Tokens are
      // joined without spaces, so "\frac" followed by "x" becomes "\fracx".
      formula += QLatin1String(tokens[(seed >> 16) % std::size(tokens)]);
    }
    const MathTypesetResult r = typesetMath(formula, 18.0, *font);
    // Either outcome is accepted for such input. A success must have finite sizes, with no
    // infinity or NaN, and a refusal must say why.
    if (r.ok) {
      EXPECT_TRUE(std::isfinite(r.layout.width) && std::isfinite(r.layout.ascent)) << formula.toStdString();
    } else {
      EXPECT_FALSE(r.error.isEmpty());
    }
  }
}
