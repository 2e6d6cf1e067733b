// Local store speed: saving one note, listing a folder of 10,000 notes in each order, search, tag
// queries and the count of every tag, over databases of 10,000 and 100,000 notes of about 2 KB.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <ctime>

#include "app/data/local/local_dao.h"
#include "app/data/local/local_dao_rows.h"
#include "app/data/local/local_db.h"
#include "app/data/local/note_tags.h"

namespace {

template <class T>
T await(QCoro::Task<T> &&task) {
  QEventLoop loop;
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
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
  if (!value) loop.exec();
  if constexpr (!std::is_void_v<T>) return std::move(*value);
}

QString words(int i, int count) {
  static const char *const pool[] = {"plan", "meeting", "garden", "river", "budget", "design", "travel", "music"};
  QString s;
  for (int k = 0; k < count; ++k) s += QLatin1String(pool[(i * 7 + k * 3) % 8]) + QLatin1Char(' ');
  return s;
}

Json contentOf(const QString &text) {
  return {{"document", {{"type", "page"}, {"children", Json::array({{{"type", "paragraph"}, {"data", {{"delta", Json::array({{{"insert", toStd(text)}}})}}}}})}}}};
}

struct Store {
  QTemporaryDir dir;
  std::unique_ptr<LocalDb> db;
  std::unique_ptr<LocalDao> dao;
  QString someId;
};

// One store per size, built once: the first 10,000 notes lie in folder "big", the rest elsewhere.
// "rare" occurs in 1% of the notes, "common" in 90%; "oldword" and "жук" only in the 2,500 notes
// changed least recently. The tag "trip" lies on 1% of the notes, spread; "oldtag" only on the 2,500
// notes changed least recently; every note has a tag of its own.
Store &store(int notes) {
  static std::map<int, std::unique_ptr<Store>> stores;
  auto &s = stores[notes];
  if (s) return *s;
  s = std::make_unique<Store>();
  s->db = std::make_unique<LocalDb>(s->dir.filePath(QStringLiteral("bench.sqlite")));
  s->dao = std::make_unique<LocalDao>(*s->db);
  await(s->db->transaction<void>([&](SqliteConnection &conn) {
    const UtcTime base = UtcTime::fromMillis(1700000000000);
    for (int i = 0; i < notes; ++i) {
      QString text = words(i, 110);  // about 1 KB of search text, 2 KB with its content
      if (i % 100 == 0) text += QStringLiteral(" rare");
      if (i % 10 != 0) text += QStringLiteral(" common");
      const int changeRank = (i * 7919) % notes;
      if (changeRank < 2500) text += QString::fromUtf8(" oldword жук");
      NotesCompanion row;
      row.id = QStringLiteral("note-%1").arg(i, 6, 10, QLatin1Char('0'));
      row.folderId = i < 10000 ? QStringLiteral("big") : QStringLiteral("f%1").arg(i % 50);
      row.title = QStringLiteral("%1 %2").arg(words(i * 13, 2)).arg(i);
      QStringList tags = {QStringLiteral("own%1").arg(i)};
      if (i % 100 == 3) tags << QStringLiteral("trip");
      if (changeRank < 2500) tags << QStringLiteral("oldtag");
      row.tags = local_dao_rows::encodeTags(tags);
      row.content = fromStd(contentOf(text).dump());
      row.searchText = text;
      row.createdAt = base.addMillis(i * 1000LL);
      row.updatedAt = base.addMillis(changeRank * 1000LL);
      s->db->notes().insert(conn, row);
    }
  }));
  s->someId = QStringLiteral("note-%1").arg(notes / 2, 6, 10, QLatin1Char('0'));
  return *s;
}

// Of times sorted, not empty.
double percentileOf(const std::vector<double> &sorted, double share) {
  return sorted[std::min(sorted.size() - 1, size_t(double(sorted.size()) * share))];
}

void reportPercentiles(benchmark::State &state, std::vector<double> &ms, const std::string &prefix = {}) {
  std::sort(ms.begin(), ms.end());
  if (ms.empty()) return;
  state.counters[prefix + "p50_ms"] = percentileOf(ms, 0.5);
  state.counters[prefix + "p99_ms"] = percentileOf(ms, 0.99);
  state.counters[prefix + "max_ms"] = ms.back();
}

int64_t scalarOf(Store &s, const QString &sql) {
  return await(s.db->run<int64_t>([&](SqliteConnection &conn) {
    const SqlValue v = conn.scalar(sql);
    return std::holds_alternative<int64_t>(v) ? std::get<int64_t>(v) : 0;
  }));
}

// The save's cost includes keeping the search indexes in step; the store's size and the word
// index's share of it are reported beside it.
void BM_SaveNote(benchmark::State &state) {
  Store &s = store(int(state.range(0)));
  state.counters["store_mib"] =
      double(scalarOf(s, QStringLiteral("SELECT page_count * page_size FROM pragma_page_count, pragma_page_size"))) /
      (1 << 20);
  state.counters["word_index_mib"] =
      double(scalarOf(s, QStringLiteral("SELECT sum(length(block)) FROM notes_words_data"))) / (1 << 20);
  state.counters["trigram_index_mib"] =
      double(scalarOf(s, QStringLiteral("SELECT sum(length(block)) FROM notes_search_data"))) / (1 << 20);
  std::vector<double> ms;
  int n = 0;
  for (auto _ : state) {
    const QString text = words(n++, 110);
    QElapsedTimer t;
    t.start();
    await(s.dao->updateNote(s.someId, contentOf(text), text));
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  reportPercentiles(state, ms);
}

void BM_ListFolder(benchmark::State &state) {
  Store &s = store(int(state.range(0)));
  const NoteSort sort = NoteSort::Value(state.range(1));
  state.SetLabel(sort.name().toStdString());
  std::vector<double> ms;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    auto list = await(s.dao->notes(QStringLiteral("big"), sort));
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
    benchmark::DoNotOptimize(list);
  }
  reportPercentiles(state, ms);
}

// Query shapes a person meets while typing: words spread over all notes or only in the oldest,
// and one to four characters with and without matches.
struct SearchCase {
  const char *label;
  const char *query;
};
const SearchCase kSearchCases[] = {
    {"common word, 90%", "common"}, {"rare word, 1% spread", "rare"}, {"word only in the oldest 2.5%", "oldword"},
    {"1 char, matches", "r"},       {"2 chars, matches", "ri"},      {"3 chars, matches", "riv"},
    {"4 chars, matches", "rive"},   {"1 char, no match", "q"},       {"2 chars, no match", "qz"},
    {"3 chars, no match", "qzx"},   {"4 chars, no match", "qzxy"},   {"1 char, oldest only", "ж"},
    {"2 chars, oldest only", "жу"}, {"phrase of common words, no match", "garden plan"},
    {"phrase of three common words, no match", "plan budget music"},
    {"phrase of common words, matches", "garden design plan"},
};

// The first 50 keys the trigram index (or the short one) lists for a query: the part of a search
// that cost the most before the word index, as the baseline of the same run.
double indexAloneMs(Store &s, const QString &query) {
  const QString table = query.toUcs4().size() < 3 ? QStringLiteral("notes_search_short") : QStringLiteral("notes_search");
  QString phrase = query;
  phrase.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  QElapsedTimer t;
  t.start();
  await(s.db->run<int64_t>([&](SqliteConnection &conn) {
    SqliteStatement st = conn.prepare(
        QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ?1 ORDER BY rowid DESC LIMIT 50").arg(table));
    st.bindAll({QLatin1Char('"') + phrase + QLatin1Char('"')});
    int64_t n = 0;
    while (st.step()) ++n;
    return n;
  }));
  return double(t.nsecsElapsed()) / 1e6;
}

void BM_Search(benchmark::State &state) {
  Store &s = store(int(state.range(0)));
  const SearchCase &c = kSearchCases[state.range(1)];
  const QString query = QString::fromUtf8(c.query);
  state.SetLabel(c.label);
  std::vector<double> ms;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    auto list = await(s.dao->search(query));
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
    benchmark::DoNotOptimize(list);
  }
  reportPercentiles(state, ms);
  std::vector<double> alone;
  for (int i = 0; i < 5; ++i) alone.push_back(indexAloneMs(s, query));
  std::sort(alone.begin(), alone.end());
  state.counters["trigram_p50_ms"] = alone[2];
  state.counters["p50_over_trigram"] = state.counters["p50_ms"] / alone[2];
  // The goal for every query shape: 20 ms at the 99th percentile.
  state.counters["p99_over_goal"] = state.counters["p99_ms"] / 20.0;
}

// A tag query as the home window makes it for "#trip" or "#oldtag" (the notes that carry the tag), or
// for a query whose pieces match several tags ("#trip #oldtag": the notes that carry any, which the
// window then narrows). Its baselines, in the same run: the same answer read from every live note's
// tags, as before the tag index; the tag index's notes read from the notes' own rows (their content
// lies before the columns a list shows), as before the list table, taken in turns with the query
// itself. The database thread's own time is reported beside the time of the database alone (the
// query's rows stepped through, none made a record), and the awaiting thread's own time apart.
struct TagCase {
  const char *label;
  std::initializer_list<const char *> tags;
  int expected;  // notes found at 100,000 notes stored
};
const TagCase kTagCases[] = {{"tag on 1%, spread", {"trip"}, 1000},
                             {"tag only on the oldest 2,500", {"oldtag"}, 2500},
                             {"two tags, on 1% and on the oldest 2,500", {"trip", "oldtag"}, 3475},
                             {"a tag no note has", {"nowhere"}, 0}};

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

QStringList idsOf(const QList<NoteMeta> &notes) {
  QStringList ids;
  for (const NoteMeta &m : notes) ids << m.id;
  return ids;
}

void BM_TagSearch(benchmark::State &state) {
  const int notes = int(state.range(0));
  Store &s = store(notes);
  const TagCase &c = kTagCases[state.range(1)];
  QStringList tags;
  for (const char *tag : c.tags) tags << QString::fromUtf8(tag);
  state.SetLabel(c.label);
  const QString wanted = local_dao_rows::encodeTags(tags);
  const QString tagged =
      QStringLiteral("rowid IN (SELECT note FROM note_tags WHERE tag IN (SELECT value FROM json_each(?1))) "
                     "AND deleted_at IS NULL AND locked = 0");
  const auto fromNotesRows = [&](SqliteConnection &conn) {
    return local_dao_rows::noteMetas(conn, tagged, {wanted}, QStringLiteral("updated_at DESC, rowid"));
  };
  // The database thread's own time for the query: what the machine's load adds to the wall clock is
  // what the wall clock has more.
  const auto onItsThread = [&](SqliteConnection &conn) {
    const double start = threadCpuMs();
    benchmark::DoNotOptimize(note_tags::find(conn, tags));
    return threadCpuMs() - start;
  };
  // The query's rows stepped through on the database thread in the order the query meets them, none
  // turned into a record: what the database itself costs, beside what the query costs in all.
  const auto stepOnly = [&](SqliteConnection &conn) {
    const double start = threadCpuMs();
    SqliteStatement st = conn.prepare(QStringLiteral("SELECT ") + local_dao_rows::kNoteListColumns +
                                      QStringLiteral(" FROM ") + note_tags::listRowsTagged());
    st.bindAll({wanted});
    int64_t bytes = 0;
    while (st.step())
      for (int col = 0; col < st.columnCount(); ++col) bytes += st.utf8(col).size();
    benchmark::DoNotOptimize(bytes);
    return threadCpuMs() - start;
  };
  std::vector<double> ms, rowsMs, cpuMs, sqlCpuMs, awaiterCpuMs;
  QStringList found, fromRows;
  for (auto _ : state) {
    QElapsedTimer t;
    const double awaiterStart = threadCpuMs();
    t.start();
    auto list = await(s.dao->notesByTags(tags));
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
    // The awaiting thread's own time until the list is its own to change (as the note list's sort
    // by title and its removal of hidden notes change it): a list still shared with the store's
    // answer is copied whole there.
    list.detach();
    awaiterCpuMs.push_back(threadCpuMs() - awaiterStart);
    found = idsOf(list);
    t.restart();
    list = await(s.db->run<QList<NoteMeta>>(fromNotesRows));
    rowsMs.push_back(double(t.nsecsElapsed()) / 1e6);
    fromRows = idsOf(list);
    cpuMs.push_back(await(s.db->run<double>(onItsThread)));
    sqlCpuMs.push_back(await(s.db->run<double>(stepOnly)));
  }
  std::vector<double> scanMs;
  QStringList scanned;
  for (int i = 0; i < 3; ++i) {
    QElapsedTimer t;
    t.start();
    auto list = await(s.db->run<QList<NoteMeta>>([&](SqliteConnection &conn) { return note_tags::scan(conn, tags); }));
    scanMs.push_back(double(t.nsecsElapsed()) / 1e6);
    scanned = idsOf(list);
  }
  if ((notes == 100000 && found.size() != c.expected) || found != scanned || fromRows != found)
    state.SkipWithError("the tag index and the scan disagree");
  reportPercentiles(state, ms);
  reportPercentiles(state, rowsMs, "rows_");
  reportPercentiles(state, cpuMs, "thread_cpu_");
  reportPercentiles(state, sqlCpuMs, "sql_cpu_");
  reportPercentiles(state, awaiterCpuMs, "awaiter_cpu_");
  state.counters["p50_over_rows"] = state.counters["p50_ms"] / state.counters["rows_p50_ms"];
  state.counters["p99_over_rows"] = state.counters["p99_ms"] / state.counters["rows_p99_ms"];
  state.counters["thread_cpu_p50_over_sql"] = state.counters["thread_cpu_p50_ms"] / state.counters["sql_cpu_p50_ms"];
  std::sort(scanMs.begin(), scanMs.end());
  state.counters["scan_p50_ms"] = scanMs[1];
  state.counters["p50_over_scan"] = state.counters["p50_ms"] / scanMs[1];
  state.counters["p99_over_goal"] = state.counters["p99_ms"] / 20.0;
}

// The tag list with counts the home window reads at start and after changes; its baseline in the
// same run is the read of every live note's tags it replaced.
void BM_AllTags(benchmark::State &state) {
  Store &s = store(int(state.range(0)));
  std::vector<double> ms;
  std::vector<std::pair<QString, int>> counted;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    counted = await(s.dao->allTags());
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  std::vector<double> scanMs;
  std::vector<std::pair<QString, int>> scanned;
  for (int i = 0; i < 3; ++i) {
    QElapsedTimer t;
    t.start();
    scanned = await(s.db->run<std::vector<std::pair<QString, int>>>(
        [](SqliteConnection &conn) { return note_tags::scanCounts(conn); }));
    scanMs.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  if (counted != scanned) state.SkipWithError("the tag index and the scan count differently");
  reportPercentiles(state, ms);
  std::sort(scanMs.begin(), scanMs.end());
  state.counters["scan_p50_ms"] = scanMs[1];
  state.counters["p50_over_scan"] = state.counters["p50_ms"] / scanMs[1];
}

}  // namespace

BENCHMARK(BM_SaveNote)->Arg(10000)->Arg(100000)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListFolder)
    ->ArgsProduct({{10000, 100000}, {0, 1, 2, 3, 4, 5}})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search)
    ->ArgsProduct({{10000, 100000}, benchmark::CreateDenseRange(0, int(std::size(kSearchCases)) - 1, 1)})
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);

// 200 runs: of 50, the 99th percentile would be the slowest run.
BENCHMARK(BM_TagSearch)
    ->ArgsProduct({{10000, 100000}, benchmark::CreateDenseRange(0, int(std::size(kTagCases)) - 1, 1)})
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllTags)->Arg(10000)->Arg(100000)->Iterations(10)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
