// Reading and writing a large note, and the cost of one keystroke as a document grows.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <vector>

#include "engine/core/document/document.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor_state/editor_state.h"

namespace {

// A note of `blocks` top-level blocks, ~250 bytes of JSON each: paragraphs with bold and linked
// runs, headings, to-dos with a nested item, numbered items.
std::string generatedNote(int blocks) {
  Json children = Json::array();
  for (int i = 0; i < blocks; ++i) {
    const std::string n = std::to_string(i);
    Json block;
    // The last block is always the same kind, so notes of any size end alike.
    switch (i == blocks - 1 ? 0 : i % 4) {
      case 0:
        block = {{"type", "paragraph"},
                 {"data", {{"delta", Json::array({{{"insert", "Paragraph " + n + " met wat gewone tekst over van alles en nog wat, "}},
                                                  {{"insert", "vetgedrukt"}, {"attributes", {{"bold", true}}}},
                                                  {{"insert", " en een link"},
                                                   {"attributes", {{"href", "https://example.org/" + n}}}},
                                                  {{"insert", " tot het einde van de regel, met nog een zin erachter om de notitie wat voller te maken."}}})}}}};
        break;
      case 1:
        block = {{"type", "heading"},
                 {"data", {{"delta", Json::array({{{"insert", "Kop nummer " + n + " van deze lange testnotitie over een reis door het land"}}})},
                           {"level", 1 + i % 3}}}};
        break;
      case 2:
        block = {{"type", "todo_list"},
                 {"children", Json::array({{{"type", "paragraph"},
                                            {"data", {{"delta", Json::array({{{"insert", "genest item " + n + " onder de taak, met een korte toelichting"}}})}}}}})},
                 {"data", {{"checked", i % 3 == 0}, {"delta", Json::array({{{"insert", "Taak " + n + " afmaken voor het weekend begint, en daarna de rest opruimen"}}})}}}};
        break;
      default:
        block = {{"type", "numbered_list"},
                 {"data", {{"delta", Json::array({{{"insert", "Punt " + n + " met een bedrag van ongeveer "}},
                                                  {{"insert", "14.0"}, {"attributes", {{"code", true}}}}})},
                           {"number", 1},
                           {"ratio", 0.25}}}};
    }
    children.push_back(std::move(block));
  }
  Json note = {{"document", {{"type", "page"}, {"children", std::move(children)}}}};
  return note.dump();
}

const std::string &note10k() {
  static const std::string text = generatedNote(10000);
  return text;
}

void BM_BareJsonParseDump(benchmark::State &state) {
  const std::string &text = note10k();
  for (auto _ : state) {
    Json json = Json::parse(text);
    std::string out = json.dump();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_DocumentReadWrite(benchmark::State &state) {
  const std::string &text = note10k();
  for (auto _ : state) {
    Document doc = Document::fromJsonText(text);
    std::string out = doc.toJsonText();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.counters["bytes"] = double(text.size());
}

void BM_DocumentReadWriteViaJsonTree(benchmark::State &state) {
  const std::string &text = note10k();
  for (auto _ : state) {
    Document doc = Document::fromJson(Json::parse(text));
    std::string out = doc.toJson().dump();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

double percentile(std::vector<double> times, double fraction) {
  std::sort(times.begin(), times.end());
  return times[std::min(times.size() - 1, size_t(double(times.size()) * fraction))];
}

// The document's read and write next to the plain JSON parse and dump of the same text, in one
// run; the ratio of their medians is the figure (goal: at most 1). The arms take turns going
// first, so that neither always inherits the heap the other just left behind. The document's
// writer reserves its text once from the length it was read from; the library's dump cannot.
void BM_DocumentReadWriteVersusBareJson(benchmark::State &state) {
  const std::string &text = note10k();
  std::vector<double> documentTimes, jsonTimes;
  const auto bareJson = [&] {
    QElapsedTimer timer;
    timer.start();
    {
      Json json = Json::parse(text);
      std::string out = json.dump();
      benchmark::DoNotOptimize(out);
    }
    jsonTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
  };
  const auto document = [&] {
    QElapsedTimer timer;
    timer.start();
    {
      Document doc = Document::fromJsonText(text);
      std::string out = doc.toJsonText();
      benchmark::DoNotOptimize(out);
    }
    documentTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
  };
  bool documentFirst = false;
  for (auto _ : state) {
    if (documentFirst) document(), bareJson();
    else bareJson(), document();
    documentFirst = !documentFirst;
  }
  const double documentP50 = percentile(documentTimes, 0.5), jsonP50 = percentile(jsonTimes, 0.5);
  const double documentP99 = percentile(documentTimes, 0.99), jsonP99 = percentile(jsonTimes, 0.99);
  state.counters["document_p50_ms"] = documentP50;
  state.counters["document_p99_ms"] = documentP99;
  state.counters["json_p50_ms"] = jsonP50;
  state.counters["json_p99_ms"] = jsonP99;
  state.counters["p50_document_over_json"] = documentP50 / jsonP50;
  state.counters["p99_document_over_json"] = documentP99 / jsonP99;
}

// One typed character at the start of the last block, applied through the editor state with undo
// recording, then removed again so the text does not grow over the run.
void BM_TypeCharacterAtLastBlock(benchmark::State &state) {
  const int blocks = int(state.range(0));
  EditorState editor(Document::fromJsonText(generatedNote(blocks)));
  const Path last{blocks - 1};
  for (auto _ : state) {
    NodePtr node = editor.getNodeAtPath(last);
    Transaction insert = editor.transaction();
    insert.insertText(node, 0, QStringLiteral("x"));
    editor.apply(std::move(insert), {}, true);
    Transaction remove = editor.transaction();
    remove.deleteText(node, 0, 1);
    editor.apply(std::move(remove), {}, true);
  }
}

}  // namespace

BENCHMARK(BM_BareJsonParseDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentReadWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentReadWriteViaJsonTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentReadWriteVersusBareJson)->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeCharacterAtLastBlock)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
