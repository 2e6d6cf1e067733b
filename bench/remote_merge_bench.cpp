// Merging a newer remote version of a long note into its open editor.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "app/data/apply_remote_document.h"
#include "engine/core/document/document.h"
#include "engine/editor_state/editor_state.h"

namespace {

Json paragraph(const std::string &text) {
  return {{"type", "paragraph"},
          {"data", {{"delta", Json::array({{{"insert", text}}, {{"insert", " vet"}, {"attributes", {{"bold", true}}}}})}}}};
}

// `blocks` paragraphs of ~120 characters; with `edited`, ten blocks spread evenly from near the
// start have another text, so that almost the whole note lies between the first and last change.
Json note(int blocks, bool edited) {
  Json children = Json::array();
  for (int i = 0; i < blocks; ++i) {
    std::string text = "Alinea " + std::to_string(i) + " van een lange notitie, met genoeg tekst om op een echte regel te lijken en nog wat meer.";
    if (edited && i % (blocks / 10) == 3) text += " Gewijzigd op het andere apparaat.";
    children.push_back(paragraph(text));
  }
  return {{"document", {{"type", "page"}, {"children", children}}}};
}

// One merge per iteration, alternating between the two versions, so that every merge changes ten
// blocks and no set-up is timed.
void BM_MergeRemoteDocument(benchmark::State &state) {
  const int blocks = int(state.range(0));
  const Json versions[2] = {note(blocks, true), note(blocks, false)};
  EditorState editor(Document::fromJson(versions[1]));
  editor.updateSelectionWithReason(Selection::single({blocks / 2}, 5));
  int next = 0;
  for (auto _ : state) {
    const bool changed = applyRemoteDocument(editor, versions[next]);
    if (!changed) state.SkipWithError("the merge changed nothing");
    next = 1 - next;
  }
}

}  // namespace

BENCHMARK(BM_MergeRemoteDocument)->Arg(2000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
