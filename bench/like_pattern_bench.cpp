// The data API's like and ilike filters over a caller's own megabyte of text: one match of patterns
// that make a backtracking matcher go quadratic, and the whole work budget of one statement, which
// bounds how long any filter holds the server's thread.
#include <benchmark/benchmark.h>

#include "localbackend/like_pattern.h"
#include "localbackend/table_store.h"

using localbackend::LikePattern;
using localbackend::MatchBudget;

namespace {

const QString &megabyte() {
  static const QString text(1'000'000, QLatin1Char('a'));
  return text;
}

struct Case {
  const char *name;
  QString pattern;
  bool caseless;
};

const std::vector<Case> &cases() {
  static const std::vector<Case> all = {
      {"like *a{10000}b", QStringLiteral("*") + QString(10'000, QLatin1Char('a')) + QStringLiteral("b"), false},
      {"ilike *a{10000}b*", QStringLiteral("*") + QString(10'000, QLatin1Char('A')) + QStringLiteral("b*"), true},
      {"like *a*a*a*b", QStringLiteral("*a*a*a*b"), false},
      {"like *a_a_a_b*", QStringLiteral("*a_a_a_b*"), false},
  };
  return all;
}

void BM_LikeOverOwnMegabyte(benchmark::State &state) {
  const Case &c = cases()[size_t(state.range(0))];
  state.SetLabel(c.name);
  for (auto _ : state) {
    MatchBudget budget(localbackend::TableStore::matchStepsPerStatement);
    const std::optional<bool> matched = LikePattern(c.pattern, c.caseless).matches(megabyte(), budget);
    if (!matched || *matched) state.SkipWithError("expected no match within the budget");
    benchmark::DoNotOptimize(matched);
  }
}
BENCHMARK(BM_LikeOverOwnMegabyte)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Matches one after the other, as over many rows or conditions, until the statement's budget is
// spent: the longest a filter keeps the thread (converting the text is counted as the server does).
void BM_WholeStatementBudget(benchmark::State &state) {
  const QByteArray utf8 = megabyte().toUtf8();
  const LikePattern pattern(QStringLiteral("%b%"), state.range(0) == 1);
  state.SetLabel(state.range(0) == 1 ? "ilike %b%" : "like %b%");
  for (auto _ : state) {
    MatchBudget budget(localbackend::TableStore::matchStepsPerStatement);
    int rows = 0;
    while (budget.spend(utf8.size()) && pattern.matches(QString::fromUtf8(utf8), budget)) ++rows;
    state.counters["megabytes"] = rows;
  }
}
BENCHMARK(BM_WholeStatementBudget)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
