// The note editor page on large notes: a keystroke with the gutter, folding and the outline on
// (against the engine alone in the same run), Enter and Backspace in the middle of a long note at
// two sizes, folding a heading's section, the frames of a
// block drag across the viewport, the save after a pause, opening a stored note until its first
// paint and the join of its rest, the editor's scroll bar's paint, and the memory of a long note.
#include <malloc.h>
#include <time.h>

#include <QFile>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTemporaryDir>

#include "app/convert/md_note_content.h"
#include "app/data/local/attachment_files.h"
#include "app/data/local/local_dao.h"
#include "app/data/local/local_db.h"
#include "app/data/local_notes_repository.h"
#include "app/page/note_document.h"
#include "app/note_session/note_session.h"
#include "app/page/block_folding.h"
#include "app/page/editor_page.h"
#include "bench/bench_editor.h"
#include "bench/event_holds.h"
#include "engine/core/document/document.h"
#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/infra/clock.h"
#include "tests/app/shell/fake_notes_repo.h"

namespace {

using namespace bench;

struct Page {
  std::shared_ptr<FakeNotesRepo> repo = std::make_shared<FakeNotesRepo>();
  std::unique_ptr<NoteSession> session;
  std::unique_ptr<EditorPage> page;
  QImage image{1000, 800, QImage::Format_ARGB32_Premultiplied};

  // `shown`: the page is shown (offscreen) and a frame paints only what was marked for repaint,
  // from the event loop as in the app; otherwise a frame paints the whole viewport into the image.
  explicit Page(const Json &content, bool reported = false, bool shown = false,
                std::shared_ptr<FakeNotesRepo> store = nullptr) {
    if (store) repo = std::move(store);
    EditorPageParams params;
    if (reported) {
      // As in the app: each change is reported to the note's session, which saves it later.
      NoteMeta meta;
      meta.id = QStringLiteral("bench");
      NoteSessionCallbacks callbacks;
      callbacks.plainText = [](const Json &note) { return searchTextOf(note); };
      session = std::make_unique<NoteSession>(content, meta, repo, Clock::system(),
                                              callbacks);
      params = sessionPageParams(*session, Clock::system());
    } else {
      params.noteId = QStringLiteral("bench");
      params.content = content;
      params.clock = &Clock::system();
    }
    page = std::make_unique<EditorPage>(std::move(params));
    page->resize(image.size());
    if (shown) {
      page->show();
      // The frames after opening (the layout settling, the after-frame work) are not measured.
      for (int i = 0; i < 5; ++i) frame();
    } else {
      // Painted only into the image, as the engine's bench editor is: the page is not shown and
      // its editor gets the whole size.
      editor().resize(image.size());
    }
    frame();
  }
  TesselEditor &editor() const { return *page->editor(); }
  EditorState &state() const { return *page->editorState(); }
  void frame() {
    if (!page->isVisible()) {
      QPainter painter(&image);
      editor().viewport()->render(&painter);
      painter.end();
    }
    QCoreApplication::processEvents();
  }
  double timed(const std::function<void()> &step) {
    QElapsedTimer timer;
    timer.start();
    step();
    frame();
    return double(timer.nsecsElapsed()) / 1e6;
  }
  void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, editor().viewport()->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(editor().viewport(), &event);
  }
};

// The share of the viewport that paint events covered.
class PaintedArea : public QObject {
 public:
  explicit PaintedArea(QWidget *viewport) : _viewport(viewport) { viewport->installEventFilter(this); }
  double share() const {
    const QSize size = _viewport->size();
    return _painted / (double(size.width()) * size.height());
  }
  void reset() { _painted = 0; }

 protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Paint)
      for (const QRect &rect : static_cast<QPaintEvent *>(event)->region()) _painted += double(rect.width()) * rect.height();
    return false;
  }

 private:
  QWidget *_viewport;
  double _painted = 0;
};

double percentile99(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[std::min(times.size() - 1, size_t(double(times.size()) * 0.99))];
}

// The engine alone, in the page's column and typeface, so that only the page's own work differs.
void useThePagesLook(Editor &engine, const EditorStyle &pageStyle) {
  TesselEditorSettings settings = engine.editor->settings();
  auto style = std::make_shared<EditorStyle>(*settings.editorStyle);
  style->padding = pageStyle.padding;
  style->maxWidth = pageStyle.maxWidth;
  style->textStyleConfiguration.text = pageStyle.textStyleConfiguration.text;
  settings.editorStyle = style;
  engine.editor->setSettings(std::move(settings));
}

// Where the keystrokes land: block 1 is a paragraph, 16 a heading, 3 a bulleted list item.
struct TypedBlock {
  const char *label;
  int index;
};
const TypedBlock kTypedBlocks[] = {{"paragraph", 1}, {"heading", 16}, {"list item", 3}};

double percentile50(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void BM_PageKeystrokeVersusEngine(benchmark::State &state) {
  const TypedBlock &typed = kTypedBlocks[state.range(1)];
  const int blocks = int(state.range(2));
  state.SetLabel(std::string(typed.label) + (state.range(0) ? ", reported" : "") + ", " + std::to_string(blocks) +
                 " blocks");
  Editor engine(fixtureNote(blocks));
  Page page(fixtureNote(blocks).toJson(), state.range(0) == 1);
  useThePagesLook(engine, *page.state().editorStyle());
  engine.frame();
  engine.caretAt(Position(Path{typed.index}, 5));
  page.state().updateSelectionWithReason(Selection::collapsed(Position(Path{typed.index}, 5)),
                                         SelectionUpdateReason::uiEvent);
  page.frame();
  std::vector<double> engineTimes, pageTimes;
  for (auto _ : state) {
    engineTimes.push_back(engine.press(Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
    const double ms = page.timed([&] {
      QKeyEvent event(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
      QApplication::sendEvent(&page.editor(), &event);
    });
    pageTimes.push_back(ms);
    state.SetIterationTime(ms / 1000);
  }
  const double enginep99 = percentile99(engineTimes), pagep99 = percentile99(pageTimes);
  state.counters["page_p50_ms"] = percentile50(pageTimes);
  state.counters["engine_p50_ms"] = percentile50(engineTimes);
  state.counters["page_p99_ms"] = pagep99;
  state.counters["engine_p99_ms"] = enginep99;
  state.counters["page_over_engine"] = pagep99 / enginep99;
}
// Arg 0: the page alone, or with the change report to an owner; arg 1: the block typed in; arg 2:
// the note's blocks.
BENCHMARK(BM_PageKeystrokeVersusEngine)
    ->ArgsProduct({{0, 1}, {0, 1, 2}, {10000, 100000}})
    ->UseManualTime()
    ->Iterations(1000)
    ->Unit(benchmark::kMillisecond);

// Enter that splits a paragraph in the middle of the note and Backspace at the new block's start
// that joins it again, through the page with its outline, gutter and folding, and through the
// engine alone, at 10,000 and 100,000 blocks in one run (paired key by key): a structural key
// should cost what it changes, so the 100,000-block note's p99 over the 10,000-block note's is the
// figure to watch, with the page over the engine at each size.
void BM_PageSplitAndJoinInTheMiddle(benchmark::State &state) {
  constexpr int sizes[] = {10000, 100000};
  struct Arm {
    std::unique_ptr<Editor> engine;
    std::unique_ptr<Page> page;
    std::vector<double> engineEnter, engineBackspace, pageEnter, pageBackspace;
    qsizetype engineBlocks = 0, pageBlocks = 0;
  };
  Arm arms[2];
  for (int i = 0; i < 2; ++i) {
    // A paragraph (index % 8 == 1) halfway down the note.
    const int middle = sizes[i] / 2 / 8 * 8 + 1;
    arms[i].engine = std::make_unique<Editor>(fixtureNote(sizes[i]));
    arms[i].page = std::make_unique<Page>(fixtureNote(sizes[i]).toJson());
    useThePagesLook(*arms[i].engine, *arms[i].page->state().editorStyle());
    arms[i].engine->caretAt(Position(Path{middle}, 5));
    arms[i].page->state().updateSelectionWithReason(Selection::collapsed(Position(Path{middle}, 5)),
                                                    SelectionUpdateReason::uiEvent);
    arms[i].page->frame();
    arms[i].engineBlocks = arms[i].engine->state.document().root()->childCount();
    arms[i].pageBlocks = arms[i].page->state().document().root()->childCount();
  }
  auto pagePress = [](Page &page, int key, const QString &text) {
    return page.timed([&] {
      QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
      QApplication::sendEvent(&page.editor(), &event);
    });
  };
  const QString enter = QStringLiteral("\r");
  for (auto _ : state) {
    double total = 0;
    for (Arm &arm : arms) {
      arm.engineEnter.push_back(arm.engine->press(Qt::Key_Return, Qt::NoModifier, enter));
      arm.pageEnter.push_back(pagePress(*arm.page, Qt::Key_Return, enter));
      total += arm.pageEnter.back();
    }
    for (Arm &arm : arms) {
      arm.engineBackspace.push_back(arm.engine->press(Qt::Key_Backspace));
      arm.pageBackspace.push_back(pagePress(*arm.page, Qt::Key_Backspace, {}));
      total += arm.pageBackspace.back();
    }
    state.SetIterationTime(total / 1000);
  }
  for (const Arm &arm : arms)
    if (arm.page->state().document().root()->childCount() != arm.pageBlocks ||
        arm.engine->state.document().root()->childCount() != arm.engineBlocks)
      state.SkipWithError("a split was not joined again");
  const char *names[] = {"10k_", "100k_"};
  for (int i = 0; i < 2; ++i) {
    const std::string name = names[i];
    reportPercentiles(state, arms[i].pageEnter, name + "enter_");
    reportPercentiles(state, arms[i].pageBackspace, name + "backspace_");
    state.counters[name + "enter_page_over_engine"] =
        percentile99(arms[i].pageEnter) / percentile99(arms[i].engineEnter);
    state.counters[name + "backspace_page_over_engine"] =
        percentile99(arms[i].pageBackspace) / percentile99(arms[i].engineBackspace);
  }
  state.counters["enter_p99_100k_over_10k"] = percentile99(arms[1].pageEnter) / percentile99(arms[0].pageEnter);
  state.counters["backspace_p99_100k_over_10k"] =
      percentile99(arms[1].pageBackspace) / percentile99(arms[0].pageBackspace);
}
BENCHMARK(BM_PageSplitAndJoinInTheMiddle)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

Json sectionsNote(int headings, int perHeading) {
  Json children = Json::array();
  for (int h = 0; h < headings; ++h) {
    children.push_back(Json{{"type", "heading"},
                            {"data", {{"level", 1}, {"delta", Json::array({Json{{"insert", "Kop " + std::to_string(h)}}})}}}});
    for (int p = 0; p < perHeading; ++p)
      children.push_back(Json{{"type", "paragraph"},
                              {"data", {{"delta", Json::array({Json{{"insert", "Alinea " + std::to_string(p) +
                                                                                   " onder de kop, met wat tekst."}}})}}}});
  }
  return Json{{"document", Json{{"type", "page"}, {"children", children}}}};
}

void BM_FoldAndUnfoldFirstHeading(benchmark::State &state) {
  Page page(sectionsNote(500, 20));
  const NodePtr first = page.state().getNodeAtPath({0});
  std::vector<double> folds, unfolds;
  for (auto _ : state) {
    const double fold = page.timed([&] { toggleFold(page.state(), first); });
    const double unfold = page.timed([&] { toggleFold(page.state(), first); });
    folds.push_back(fold);
    unfolds.push_back(unfold);
    state.SetIterationTime((fold + unfold) / 1000);
  }
  state.counters["fold_max_ms"] = *std::max_element(folds.begin(), folds.end());
  state.counters["unfold_max_ms"] = *std::max_element(unfolds.begin(), unfolds.end());
}
BENCHMARK(BM_FoldAndUnfoldFirstHeading)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_DragBlockAcrossViewport(benchmark::State &state) {
  // Shown: each pointer move repaints what it marked, as the app's event loop does.
  Page page(fixtureNote(10000).toJson(), false, true);
  PaintedArea painted(page.editor().viewport());
  std::vector<double> frames;
  double shares = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Press on the second block's handle (its gutter's right half) after hovering it.
    const NodePtr node = page.state().getNodeAtPath({1});
    BlockView *view = page.state().renderer()->viewRegistry().viewOf(*node)->actionWrapper();
    const QRectF box = view->globalRect();
    const QPointF handle = box.topLeft() + QPointF(27, 11);
    page.mouse(QEvent::MouseMove, box.topLeft() + QPointF(100, 5), Qt::NoButton);
    page.frame();
    page.mouse(QEvent::MouseMove, handle, Qt::NoButton);
    page.frame();
    page.mouse(QEvent::MouseButtonPress, handle, Qt::LeftButton);
    page.frame();
    state.ResumeTiming();
    for (int y = int(handle.y()) + 10; y < 780; y += 12) {
      painted.reset();
      const double ms = page.timed([&] { page.mouse(QEvent::MouseMove, QPointF(300, y), Qt::LeftButton); });
      // A press beside the handle would select text instead: that is not this measurement.
      if (page.editor().viewport()->cursor().shape() != Qt::ClosedHandCursor) {
        state.SkipWithError("the press did not pick the block up");
        return;
      }
      frames.push_back(ms);
      shares += painted.share();
    }
    state.PauseTiming();
    // Let go outside any block: nothing moves, the next round starts alike.
    page.mouse(QEvent::MouseButtonRelease, QPointF(300, 2000), Qt::NoButton);
    page.frame();
    state.ResumeTiming();
  }
  state.counters["frame_max_ms"] = *std::max_element(frames.begin(), frames.end());
  state.counters["frame_p99_ms"] = percentile99(frames);
  std::nth_element(frames.begin(), frames.begin() + frames.size() / 2, frames.end());
  state.counters["frame_p50_ms"] = frames[frames.size() / 2];
  // How much of the viewport a pointer move repainted, on average.
  state.counters["painted_share"] = shares / double(frames.size());
}
BENCHMARK(BM_DragBlockAcrossViewport)->Iterations(20)->Unit(benchmark::kMillisecond);


// The interface thread's own processor time so far, in milliseconds.
double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Slice {
  // The longest stretch on the clock, and the longest in processor time of this thread: on a
  // loaded machine a stretch also holds the time the thread waited for a processor.
  double wallMs = 0;
  double cpuMs = 0;
};

// The longest stretch the interface thread is held while `work` runs to its end: its start, then
// each turn of the event loop until it is done (turns that find nothing to do are not waits).
Slice longestSliceOf(const std::function<QCoro::Task<>()> &work) {
  bool done = false;
  auto run = [&]() -> QCoro::Task<> {
    co_await work();
    done = true;
  };
  QElapsedTimer timer;
  timer.start();
  double cpu = threadCpuMs();
  auto running = run();
  Slice longest{double(timer.nsecsElapsed()) / 1e6, threadCpuMs() - cpu};
  while (!done) {
    timer.restart();
    cpu = threadCpuMs();
    QCoreApplication::processEvents();
    longest.wallMs = std::max(longest.wallMs, double(timer.nsecsElapsed()) / 1e6);
    longest.cpuMs = std::max(longest.cpuMs, threadCpuMs() - cpu);
  }
  return longest;
}

double longestSlice(const std::function<QCoro::Task<>()> &work) { return longestSliceOf(work).wallMs; }

// The session's saves go to the local store as the local-first repository hands them over: the
// content moved in, the database's own work on its worker.
class LocalStoreRepo final : public FakeNotesRepo {
 public:
  LocalStoreRepo(LocalDao &dao, QString id) : _dao(dao), _id(std::move(id)) {}
  QCoro::Task<std::optional<UtcTime>> updateNote(QString, std::optional<Json> content, std::optional<QString>,
                                                 std::optional<QString> searchText, std::optional<QString>) override {
    ++written;
    auto write = _dao.updateNote(_id, std::move(content), searchText);
    co_return co_await std::move(write);
  }
  int written = 0;

 private:
  LocalDao &_dao;
  QString _id;
};

// The save 1.5 s after the last keystroke, of a note of 10,000 blocks: the longest stretch the
// interface thread is held from the timer's call until the local store has written the content
// (each turn of the event loop on the way, the database's own work on its worker), and its median.
// Goal: one frame, 16 ms.
void BM_SaveAfterPause(benchmark::State &state) {
  QTemporaryDir dir;
  LocalDb db(dir.filePath(QStringLiteral("save.sqlite")));
  LocalDao dao(db);
  QString id;
  longestSlice([&]() -> QCoro::Task<> { id = (co_await dao.createNote(QStringLiteral("bench"), {})).id; });
  auto store = std::make_shared<LocalStoreRepo>(dao, id);
  Page page(fixtureNote(10000).toJson(), true, false, store);
  page.state().updateSelectionWithReason(Selection::collapsed(Position(Path{1}, 5)), SelectionUpdateReason::uiEvent);
  page.frame();
  std::vector<double> longest, longestCpu, totals;
  for (auto _ : state) {
    QKeyEvent event(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(&page.editor(), &event);
    page.frame();
    QElapsedTimer total;
    total.start();
    const Slice slice = longestSliceOf([&] { return page.session->flushSave(); });
    totals.push_back(double(total.nsecsElapsed()) / 1e6);
    longest.push_back(slice.wallMs);
    longestCpu.push_back(slice.cpuMs);
    state.SetIterationTime(slice.wallMs / 1000);
  }
  if (store->written != int(state.iterations())) state.SkipWithError("not every save reached the store");
  state.counters["save_total_p50_ms"] = percentile50(totals);
  std::sort(longest.begin(), longest.end());
  std::sort(longestCpu.begin(), longestCpu.end());
  state.counters["block_p50_ms"] = longest[longest.size() / 2];
  state.counters["block_p99_ms"] = percentile99(longest);
  state.counters["block_max_ms"] = longest.back();
  state.counters["block_cpu_p50_ms"] = longestCpu[longestCpu.size() / 2];
  state.counters["block_cpu_max_ms"] = longestCpu.back();
  state.counters["max_over_frame"] = longest.back() / 16.0;
}
BENCHMARK(BM_SaveAfterPause)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// Opening a stored note as the app does: read through the local-first repository from the local
// store, the note's session and its page made, the page shown, until the editor's first paint.
// Reports the time to that paint and the longest stretch the interface thread was held on the way
// (the page's making, then each turn of the event loop), for the app's way of opening (the first
// screen of a long note read first, then its whole document and its content map, off the
// interface thread, with the mark of the open queued behind the read; when the whole note is
// shown, and the longest stretch until then, are reported apart) and, in
// the same run and taking turns, for the content map alone (the page builds the document on the
// interface thread): `_ratio` is the app's ÷ the content map's. Goal at 100,000 blocks: first
// paint within 100 ms, no stretch longer than that; from the first paint on (the first screen's
// later paints, the join of the rest, the joined note's paint), no single event handled longer
// than a frame. From the first paint on, the stretches are reported twice: as the longest turn of
// the loop (`_turn_hold_`, which may handle several events back to back) and as the longest single
// event, on the clock and in the thread's own time (`_event_`, `_event_cpu_`), the longest named on
// stderr; with MARLOWEN_HOLD_STACKS set, the stacks that held the thread are printed as well.
void BM_OpenNoteToFirstPaint(benchmark::State &state) {
  const int blocks = int(state.range(0));
  QTemporaryDir dir;
  LocalDb db(dir.filePath(QStringLiteral("open.sqlite")));
  LocalDao dao(db);
  auto repo = std::make_shared<LocalNotesRepository>(dao, SyncScheduler(), nullptr, AttachmentCache(dir.path()),
                                                     std::function<std::optional<QString>()>());
  QString id;
  NewNoteOptions stored;
  stored.content = fixtureNote(blocks).toJson();
  longestSlice([&]() -> QCoro::Task<> {
    auto create = dao.createNote(QStringLiteral("bench"), std::move(stored));
    id = (co_await std::move(create)).id;
  });
  std::unique_ptr<NoteSession> session;
  std::unique_ptr<EditorPage> page;
  bool painted = false;
  // Paint events of the open page's editor, whenever it has one.
  PaintSeen paints;
  paints.onPaint = [&](QObject *watched) {
    if (page && page->editor() && watched == page->editor()->viewport()) painted = true;
  };
  qApp->installEventFilter(&paints);
  // [0]: the app's way; [1]: the content map alone.
  std::vector<double> firstPaint[2], longest[2];
  // Where the app's way spends its time: until the repository answered, and until the page was made.
  std::vector<double> answered, made;
  // Notes longer than their first screen: until the whole note is shown, and the longest stretch
  // after the first paint until then.
  // Apart: the longest stretch from the first paint through the join's turn (the first screen's
  // later paints while the rest is read, and the join), and after it (the joined note's paint, the
  // outline reading its headings).
  std::vector<double> wholeShown, joinHold, untilJoinHold, afterJoinHold, firstSnapshot;
  // The same stretches as the longest single event the window's thread handled in them (a turn of
  // the loop may handle several events back to back), with the events named.
  HoldMeter meter;
  Holds untilJoinEvents, afterJoinEvents;
  int round = 0;
  for (auto _ : state) {
    const int arm = round++ % 2;
    painted = false;
    std::optional<OpenedNoteContent> content;
    std::optional<QCoro::Task<>> openedMark;
    auto read = [&]() -> QCoro::Task<> {
      if (arm == 0) {
        // As the home window opens a note: the read, with the store's mark of the open queued
        // behind it (the repository's call to the server that follows it has no server here).
        auto reading = repo->fetchNoteForOpening(id, documentFromStoredText,
                                                 [](std::string_view text) { return firstScreenFromStoredText(text); });
        openedMark.emplace(dao.touchOpened(id));
        content = co_await std::move(reading);
      } else {
        OpenedNoteContent mapOnly;
        mapOnly.content = co_await repo->fetchNoteContent(id);
        content = std::move(mapOnly);
      }
    };
    QElapsedTimer total, slice;
    total.start();
    double held = 0;
    const auto turn = [&](const std::function<void()> &step) {
      slice.restart();
      step();
      held = std::max(held, double(slice.nsecsElapsed()) / 1e6);
    };
    // Each turn of the event loop handles what is there and returns: a turn that waited for the
    // workers to finish would count their time as the window's.
    std::optional<QCoro::Task<>> reading;
    turn([&] { reading.emplace(read()); });
    while (!content) turn([] { QCoreApplication::processEvents(); });
    if (arm == 0) answered.push_back(double(total.nsecsElapsed()) / 1e6);
    turn([&] {
      NoteMeta meta;
      meta.id = id;
      NoteSessionCallbacks callbacks;
      callbacks.plainText = [](const Json &note) { return searchTextOf(note); };
      if (content->arriving)
        session = std::make_unique<NoteSession>(std::move(*content->arriving), meta, repo, Clock::system(), callbacks);
      else
        session = std::make_unique<NoteSession>(std::move(content->content), meta, repo, Clock::system(), callbacks);
      if (content->document) session->offerOpenedDocument(std::move(content->document), std::move(content->restOfNote));
      content.reset();
      page = std::make_unique<EditorPage>(sessionPageParams(*session, Clock::system()));
      page->resize(1000, 800);
      page->show();
    });
    if (arm == 0) made.push_back(double(total.nsecsElapsed()) / 1e6);
    while (!painted) turn([] { QCoreApplication::processEvents(); });
    firstPaint[arm].push_back(double(total.nsecsElapsed()) / 1e6);
    longest[arm].push_back(held);
    state.SetIterationTime(firstPaint[arm].back() / 1000);
    if (arm == 0 && page->awaitsRestOfNote()) {
      // The rest of the note joined after its first screen: when, and the longest stretch from the
      // first paint until the page has painted the joined note and the work the join left for
      // later turns (the view's reaction, timers of the next frames) has run.
      held = 0;
      meter.start();
      while (page->awaitsRestOfNote()) turn([] { QCoreApplication::processEvents(); });
      meter.stop();
      untilJoinEvents.add(meter);
      wholeShown.push_back(double(total.nsecsElapsed()) / 1e6);
      untilJoinHold.push_back(held);
      held = 0;
      painted = false;
      meter.start();
      page->editor()->viewport()->update();
      QElapsedTimer after;
      after.start();
      while (!painted || after.elapsed() < 100) turn([] { QCoreApplication::processEvents(); });
      meter.stop();
      afterJoinEvents.add(meter);
      afterJoinHold.push_back(held);
      joinHold.push_back(std::max(untilJoinHold.back(), held));
      // The first save after the join takes the joined note's snapshot on this thread.
      QElapsedTimer snapshotting;
      snapshotting.start();
      const NodeSnapshot first = page->editorState()->document().snapshot();
      firstSnapshot.push_back(double(snapshotting.nsecsElapsed()) / 1e6);
    }
    state.PauseTiming();
    // The whole document and the content map read after the first paint, and the mark of the
    // open, are not left to slow the next opening.
    while (session->isContentArriving() || page->awaitsRestOfNote() || (openedMark && !openedMark->isReady()))
      QCoreApplication::processEvents();
    page.reset();
    session.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  qApp->removeEventFilter(&paints);
  state.counters["first_paint_p50_ms"] = percentile50(firstPaint[0]);
  state.counters["first_paint_p99_ms"] = percentile99(firstPaint[0]);
  state.counters["answered_p50_ms"] = percentile50(answered);
  state.counters["page_made_p50_ms"] = percentile50(made);
  if (!wholeShown.empty()) {
    state.counters["whole_shown_p50_ms"] = percentile50(wholeShown);
    state.counters["whole_shown_p99_ms"] = percentile99(wholeShown);
    state.counters["join_turn_hold_p50_ms"] = percentile50(joinHold);
    state.counters["join_turn_hold_max_ms"] = *std::max_element(joinHold.begin(), joinHold.end());
    state.counters["until_join_turn_hold_p50_ms"] = percentile50(untilJoinHold);
    state.counters["until_join_turn_hold_max_ms"] = *std::max_element(untilJoinHold.begin(), untilJoinHold.end());
    state.counters["after_join_turn_hold_p50_ms"] = percentile50(afterJoinHold);
    state.counters["after_join_turn_hold_max_ms"] = *std::max_element(afterJoinHold.begin(), afterJoinHold.end());
    reportPercentiles(state, firstSnapshot, "first_snapshot_after_join_");
    reportPercentiles(state, untilJoinEvents.handler, "until_join_event_");
    reportPercentiles(state, untilJoinEvents.handlerCpu, "until_join_event_cpu_");
    reportPercentiles(state, afterJoinEvents.handler, "after_join_event_");
    reportPercentiles(state, afterJoinEvents.handlerCpu, "after_join_event_cpu_");
    state.counters["event_max_over_frame"] =
        std::max(longestOf(untilJoinEvents.handler), longestOf(afterJoinEvents.handler)) / 16.0;
    fprintf(stderr, "%d blocks, until the join: longest event %s; most thread time %s\n", blocks,
            qPrintable(untilJoinEvents.longestHandler), qPrintable(untilJoinEvents.mostCpuHandler));
    fprintf(stderr, "%d blocks, after the join: longest event %s; most thread time %s\n", blocks,
            qPrintable(afterJoinEvents.longestHandler), qPrintable(afterJoinEvents.mostCpuHandler));
    HoldStacks::instance().print();
  }
  state.counters["hold_p50_ms"] = percentile50(longest[0]);
  state.counters["hold_max_ms"] = *std::max_element(longest[0].begin(), longest[0].end());
  state.counters["first_paint_over_goal"] = percentile50(firstPaint[0]) / 100.0;
  state.counters["map_only_first_paint_p50_ms"] = percentile50(firstPaint[1]);
  state.counters["map_only_first_paint_p99_ms"] = percentile99(firstPaint[1]);
  state.counters["map_only_hold_p50_ms"] = percentile50(longest[1]);
  state.counters["map_only_hold_max_ms"] = *std::max_element(longest[1].begin(), longest[1].end());
  state.counters["first_paint_p50_ratio"] = percentile50(firstPaint[0]) / percentile50(firstPaint[1]);
  state.counters["hold_p50_ratio"] = percentile50(longest[0]) / percentile50(longest[1]);
}
// Arg: the note's blocks. Even iterations: each way opens the note as often.
BENCHMARK(BM_OpenNoteToFirstPaint)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// The editor's vertical scroll bar painted at 800 rows, as the first screen of a long note paints
// it (drawn in bands, so that no fill waits on the thread pool that reads the note), against a
// plain scroll bar of the same style and state painted in one go, taking turns in the same run:
// `p50_ratio` is the editor's ÷ the plain one's.
void BM_EditorScrollBarPaint(benchmark::State &state) {
  EditorViewWidget widget(Clock::system());
  widget.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  widget.resize(1000, 800);
  widget.show();
  QScrollBar *editorBar = widget.verticalScrollBar();
  QScrollBar plainBar(Qt::Vertical);
  plainBar.resize(editorBar->size());
  for (QScrollBar *bar : {editorBar, &plainBar}) {
    bar->setRange(0, 4'000'000);
    bar->setPageStep(800);
    bar->setValue(1'000'000);
  }
  QImage image(editorBar->size(), QImage::Format_ARGB32_Premultiplied);
  std::vector<double> times[2];
  int round = 0;
  for (auto _ : state) {
    const int arm = round++ % 2;
    QElapsedTimer timer;
    timer.start();
    (arm == 0 ? editorBar : &plainBar)->render(&image);
    times[arm].push_back(double(timer.nsecsElapsed()) / 1e6);
    state.SetIterationTime(times[arm].back() / 1000);
  }
  reportPercentiles(state, times[0], "editor_");
  reportPercentiles(state, times[1], "plain_");
  state.counters["p50_ratio"] = percentile50(times[0]) / percentile50(times[1]);
}
BENCHMARK(BM_EditorScrollBarPaint)->UseManualTime()->Iterations(400)->Unit(benchmark::kMillisecond);

// A /proc/self/status figure in MiB: "VmRSS:" now, "VmHWM:" the peak so far.
double statusMib(const char *field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(int(strlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
  return -1;
}

// The bytes the heap holds now (every arena, small blocks and mapped ones).
double heapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks) + double(info.hblkhd);
}

// What building `make`'s result adds to the heap and to the resident set, in bytes; the result
// stays alive until `held` is reset by the caller.
struct Growth {
  double heap = 0;
  double rssMib = 0;
  double peakMib = 0;
  // Takes out what the harness holds besides the note (the picture a frame is painted into, as
  // large for one block as for 10,000): a page in the app paints into its window's buffer.
  void leaveOut(double bytes) {
    heap -= bytes;
    rssMib -= bytes / (1024 * 1024);
  }
};
template <typename T, typename Make>
Growth growthOf(std::unique_ptr<T> &held, Make make) {
  malloc_trim(0);
  const double heap = heapBytes(), rss = statusMib("VmRSS:"), peak = statusMib("VmHWM:");
  held = make();
  const double heapGrowth = heapBytes() - heap, peakGrowth = statusMib("VmHWM:") - peak;
  // What the building freed again is not counted as resident.
  malloc_trim(0);
  return {heapGrowth, statusMib("VmRSS:") - rss, peakGrowth};
}

// The memory a 10,000-block note takes once it is open and painted: in the note page (with its
// session, as in the app) against the engine's editor alone on the same note, in one run, as the
// heap bytes each holds per block (the figure to trust: it counts what is held, not what the
// allocator keeps mapped) and as the growth of the resident set. Also the engine's document
// without any view, and one copy of the note's JSON tree. Run it on its own (--benchmark_filter)
// for the peaks: they are then the program's own high-water mark.
void BM_MemoryOfTenThousandBlockNote(benchmark::State &state) {
  constexpr int blocks = 10000;
  const Json content = fixtureNote(blocks).toJson();
  for (auto _ : state) {
    std::unique_ptr<Document> document;
    const auto documentOnly = growthOf(document, [&] { return std::make_unique<Document>(Document::fromJson(content)); });
    document.reset();
    std::unique_ptr<Editor> engine;
    auto engineGrowth = growthOf(engine, [&] {
      auto editor = std::make_unique<Editor>(Document::fromJson(content));
      editor->frame();
      return editor;
    });
    if (engine->state.document().root()->childCount() < blocks) state.SkipWithError("the engine lost blocks");
    engineGrowth.leaveOut(double(engine->image.sizeInBytes()));
    engine.reset();
    std::unique_ptr<Page> page;
    auto pageGrowth = growthOf(page, [&] { return std::make_unique<Page>(content, true); });
    if (page->state().document().root()->childCount() < blocks) state.SkipWithError("the page lost blocks");
    pageGrowth.leaveOut(double(page->image.sizeInBytes()));
    page.reset();
    std::unique_ptr<Json> copy;
    const auto jsonGrowth = growthOf(copy, [&] { return std::make_unique<Json>(content); });
    copy.reset();
    state.counters["page_kib_per_block"] = pageGrowth.heap / 1024 / blocks;
    state.counters["engine_kib_per_block"] = engineGrowth.heap / 1024 / blocks;
    state.counters["page_over_engine"] = pageGrowth.heap / engineGrowth.heap;
    state.counters["document_kib_per_block"] = documentOnly.heap / 1024 / blocks;
    state.counters["content_json_kib_per_block"] = jsonGrowth.heap / 1024 / blocks;
    state.counters["page_rss_kib_per_block"] = pageGrowth.rssMib * 1024 / blocks;
    state.counters["engine_rss_kib_per_block"] = engineGrowth.rssMib * 1024 / blocks;
    state.counters["page_peak_growth_mib"] = pageGrowth.peakMib;
    state.counters["engine_peak_growth_mib"] = engineGrowth.peakMib;
  }
}
BENCHMARK(BM_MemoryOfTenThousandBlockNote)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Every event the window's thread handles passes the meter of the open's holds.
  MeteredApplication<QApplication> app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
