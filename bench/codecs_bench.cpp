// The Markdown codec against cmark-gfm's own parse of the same text, and the HTML export of a
// long note.
#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <QByteArray>
#include <QCoreApplication>
#include <ctime>
#include <numeric>
#include <vector>
#include <qcoro/qcorotask.h>

#include "app/convert/export_service.h"
#include "bench/bench_editor.h"
#include "engine/core/document/document.h"
#include "engine/plugins/markdown/document_markdown.h"

namespace {

// About 2 MB of note Markdown: headings, paragraphs with marks, links and formulas, lists with
// nested items, tasks, quotes, tables and rules.
const QString &largeMarkdown() {
  static const QString text = [] {
    QString out;
    for (int i = 0; out.size() < 2 * 1024 * 1024; ++i) {
      const QString n = QString::number(i);
      out += QStringLiteral("## Section ") + n + QStringLiteral("\n\n");
      out += QStringLiteral("Paragraph ") + n +
             QStringLiteral(" with **bold text**, _italic words_, a [link](https://example.org/") + n +
             QStringLiteral(") and `code`, a formula $x_") + n +
             QStringLiteral("^2$ and <u>underlined</u> words, running on for a while to fill the line.\n"
                            "A second line of the same paragraph with ~~struck~~ text.\n\n");
      out += QStringLiteral("- item one of ") + n + QStringLiteral("\n  - nested item\n- item two\n- [x] done task\n- [ ] open task\n\n");
      out += QStringLiteral("1. first\n2. second\n\n> A quoted remark number ") + n + QStringLiteral("\n\n");
      out += QStringLiteral("| a | b | c |\n|---|---|---|\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |\n\n---\n\n");
    }
    return out;
  }();
  return text;
}

// Thread CPU time: other processes on the machine do not count.
double cpuMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// cmark-gfm's own parse of the text to its tree, with the extensions the decoder uses; the tree
// is freed outside the measured time.
double cmarkParseMilliseconds(const QByteArray &utf8) {
  cmark_gfm_core_extensions_ensure_registered();
  const double start = cpuMilliseconds();
  cmark_parser *parser = cmark_parser_new(CMARK_OPT_FOOTNOTES);
  for (const char *name : {"table", "strikethrough", "autolink", "tasklist"})
    cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
  cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
  cmark_node *root = cmark_parser_finish(parser);
  const double took = cpuMilliseconds() - start;
  cmark_node_free(root);
  cmark_parser_free(parser);
  return took;
}

void BM_CmarkGfmParse(benchmark::State &state) {
  const QByteArray utf8 = largeMarkdown().toUtf8();
  for (auto _ : state) state.SetIterationTime(cmarkParseMilliseconds(utf8) / 1e3);
  state.SetBytesProcessed(int64_t(state.iterations()) * utf8.size());
}
BENCHMARK(BM_CmarkGfmParse)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same note with one mail address and one foot-note at its end: the decoder then makes the
// parser's searches for them, which it spares a note without.
const QString &largeMarkdownWithMailAndFootnote() {
  static const QString text =
      largeMarkdown() + QStringLiteral("Write to someone@example.org about it.[^1]\n\n[^1]: The foot-note.\n");
  return text;
}

// Each iteration also times cmark-gfm's parse of the same text, so that the ratio holds however
// busy the machine is; which of the two goes first alternates, as the one right after a freed
// document finds the allocator's lists long. Both results are freed outside the measured time:
// freeing the document belongs to its life, not to the decode (a note opened from storage costs the
// same to free), so it is reported on its own, against the same parse. The parse of the baseline
// always searches for foot-notes and mail addresses; argument 1 is the note that holds both.
void BM_MarkdownToDocument(benchmark::State &state) {
  const QString &text = state.range(0) == 0 ? largeMarkdown() : largeMarkdownWithMailAndFootnote();
  const QByteArray utf8 = text.toUtf8();
  const auto decode = [&text](std::vector<double> &decodes, std::vector<double> &frees) {
    const double start = cpuMilliseconds();
    auto *document = new Document(markdownToDocument(text));
    const double built = cpuMilliseconds();
    delete document;
    decodes.push_back(built - start);
    frees.push_back(cpuMilliseconds() - built);
  };
  // The first run of each pays for pages the process has not touched yet.
  std::vector<double> decodes, frees, cmarks;
  decode(decodes, frees);
  cmarkParseMilliseconds(utf8);
  decodes.clear();
  frees.clear();
  for (auto _ : state) {
    if (cmarks.size() % 2 == 0) cmarks.push_back(cmarkParseMilliseconds(utf8));
    decode(decodes, frees);
    if (cmarks.size() < decodes.size()) cmarks.push_back(cmarkParseMilliseconds(utf8));
    state.SetIterationTime(decodes.back() / 1e3);
  }
  const auto sum = [](const std::vector<double> &times) { return std::accumulate(times.begin(), times.end(), 0.0); };
  state.counters["times_cmark"] = sum(decodes) / sum(cmarks);
  state.counters["free_times_cmark"] = sum(frees) / sum(cmarks);
  bench::reportPercentiles(state, decodes);
  bench::reportPercentiles(state, cmarks, "cmark_");
  bench::reportPercentiles(state, frees, "free_");
  state.counters["times_cmark_p50"] = state.counters["p50_ms"] / state.counters["cmark_p50_ms"];
  state.SetBytesProcessed(int64_t(state.iterations()) * utf8.size());
}
BENCHMARK(BM_MarkdownToDocument)->Arg(0)->Arg(1)->UseManualTime()->Iterations(16)->Unit(benchmark::kMillisecond);

void BM_DocumentToMarkdown(benchmark::State &state) {
  const QByteArray utf8 = largeMarkdown().toUtf8();
  const Document document = markdownToDocument(largeMarkdown());
  double ours = 0, cmark = 0;
  for (auto _ : state) {
    cmark += cmarkParseMilliseconds(utf8);
    const double start = cpuMilliseconds();
    QString text = documentToMarkdown(document);
    const double took = cpuMilliseconds() - start;
    ours += took;
    state.SetIterationTime(took / 1e3);
    benchmark::DoNotOptimize(text);
  }
  state.counters["times_cmark"] = ours / cmark;
}
BENCHMARK(BM_DocumentToMarkdown)->UseManualTime()->Unit(benchmark::kMillisecond);

// A 10,000-block note of paragraphs, headings, lists, quotes and to-dos with marks and links.
Json tenThousandBlockNote() {
  Json children = Json::array();
  for (int i = 0; i < 10000; ++i) {
    const std::string n = std::to_string(i);
    const Json delta = Json::array({{{"insert", "Block " + n + " with plain text, "}},
                                    {{"insert", "bold"}, {"attributes", {{"bold", true}}}},
                                    {{"insert", " and a link"}, {"attributes", {{"href", "https://example.org/" + n}}}},
                                    {{"insert", " & <escaped> text."}}});
    static const char *const kTypes[] = {"paragraph", "heading", "bulleted_list", "numbered_list", "quote", "todo_list"};
    Json block = {{"type", kTypes[i % 6]}, {"data", {{"delta", delta}}}};
    if (i % 6 == 1) block["data"]["level"] = 2;
    children.push_back(std::move(block));
  }
  return Json{{"document", {{"type", "page"}, {"children", std::move(children)}}}};
}

void BM_HtmlExportOf10000Blocks(benchmark::State &state) {
  const Json note = tenThousandBlockNote();
  ExportService exporter([](QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; });
  for (auto _ : state) {
    const double start = cpuMilliseconds();
    QString page = QCoro::waitFor(exporter.toHtml(note, QStringLiteral("A long note")));
    state.SetIterationTime((cpuMilliseconds() - start) / 1e3);
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_HtmlExportOf10000Blocks)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The export waits on coroutines, which need an application object.
int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
