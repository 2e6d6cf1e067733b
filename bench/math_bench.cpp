// TeX math typesetting: 1,000 formulas of mixed kind and size, each parsed, laid out and painted
// after the math font is loaded; the figure that counts is the median time per formula.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "app/math/math_font.h"
#include "app/math/math_typesetter.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// Picked by index modulo the array's length. With 20 entries and the 7 sizes used below, which
// share no factor, a batch of 1,000 meets all 140 pairs of formula and size; a length divisible by
// 7 would tie each formula to one size.
const char *const kBenchFormulas[] = {
    R"(x=\frac{-b\pm\sqrt{b^2-4ac}}{2a})",
    R"(e^{i\pi}+1=0)",
    R"(\sum_{k=1}^{n} k = \frac{n(n+1)}{2})",
    R"(\int_0^\infty e^{-x^2}\,dx = \frac{\sqrt{\pi}}{2})",
    R"(\lim_{x\to 0}\frac{\sin x}{x}=1)",
    R"(\left[\sum_{i=1}^{n} x_i^2\right]^{1/2})",
    R"(\sqrt[3]{x^3+y^3})",
    R"(\begin{pmatrix} a & b \\ c & d \end{pmatrix})",
    R"(|x| = \begin{cases} x & \text{if } x \ge 0 \\ -x & \text{otherwise} \end{cases})",
    R"(\hat{x} + \bar{y} + \vec{v} + \widetilde{abc})",
    R"(\alpha\beta\gamma\delta\epsilon\zeta\eta\theta)",
    R"(a \leq b \neq c \approx d \equiv e \in A \subseteq B)",
    R"(\nabla \cdot \vec{E} = \frac{\rho}{\varepsilon_0})",
    R"(\binom{n}{k} = \frac{n!}{k!(n-k)!})",
    R"(\mathbb{R}^n \times \mathcal{L})",
    R"(\frac{1}{1+\frac{1}{1+\frac{1}{1+x}}})",
    R"(f'(x) + f''(x) = g^{(3)}(x))",
    R"(\begin{bmatrix} 1 & 0 & 0 \\ 0 & 1 & 0 \\ 0 & 0 & 1 \end{bmatrix})",
    R"(x)",
    R"(E = mc^2)",
};

// One iteration is a batch of 1,000 formulas, so the benchmark's own time in milliseconds also
// reads as microseconds per formula.
void BM_TypesetAndPaintFormula(benchmark::State &state) {
  const auto font = MathFont::packaged();
  // Returns before the timed loop, since everything below dereferences the font.
  if (!font) {
    state.SkipWithError("no math font installed");
    return;
  }
  QImage canvas(1200, 200, QImage::Format_ARGB32_Premultiplied);
  const int kinds = static_cast<int>(std::size(kBenchFormulas));
  // Warm the per-size raw fonts, as a shown note would have.
  for (int i = 0; i < 1000; ++i) {
    QPainter painter(&canvas);
    // Sizes run from 12 to 36 in steps of 4: i = 8 gives 12 + 1 * 4 = 16. The timed loop must use
    // the same expression, or it would meet sizes not warmed here.
    const auto r = typesetMath(QString::fromUtf8(kBenchFormulas[i % kinds]), 12.0 + (i % 7) * 4.0, *font);
    paintMath(painter, r.layout, *font, QPointF(10, 100), Qt::black);
  }
  std::vector<double> perFormula;
  for (auto _ : state) {
    // Emptied per batch, so the counters below describe the last batch alone.
    perFormula.clear();
    QPainter painter(&canvas);
    for (int i = 0; i < 1000; ++i) {
      // Decoded before the clock starts, which keeps the conversion out of the per-formula figure.
      const QString formula = QString::fromUtf8(kBenchFormulas[i % kinds]);
      const auto start = std::chrono::steady_clock::now();
      const MathTypesetResult r = typesetMath(formula, 12.0 + (i % 7) * 4.0, *font);
      paintMath(painter, r.layout, *font, QPointF(10, 100), Qt::black);
      perFormula.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
      benchmark::DoNotOptimize(r.ok);
    }
  }
  std::sort(perFormula.begin(), perFormula.end());
  // The 1,000 sorted samples put the median at index 500 and the 95th percentile at index 950.
  state.counters["median_us_per_formula"] = perFormula[perFormula.size() / 2];
  state.counters["p95_us_per_formula"] = perFormula[perFormula.size() * 95 / 100];
}
BENCHMARK(BM_TypesetAndPaintFormula)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  // Only a default: a platform already set in the environment wins. It must be set before the
  // application object is made, which loads the platform plugin.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
