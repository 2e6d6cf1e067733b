// The vault's two costs a person feels: from typing the last PIN digit to the painted list of
// vault notes (Argon2id, the backend's pepper and opening every title included), and opening a
// long vault note compared with opening the same note in clear.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <vector>
#include <QElapsedTimer>

#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include <QVBoxLayout>

#include "app/l10n/localization_scope.h"
#include "app/page/editor_page.h"
#include "app/platform/key_value_store.h"
#include "app/vault/vault_api.h"
#include "app/vault/vault_note_editor.h"
#include "app/vault/vault_pin_pads.h"
#include "app/vault/vault_screen.h"
#include "app/vault/vault_session.h"
#include "bench/bench_editor.h"
#include "engine/infra/clock.h"
#include "localbackend/local_backend.h"
#include "tests/support/await_task.h"

namespace {

struct VaultWorld {
  LocalBackend backend;
  InMemoryKeyValueStore store;
  std::unique_ptr<BackendClient> client;
  std::unique_ptr<VaultSession> session;

  VaultWorld() {
    backend.listen();
    BackendConfig config;
    config.baseUrl = backend.baseUrl();
    config.apiKey = backend.apiKey();
    client = std::make_unique<BackendClient>(config, Clock::system(), store);
    await(client->auth().signUp(QStringLiteral("bench@example.nl"), QStringLiteral("secret-pass")));
    session = std::make_unique<VaultSession>(Clock::system(), client.get());
    await(session->setup(QStringLiteral("135790")));
  }
  QString addNote(const QString &title, const Json &content) {
    const SealedNote sealed = session->encryptNote(title, content);
    return await(session->api().createVaultNote(sealed.ciphertext, sealed.noteKeyWrapped));
  }
};

// The note as it is stored: {"document": the page with its blocks}.
Json longNote() { return bench::fixtureNote(1000).toJson(); }

void paint(QWidget &w) {
  QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
  w.render(&image);
}

void BM_UnlockWithPinToPaintedList(benchmark::State &state) {
  VaultWorld world;
  for (int i = 0; i < 30; ++i) world.addNote(QStringLiteral("Note ") + QString::number(i), Json{{"document", {{"type", "page"}}}});
  for (auto _ : state) {
    world.session->lock();
    QWidget host;
    new LocalizationScope(LocaleId(QStringLiteral("en")), &host);
    VaultScreen &screen = *new VaultScreen(*world.session, Clock::system(), nullptr, vaultPinPads(Clock::system()), &host);
    (new QVBoxLayout(&host))->addWidget(&screen);
    host.resize(1200, 800);
    host.show();
    QElapsedTimer timer;
    timer.start();
    await(screen.controller().unlockPinEntered(QStringLiteral("135790")));
    while (!screen.controller().items().has_value()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    paint(host);
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    if (!screen.controller().items() || screen.controller().items()->size() != 30) state.SkipWithError("list not loaded");
  }
}
BENCHMARK(BM_UnlockWithPinToPaintedList)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The same long note opened in clear in the note editor page and sealed in the vault editor, in
// turn, so that a busy machine weighs on both alike. Both start from the note as it is kept: the
// plain note's stored JSON text (as the local store hands it over, parsed), the vault note's row
// as the vault's list holds it. The counters are the medians and their ratio.
void BM_OpenLongNote(benchmark::State &state) {
  VaultWorld world;
  const Json content = longNote();
  const std::string storedText = content.dump();
  const QString id = world.addNote(QStringLiteral("Long"), content);
  const Json row = await(world.session->api().fetchVaultNotes()).front();
  const QString ciphertext = fromStd(row["ciphertext"].get<std::string>());
  const QString wrapped = fromStd(row["note_key_wrapped"].get<std::string>());
  // The top-level blocks the last opening showed: both arms must open the whole note.
  qsizetype shownBlocks = 0;
  const auto open = [&](bool sealed) -> double {
    QElapsedTimer timer;
    timer.start();
    // Both open inside a window of their own, as the home window hosts either.
    auto shown = std::make_unique<QWidget>();
    new LocalizationScope(LocaleId(QStringLiteral("en")), shown.get());
    auto *layout = new QVBoxLayout(shown.get());
    EditorPage *page = nullptr;
    VaultNoteEditor *vaultEditor = nullptr;
    if (!sealed) {
      EditorPageParams params;
      params.noteId = id;
      params.content = Json::parse(storedText);
      params.clock = &Clock::system();
      page = new EditorPage(std::move(params), shown.get());
      layout->addWidget(page);
    } else {
      VaultNoteEditorParams params;
      params.noteId = id;
      params.ciphertext = ciphertext;
      params.noteKeyWrapped = wrapped;
      vaultEditor = new VaultNoteEditor(*world.session, Clock::system(), params, shown.get());
      layout->addWidget(vaultEditor);
    }
    shown->resize(1000, 800);
    shown->show();
    QCoreApplication::processEvents();
    paint(*shown);
    const double ms = timer.nsecsElapsed() / 1e6;
    if (vaultEditor) page = vaultEditor->page();
    shownBlocks = page && page->editorState() ? page->editorState()->document().root()->childCount() : 0;
    return ms;
  };
  // The first openings after the vault's setup pay for cold caches; not what a person meets.
  open(false);
  open(true);
  const qsizetype blocks = longNote()["document"]["children"].size();
  std::vector<double> plain, vault;
  for (auto _ : state) {
    plain.push_back(open(false));
    if (shownBlocks < blocks) return state.SkipWithError("the plain page did not open the whole note");
    vault.push_back(open(true));
    if (shownBlocks < blocks) return state.SkipWithError("the vault page did not open the whole note");
    state.SetIterationTime(vault.back() / 1e3);
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["plain_ms"] = median(plain);
  state.counters["vault_ms"] = median(vault);
  state.counters["ratio"] = median(plain) > 0 ? median(vault) / median(plain) : 0;
}
BENCHMARK(BM_OpenLongNote)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
