// Opening a folder in the note list: with 100,000 notes in 1,000 folders in the local store, the
// time from choosing a folder of 10,000 notes to its list painted (fetch, split, model reset,
// layout and one paint of the visible tiles). The same for a folder of 10,000 notes of a realistic
// size (2 KB of text in a few blocks each), and the sidebar with the 1,000 folders laid out and
// painted.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListView>
#include <QTemporaryDir>
#include <algorithm>
#include <stdexcept>

#include "app/data/local/local_dao.h"
#include "app/data/local/local_db.h"
#include "app/data/local/note_row.h"
#include "app/shell/notelist/note_list_controller.h"
#include "app/shell/notelist/note_list_model.h"
#include "app/shell/notelist/note_list_view.h"
#include "app/platform/key_value_store.h"
#include "app/settings/app_settings.h"
#include "app/settings/prefs_writer.h"
#include "app/shell/sidebar/folder_operations.h"
#include "app/shell/sidebar/folder_tree_view.h"
#include "app/shell/sidebar/sidebar_controller.h"
#include "app/shell/sidebar/sidebar_view.h"
#include "app/shell/sidebar/sidebar_host.h"
#include "app/shell/sidebar/sidebar_repo.h"
#include "engine/infra/clock.h"

namespace {

// Runs a coroutine to its end from ordinary code by spinning a local event loop until the result
// is in. Since it returns only then, callers may pass tasks whose lambdas capture their locals by
// reference.
template <class T>
T await(QCoro::Task<T> &&task) {
  QEventLoop loop;
  // Doubles as the finished flag; a void task has no result to keep, so it stores a bool instead.
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  // Kept in a named variable because the coroutine reaches its captures through the lambda object,
  // which must outlive it.
  auto wrapper = [&]() -> QCoro::Task<void> {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      value = true;
    } else {
      value = co_await std::move(task);
    }
    loop.quit();
  };
  auto running = wrapper();
  // A task that finished without suspending has already called quit() on a loop that was not
  // running, which has no lasting effect; entering exec() then would wait forever.
  if (!value) loop.exec();
  if constexpr (!std::is_void_v<T>) return std::move(*value);
}

// The local reads over the data access object; nothing else is used here.
class DaoRepo final : public SidebarRepo {
 public:
  explicit DaoRepo(LocalDao &dao) : _dao(dao) {}
  QCoro::Task<QList<Folder>> fetchFolders() override { return _dao.folders(); }
  QCoro::Task<QList<NoteMeta>> recentNotes() override { return _dao.recentNotes(); }
  QCoro::Task<std::vector<std::pair<QString, int>>> fetchAllTags() override { return _dao.allTags(); }
  QCoro::Task<QList<NoteMeta>> fetchTemplates() override { return _dao.templates(); }
  QCoro::Task<QList<NoteMeta>> fetchNotesByIds(QStringList ids) override { return _dao.notesByIds(ids); }
  QCoro::Task<QList<NoteMeta>> fetchNotes(std::optional<QString> f, NoteSort s) override { return _dao.notes(f, s); }
  // Shortcuts and shares come back empty, so a sidebar refresh sees local folders and notes only.
  QCoro::Task<QList<Shortcut>> fetchShortcuts() override { co_return {}; }
  QCoro::Task<QList<Share>> fetchIncomingShares() override { co_return {}; }
  QCoro::Task<QList<NoteMeta>> fetchSharedNotesByIds(QStringList) override { co_return {}; }
  QCoro::Task<QList<Folder>> fetchSharedFolders() override { co_return {}; }
  QCoro::Task<QList<NoteMeta>> fetchSharedFolderNotes(QString, NoteSort) override { co_return {}; }
  // The bodies from here on hold no co_return or co_await, so they are plain functions: the
  // exception leaves at the call itself, not when the task is awaited.
  QCoro::Task<Folder> createFolder(QString, std::optional<QString>, bool) override { unused(); }
  QCoro::Task<Folder> createFolderInSharedFolder(QString, QString) override { unused(); }
  QCoro::Task<> renameFolder(QString, QString) override { unused(); }
  QCoro::Task<> moveFolder(QString, std::optional<QString>) override { unused(); }
  QCoro::Task<> softDeleteFolder(QString) override { unused(); }
  QCoro::Task<> setFolderLocked(QString, bool, std::optional<QString>) override { unused(); }
  QCoro::Task<> softDeleteSharedFolder(QString) override { unused(); }
  QCoro::Task<> updateFolderSort(QString, NoteSort) override { unused(); }
  QCoro::Task<> acceptShare(QString) override { unused(); }
  QCoro::Task<> revokeShare(QString) override { unused(); }
  QCoro::Task<> removeShortcut(QString) override { unused(); }
  QCoro::Task<> reorderShortcuts(QStringList) override { unused(); }
  QCoro::Task<> clearRecent(QString) override { unused(); }

 private:
  // Being noreturn lets the overrides above end without returning a task.
  [[noreturn]] static void unused() { throw std::logic_error("not used here"); }
  LocalDao &_dao;
};

// Answers each question at once without a dialog, so no awaited call can stall on a person:
// prompts yield nothing, confirmations are refused and unlocking succeeds.
class QuietHost final : public SidebarHost {
 public:
  bool shellShown() const override { return true; }
  void showMessage(const QString &) override {}
  QCoro::Task<std::optional<QString>> promptText(QString, QString, QString) override { co_return std::nullopt; }
  QCoro::Task<bool> confirm(QString, QString, QString) override { co_return false; }
  QCoro::Task<std::optional<QString>> promptNewPinHash() override { co_return std::nullopt; }
  QCoro::Task<bool> unlock(QString, bool, std::optional<QString>) override { co_return true; }
  void markUnlocked(const QString &) override {}
  // Here std::nullopt empties the outer optional, which differs from an outer value that holds an
  // empty inner one.
  QCoro::Task<std::optional<std::optional<QString>>> chooseFolder(QString) override { co_return std::nullopt; }
  QHash<QString, std::optional<QString>> openNoteFolders() const override { return {}; }
  void closeTab(const QString &) override {}
  void openNote(const NoteMeta &, bool) override {}
  void selectNote(const NoteMeta &) override {}
  bool desktopLayout() const override { return true; }
  void folderSelected(bool) override {}
  void searchFor(const QString &) override {}
  bool searchActive() const override { return false; }
  void shareFolder(const QString &, const QString &) override {}
  void exportFolder(const QString &, const QString &) override {}
};

// One data set with the controllers and views over it. Members are built in the order declared and
// destroyed in reverse, so moving one can break another that refers to it.
struct World {
  // First, hence destroyed last: the directory is removed only after the database object using a
  // file in it is gone.
  QTemporaryDir dir;
  InMemoryKeyValueStore kv;
  PrefsWriter writer{kv};
  // Holds on to the store and the writer declared above, so it must stay below them.
  AppSettings settings{kv, writer, Clock::system(), nullptr};
  std::unique_ptr<FolderOperations> ops;
  std::unique_ptr<SidebarView> sidebarView;
  std::unique_ptr<LocalDb> db;
  std::unique_ptr<LocalDao> dao;
  std::unique_ptr<DaoRepo> repo;
  QuietHost host;
  std::unique_ptr<SidebarController> sidebar;
  std::unique_ptr<NoteListController> list;
  std::unique_ptr<NoteListView> view;
  QString bigFolder;
  QString smallFolder;
};

// Ended before the application object: its widgets and its database cannot outlive it.
std::unique_ptr<World> theWorld;
std::unique_ptr<World> theRealisticWorld;

// About 2 KB of text in five blocks: a heading, paragraphs and a list.
std::pair<QString, QString> realisticNote(int i) {
  QStringList lines;
  Json children = Json::array();
  // Adds each text to both the search lines and the document's blocks, so the two hold the same
  // text in the same order.
  auto block = [&](const char *type, const QString &text) {
    lines << text;
    children.push_back(Json{{"type", type}, {"data", {{"delta", Json::array({Json{{"insert", toStd(text)}}})}}}});
  };
  block("heading", QStringLiteral("Meeting %1 about the garden and the river").arg(i));
  // The repeated sentence has 147 characters, so each paragraph has 588 plus a short opening, and
  // the three together about 1,830; heading and list item bring the note to nearly 2 KB.
  for (int p = 0; p < 3; ++p)
    block("paragraph", QStringLiteral("Paragraph %1 of note %2: ").arg(p).arg(i) +
                           QStringLiteral("we walked along the river, measured the beds, priced the plants and wrote down "
                                          "what the neighbours said about the budget, the shade and the water. ")
                               .repeated(4));
  block("bulleted_list", QStringLiteral("Buy compost, stakes and twine before the weekend of note %1").arg(i));
  const Json content{{"document", {{"type", "page"}, {"children", children}}}};
  return {fromStd(content.dump()), lines.join(QLatin1Char('\n'))};
}

// 1,000 folders; the first holds 10,000 notes, the other 90,000 are spread over the rest. In the
// realistic world every note holds 2 KB.
World &world(bool realistic = false) {
  // A reference to the global pointer, so the assignment below fills it. Each world is built on
  // first use and then shared by the benchmarks that ask for it, whose timed loops therefore start
  // on a finished store.
  std::unique_ptr<World> &w = realistic ? theRealisticWorld : theWorld;
  if (w) return *w;
  w = std::make_unique<World>();
  w->db = std::make_unique<LocalDb>(w->dir.filePath(QStringLiteral("bench.sqlite")));
  w->dao = std::make_unique<LocalDao>(*w->db);
  QStringList folders;
  // The ids come from the store, so the notes below must take their folder from this list rather
  // than make up an id.
  for (int f = 0; f < 1000; ++f) folders.append(await(w->dao->createFolder(QStringLiteral("Folder %1").arg(f), std::nullopt)).id);
  w->bigFolder = folders.first();
  w->smallFolder = folders.at(1);
  // All 100,000 rows go into one transaction; a commit per row would make the set-up far slower.
  await(w->db->transaction<void>([&](SqliteConnection &conn) {
    const UtcTime base = UtcTime::fromMillis(1700000000000);
    for (int i = 0; i < 100000; ++i) {
      const QString text = QStringLiteral("Plan for the garden and the river budget, meeting notes number %1").arg(i);
      NotesCompanion row;
      // Padded to six digits, so the ids sort as text in the order of their numbers: 7 becomes
      // "note-000007".
      row.id = QStringLiteral("note-%1").arg(i, 6, 10, QLatin1Char('0'));
      // The index 1 + i % 999 stays within 1 to 999 and so never hits the big folder: i = 10000
      // gives 1 + 10 = 11. The 90,000 notes come to 90 or 91 per folder.
      row.folderId = i < 10000 ? folders.first() : folders.at(1 + i % 999);
      row.title = QStringLiteral("Note %1").arg(i);
      if (realistic) {
        const auto [content, searchText] = realisticNote(i);
        row.content = content;
        row.searchText = searchText;
      } else {
        row.content = QStringLiteral("{}");
        row.searchText = text;
      }
      row.createdAt = base.addMillis(i * 1000LL);
      // 7919 shares no factor with 100,000, so each note gets a change time of its own, scattered
      // against the order of insertion: note 1 gets second 7919, note 13 second 2947. The largest
      // product, about 792 million, still fits an int.
      row.updatedAt = base.addMillis(((i * 7919) % 100000) * 1000LL);
      w->db->notes().insert(conn, row);
    }
  }));
  w->repo = std::make_unique<DaoRepo>(*w->dao);
  w->sidebar = std::make_unique<SidebarController>(*w->repo, w->host);
  // The settings are fixed answers and setters that drop their value, so nothing a run does can
  // change the sort order or carry over to the next benchmark.
  w->list = std::make_unique<NoteListController>(
      *w->sidebar, NoteListSettings{[] { return true; }, [](bool) {}, [] { return NoteSort(NoteSort::updatedDesc); },
                                    [](NoteSort) {}},
      Clock::system());
  // Joins the two controllers: the sidebar loads a folder's notes through the list controller. The
  // captured pointer is not owning, so the hook is valid only while this list controller lives.
  w->sidebar->loadNotes = [list = w->list.get()](std::optional<QString> id) { return list->loadNotes(id); };
  await(w->sidebar->refreshSidebar());
  w->view = std::make_unique<NoteListView>(*w->list, *w->sidebar);
  w->view->resize(360, 900);
  // Shown and its pending events handled here, so the cost of the first showing does not fall into
  // a timed loop.
  w->view->show();
  QApplication::processEvents();
  return *w;
}

void BM_OpenFolderToPaintedList(benchmark::State &state) {
  World &w = world(state.range(0) == 1);
  state.SetLabel(state.range(0) == 1 ? "notes of 2 KB" : "notes of one line");
  std::vector<double> ms;
  for (auto _ : state) {
    // Goes to the small folder of 90 notes and paints it before the clock starts, so each timed
    // step is a real change of folder, whatever folder an earlier benchmark left selected.
    await(w.sidebar->selectFolder(w.smallFolder));
    w.view->repaint();
    QElapsedTimer t;
    t.start();
    await(w.sidebar->selectFolder(w.bigFolder));
    w.view->listView()->doItemsLayout();  // what the view's delayed layout would do next
    // repaint() paints before it returns, whereas update() would only queue the paint and leave it
    // out of the measured time.
    w.view->listView()->viewport()->repaint();
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
    // Checked after the clock is read, so that a list of the wrong length cannot pass as a fast
    // one. The sample is already stored by then, so the figures after the loop have at least one
    // value even on the break.
    if (w.list->notes().size() != 10000) {
      state.SkipWithError(QStringLiteral("the folder listed %1 notes").arg(w.list->notes().size()).toStdString().c_str());
      break;
    }
  }
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  // With 30 samples the index is int(29.7) = 29, the last one, so this figure equals the maximum;
  // it would part from it only above 100 samples.
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
  state.counters["max_ms"] = ms.back();
}

// The sidebar as the window shows it, its tree holding the 1,000 folders: from the folder list
// handed to it (as after a refresh) to the rows laid out and the sidebar painted.
void BM_SidebarOfThousandFoldersPainted(benchmark::State &state) {
  World &w = world();
  // Built by the first run that needs it and kept in the world, so the other benchmarks do not pay
  // for a sidebar window.
  if (!w.sidebarView) {
    w.ops = std::make_unique<FolderOperations>(*w.sidebar);
    w.sidebarView = std::make_unique<SidebarView>(*w.sidebar, *w.ops, w.settings);
    w.sidebarView->resize(280, 900);
    w.sidebarView->show();
    QApplication::processEvents();
  }
  std::vector<double> ms;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    // Rebuilds the tree from what the controller already holds; the folders were fetched when the
    // world was built, so no await is needed in this loop.
    w.sidebarView->folderTree()->treeModel()->reload();
    w.sidebarView->folderTree()->doItemsLayout();
    w.sidebarView->repaint();
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  if (w.sidebarView->folderTree()->treeModel()->rowCount() < 1000) state.SkipWithError("the tree does not show the folders");
  std::sort(ms.begin(), ms.end());
  state.counters["rows"] = w.sidebarView->folderTree()->treeModel()->rowCount();
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
}
BENCHMARK(BM_SidebarOfThousandFoldersPainted)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

// The store's query alone, the baseline of the figure above (in both worlds).
void BM_FetchFolderOnly(benchmark::State &state) {
  // Asks for the same folder each time with no other query between, unlike the next benchmark. The
  // sort matches the one the list's settings answer with, so the figures can be compared.
  World &w = world(state.range(0) == 1);
  state.SetLabel(state.range(0) == 1 ? "notes of 2 KB" : "notes of one line");
  std::vector<double> ms;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    auto notes = await(w.dao->notes(w.bigFolder, NoteSort::updatedDesc));
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
    benchmark::DoNotOptimize(notes);
  }
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
}

// The store's query after another folder was listed (as the folder change does).
void BM_FetchAfterAnotherFolder(benchmark::State &state) {
  World &w = world();
  std::vector<double> ms;
  for (auto _ : state) {
    // Run before the clock starts: only the big folder's query is measured, but each time with
    // another folder's query just before it.
    auto other = await(w.dao->notes(w.smallFolder, NoteSort::updatedDesc));
    benchmark::DoNotOptimize(other);
    QElapsedTimer t;
    t.start();
    auto notes = await(w.dao->notes(w.bigFolder, NoteSort::updatedDesc));
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
    benchmark::DoNotOptimize(notes);
  }
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
}

BENCHMARK(BM_FetchAfterAnotherFolder)->Iterations(30)->Unit(benchmark::kMillisecond);

// The list's own part: model reset, layout and paint of a list that is already fetched.
void BM_ShowFetchedList(benchmark::State &state) {
  World &w = world();
  // Fetched once outside the loop, so the iterations below reuse the notes the controller holds
  // and never touch the store.
  await(w.sidebar->selectFolder(w.bigFolder));
  std::vector<double> ms;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    // The three steps follow the path of a folder change after its fetch, and the order matters:
    // the layout needs the reset model, and the paint needs the layout.
    w.view->model()->reload();
    w.view->listView()->doItemsLayout();
    w.view->listView()->viewport()->repaint();
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
}

BENCHMARK(BM_ShowFetchedList)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchFolderOnly)->Arg(0)->Arg(1)->Iterations(30)->Unit(benchmark::kMillisecond);
// Argument 1 picks the realistic world, which is built only if such a run takes place; after that
// both worlds stay in memory until main ends them.
BENCHMARK(BM_OpenFolderToPaintedList)->Arg(0)->Arg(1)->Iterations(30)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  // Set before the application object, which chooses its platform when made. Any value from the
  // environment is overwritten, so the windows are never drawn on a real screen.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Left to themselves, these globals would be destroyed after main returns, when the application
  // object, a local here, is already gone.
  theWorld.reset();
  theRealisticWorld.reset();
  return 0;
}
