#include <QFile>
#include <functional>

#include "app/data/local/local_dao.h"
#include "app/data/local/note_search.h"
#include "app/data/local/sync_store.h"
#include "tests/app/data/local/local_store_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_print.h"

namespace {

// Queries that cross every path of the search: short ones (no trigram), accents and other
// scripts folded beyond ASCII, LIKE's wildcard characters, FTS5's own syntax characters, text that
// spans words, and text found only in locked, deleted or purged notes.
const char *const kQueries[] = {
    "a",      "é",        "🙂",      "ab",        "É!",      "ete",        "été",     "ÉTÉ À",   "σοφια",
    "ΣΟΦΙΑ",  "straße",   "STRASSE", "東京",      "🙂🙂",    "🙂x🙂",      "%",       "50%",     "a_c",
    "a%c",    "_",        "\"",      "\"quoted\"", "x OR y",  "NEAR(a b)",  "col:umn", "pl*n",    "river",
    "RIVER B", "meeting", "secret",  "trashed",   "gone",    "vault",      "ΟΦΙ",     "ïk",      "ĳ",
};

// Notes that hold words of the phrase queries below next to each other, apart, in the other order,
// as parts of longer words, across punctuation and in other scripts.
const char *const kPhraseNotes[] = {
    "the garden plan for spring", "xgarden planet",         "garden, plan and more",
    "garden  plan two spaces",    "plan garden reversed",   "Gärden Plän umlauts",
    "東京 タワー and 東京タワー", "L'été à Paris",           "\"quoted words\" here",
    "café-bar a_b c x1 y2 z3",    "ΣΟΦΙΑ και Straße mit ĲSSEL meer", "e\u0301te\u0301 x and a🙂b c",
    "garden - plan and garden #trip",
};

const char *const kPhraseQueries[] = {
    "garden plan", "den pla",     "garden, plan", "garden plan ",  " garden plan", "n, p",      "gärden plän",
    "GARDEN PLAN", "garden  plan", "plan garden", "garden - plan", "東京 タワー", "京 タ",      "東京タワー",
    "l'été à",     "'été à p",    "été à paris",  "\"quoted words\"", "\"quoted w", "café-bar",  "é-b",
    "a_b c",       "b c",         "x1 y2",        "1 y2 z",        "y2 z3",        "ΣΟΦΙΑ και", "STRASSE MIT",
    "ĳssel meer",  "e\u0301 x",    "a🙂b c",       "garden #trip", "#trip garden", "trip garden", "secret garden",
    "trashed garden", "zzz qqq",  "garden zzz",   "end go",        "end go now",   "nd go no",  "w7end go",
    "common words", "words here", "common words here", "on words he", "🙂 smile",
};

}  // namespace

class NoteSearchTest : public LocalStoreTest {
 protected:
  void SetUp() override {
    _db = std::make_unique<LocalDb>(dbPath());
    _dao = std::make_unique<LocalDao>(*_db, _clock);
  }

  QString add(const char *title, const char *text) { return add(QString::fromUtf8(title), QString::fromUtf8(text)); }
  QString add(const QString &title, const QString &text) {
    _clock.advance(1000);
    return await(_dao->createNote(title, {.searchText = text})).id;
  }

  // The search as it was before the index: every note's text through the folding comparison, in
  // a scan of the whole table.
  QString fullScan(const QString &query) {
    const QString folded = foldForSearch(query.trimmed());
    return await(_db->run<QStringList>([folded](SqliteConnection &c) {
      SqliteStatement st = c.prepare(
          QStringLiteral("SELECT id FROM notes NOT INDEXED WHERE deleted_at IS NULL AND locked = 0 AND (marlowen_contains(title, ?1) "
                         "OR marlowen_contains(search_text, ?1)) ORDER BY updated_at DESC LIMIT 50"));
      st.bindAll({folded});
      QStringList ids;
      while (st.step()) ids << st.text(0);
      return ids;
    })).join(QLatin1Char(' '));
  }

  // The ids in order, as one text that failures print readably.
  static QString idsOf(const QList<NoteMeta> &notes) {
    QStringList ids;
    for (const NoteMeta &m : notes) ids << m.id;
    return ids.join(QLatin1Char(' '));
  }

  // Every query gives what the full scan gives, through the store's search (the index of
  // trigrams, or of characters and pairs for the shorter queries).
  void expectSearchMatchesFullScan(const QString &step) {
    for (const char *q : kQueries) {
      const QString query = QString::fromUtf8(q);
      EXPECT_EQ(idsOf(await(_dao->search(query))), fullScan(query)) << step << " / " << q;
    }
  }

  // The index holds exactly the live, unlocked notes, each with its folded title and text.
  void expectIndexInStep(const QString &step) {
    const QString drift = QStringLiteral(
        "SELECT count(*) FROM (SELECT marlowen_search_key(updated_at, rowid), marlowen_fold(title), "
        "marlowen_fold(search_text) FROM notes WHERE deleted_at IS NULL AND locked = 0 "
        "EXCEPT SELECT rowid, title, body FROM notes_search) "
        "UNION ALL SELECT count(*) FROM (SELECT rowid, title, body FROM notes_search EXCEPT SELECT "
        "marlowen_search_key(updated_at, rowid), marlowen_fold(title), marlowen_fold(search_text) FROM notes "
        "WHERE deleted_at IS NULL AND locked = 0)");
    const auto counts = await(_db->run<QList<int64_t>>([&](SqliteConnection &c) {
      SqliteStatement st = c.prepare(drift);
      QList<int64_t> out;
      while (st.step()) out << st.integer(0);
      return out;
    }));
    EXPECT_EQ(counts, QList<int64_t>({0, 0})) << step << " (missing, stale)";
    // FTS5's own check of its index structures against the text it holds; throws when they differ.
    await(_db->run<void>([](SqliteConnection &c) {
      c.exec(QStringLiteral("INSERT INTO notes_search (notes_search, rank) VALUES ('integrity-check', 0)"));
      c.exec(QStringLiteral("INSERT INTO notes_search_short (notes_search_short, rank) VALUES ('integrity-check', 0)"));
      c.exec(QStringLiteral("INSERT INTO notes_words (notes_words, rank) VALUES ('integrity-check', 0)"));
    }));
  }

  NoteRow pulledCopy(const QString &id, const char *title, const char *text) {
    auto rows = await(_db->run<std::vector<NoteRow>>(
        [&](SqliteConnection &c) { return _db->notes().select(c, QStringLiteral("id = ?"), {id}); }));
    NoteRow row = rows.empty() ? NoteRow{} : rows.front();
    row.id = id;
    row.title = QString::fromUtf8(title);
    row.searchText = QString::fromUtf8(text);
    row.createdAt = _clock.now();
    row.updatedAt = _clock.now();
    row.dirty = false;
    return row;
  }

  FakeClock _clock;
  std::unique_ptr<LocalDb> _db;
  std::unique_ptr<LocalDao> _dao;
};

TEST_F(NoteSearchTest, EveryWritePathKeepsTheIndexAndResultsLikeTheFullScan) {
  ASSERT_TRUE(await(_db->run<bool>([](SqliteConnection &c) { return note_search::hasIndex(c); })));
  const QString plain = add("Été à Paris", "ΣΟΦΙΑ and Ørsted, 50% of a_c");
  const QString emoji = add("🙂x🙂 smile", "東京 and 🙂🙂 with \"quoted\" text");
  const QString german = add("Straße", "x OR y, NEAR(a b), col:umn, pl*n");
  const QString locked = add("secret river", "the secret lies here");
  const QString trashed = add("trashed river", "trashed note");
  const QString gone = add("gone river", "gone for good");
  const QString shortOnes = add("ab", "é");
  const QString dutch = add("ĲSSELMEER", "Ïk");
  for (int i = 0; i < 60; ++i) add("river log", i % 2 ? "meeting notes, a river bend" : "meeting about the River Bank");
  _clock.advance(1000);
  const QString template_ = await(_dao->createTemplate(Json::object(), QStringLiteral("river template"))).id;
  expectIndexInStep(QStringLiteral("created"));

  SyncStore sync(*_db);
  const std::pair<const char *, std::function<void()>> steps[] = {
      {"lock", [&] { await(_dao->setNoteLocked(locked, true, std::nullopt)); }},
      {"soft delete", [&] { await(_dao->softDeleteNote(trashed)); }},
      {"purge", [&] { await(_dao->purgeNoteLocal(gone)); }},
      {"edit text", [&] { await(_dao->updateNote(plain, Json::object(), QStringLiteral("Été, ΣΟΦΙΑ, a_c and 50%"))); }},
      {"rename", [&] { await(_dao->renameNote(german, QStringLiteral("STRASSE and Straße"))); }},
      {"move and tag leave the index alone", [&] {
         await(_dao->moveNote(emoji, QStringLiteral("elsewhere")));
         await(_dao->setNoteTags(emoji, {QStringLiteral("tag")}));
       }},
      {"unlock", [&] { await(_dao->setNoteLocked(locked, false, std::nullopt)); }},
      {"lock again", [&] { await(_dao->setNoteLocked(locked, true, std::nullopt)); }},
      {"restore", [&] { await(_dao->restoreNote(trashed)); }},
      {"folder delete and restore", [&] {
         await(_dao->moveNote(shortOnes, QStringLiteral("folder")));
         const Folder f = await(_dao->createFolder(QStringLiteral("F"), std::nullopt));
         await(_dao->moveNote(dutch, f.id));
         await(_dao->softDeleteFolder(f.id));
         expectIndexInStep(QStringLiteral("folder deleted"));
         await(_dao->restoreFolder(f.id));
       }},
      {"sync pull", [&] {
         _clock.advance(1000);
         await(_db->run<void>([](SqliteConnection &c) { c.exec(QStringLiteral("UPDATE notes SET dirty = 0")); }));
         std::vector<PulledNote> pulled{{pulledCopy(plain, "Pulled été", "pulled river text"), false},
                                        {pulledCopy(QStringLiteral("new-from-server"), "ÉTÉ from server", "vault"), false},
                                        {pulledCopy(dutch, "", ""), true}};
         await(sync.writePulledNotes(std::move(pulled), {}));
       }},
      {"replace as read and delete as read", [&] {
         const auto dirty = await(sync.dirtyNotes());
         for (const DirtyNote &d : dirty) {
           if (d.row.id == german) await(sync.replaceNoteIfUnchanged(pulledCopy(german, "server straße", "river"), d.read));
           if (d.row.id == trashed) await(sync.deleteNoteIfUnchanged(d.read));
         }
       }},
      {"insert or replace", [&] {
         await(_db->run<void>([&](SqliteConnection &c) {
           NotesCompanion row;
           row.id = emoji;
           row.title = QStringLiteral("replaced whole");
           row.searchText = QStringLiteral("RIVER B");
           row.createdAt = _clock.now();
           row.updatedAt = _clock.now();
           _db->notes().insert(c, row, InsertMode::insertOrReplace);
         }));
       }},
      {"many deleted by id", [&] { await(_dao->wisNotities({template_, shortOnes})); }},
  };
  for (const auto &[label, step] : steps) {
    step();
    expectIndexInStep(QLatin1String(label));
    expectSearchMatchesFullScan(QLatin1String(label));
  }
  EXPECT_TRUE(await(_dao->search(QStringLiteral("secret"))).isEmpty());
  EXPECT_EQ(await(_dao->search(QStringLiteral("river"))).size(), 50);

  await(_db->clearAllData());
  expectIndexInStep(QStringLiteral("cleared"));
}

TEST_F(NoteSearchTest, NotesChangedAtTheSameMomentKeepTheirStoredOrder) {
  QStringList ids;
  for (const char *title : {"river one", "river two", "river three"})
    ids << await(_dao->createNote(QLatin1String(title), {})).id;
  const QString stored = ids.join(QLatin1Char(' '));
  for (const char *query : {"ri", "river"}) {
    EXPECT_EQ(idsOf(await(_dao->search(QLatin1String(query)))), stored) << query;
    EXPECT_EQ(fullScan(QLatin1String(query)), stored) << query;
  }
  expectSearchMatchesFullScan(QStringLiteral("one moment"));
}

TEST_F(NoteSearchTest, AnOlderFileIsIndexedWhenItIsUpgraded) {
  _db.reset();
  QFile::remove(dbPath());
  const QString path = fileFromScript(QStringLiteral("v10.sql"));
  _db = std::make_unique<LocalDb>(path);
  _dao = std::make_unique<LocalDao>(*_db, _clock);
  expectIndexInStep(QStringLiteral("upgraded"));
  expectSearchMatchesFullScan(QStringLiteral("upgraded"));
  EXPECT_EQ(idsOf(await(_dao->search(QStringLiteral("ete")))), QString());
  EXPECT_EQ(idsOf(await(_dao->search(QString::fromUtf8("ÉTÉ")))), QStringLiteral("n-accents"));
  EXPECT_EQ(idsOf(await(_dao->search(QStringLiteral("50%")))), QStringLiteral("n-accents"));
  EXPECT_EQ(idsOf(await(_dao->search(QStringLiteral("river")))), QStringLiteral("n-emoji n-template"));
}

// More than a page of results whose notes share seconds of change (several per second, some at the
// same microsecond), for queries of one to four characters that many, few or no notes contain.
TEST_F(NoteSearchTest, ManyMatchesSharingSecondsComeInTheFullScansOrder) {
  const char *const texts[] = {"river bend", "Rivière ЖУК", "a river", "quiet ŋ", "RIVER ŋ river", "ab"};
  for (int i = 0; i < 150; ++i) {
    if (i % 7 != 0) _clock.advance(i % 3 == 0 ? 330 : 1);
    const QString title = QStringLiteral("note %1").arg(i);
    const char *text = i < 20 ? "жук and k9 only in old notes" : texts[i % 6];
    await(_dao->createNote(title, {.searchText = QString::fromUtf8(text)}));
  }
  // Later edits move old notes to the front, and a second page of them to the same second.
  const QList<NoteMeta> old = await(_dao->search(QStringLiteral("k9")));
  for (int i = 0; i < old.size(); i += 3) {
    _clock.advance(i % 2 ? 0 : 400);
    await(_dao->updateNote(old[i].id, Json::object(), QStringLiteral("k9 edited river")));
  }
  const char *const queries[] = {"r",   "ri",   "riv",   "rive", "ж",   "жу",  "жук",  "жук ", "k",  "k9",
                                 "k9 ", "ŋ",    "ab",    "a",    "q",   "qz",  "qzx",  "qzxy", "9",  "è",
                                 "ère", "RIVE", "e r",   "ŋ r",  "d",   "note", "1",    "14", "149"};
  for (const char *q : queries) {
    const QString query = QString::fromUtf8(q);
    EXPECT_EQ(idsOf(await(_dao->search(query))), fullScan(query)) << "query " << q;
  }
  EXPECT_EQ(await(_dao->search(QStringLiteral("r"))).size(), note_search::kMaxResults);
  expectIndexInStep(QStringLiteral("many in one second"));
}

// A phrase is looked up in the word index first, which only rules notes out: whatever the words'
// edges, punctuation, script or number of notes that hold them, the answer is the full scan's.
TEST_F(NoteSearchTest, PhrasesGiveWhatTheFullScanGives) {
  for (const char *text : kPhraseNotes) add("note", text);
  add("Garden Plan", "in the title");
  const QString locked = add("note", "secret garden plan");
  const QString trashed = add("note", "trashed garden plan");
  await(_dao->setNoteLocked(locked, true, std::nullopt));
  await(_dao->softDeleteNote(trashed));
  // Longer words than the index keeps whole, first, inside and last in a phrase.
  const QString longWord(250, QLatin1Char('a'));
  add(QStringLiteral("note"), QStringLiteral("x ") + longWord + QStringLiteral(" tail end"));
  add(QStringLiteral("note"), QString(100, QChar(0x6771)) + QStringLiteral(" 京"));
  // More words that end alike than a query's first word is looked up for.
  for (int i = 0; i < 40; ++i) add(QStringLiteral("note"), QStringLiteral("w%1end go now").arg(i));
  // More notes holding a phrase than are checked one by one.
  for (int i = 0; i < 210; ++i) add("note", i % 2 ? "common words here" : "more common words here");

  QStringList queries;
  for (const char *q : kPhraseQueries) queries << QString::fromUtf8(q);
  queries << longWord + QStringLiteral(" tail") << longWord + QStringLiteral(" tail end")
          << QStringLiteral("x ") + longWord + QStringLiteral(" tai") << QString(90, QChar(0x6771)) + QStringLiteral(" 京");
  for (const QString &query : queries) EXPECT_EQ(idsOf(await(_dao->search(query))), fullScan(query)) << query;
  EXPECT_EQ(await(_dao->search(QStringLiteral("den pla"))).size(), 3);
  EXPECT_EQ(await(_dao->search(QStringLiteral("common words"))).size(), note_search::kMaxResults);
  expectIndexInStep(QStringLiteral("phrases"));
}

// More notes pass the word index than are checked one by one: the newest are checked, and what they
// cannot settle (too few hold the phrase, or notes of the oldest second read may lie past them) goes
// to the trigram index. Notes share seconds, some the same moment, and batches land on top of others.
TEST_F(NoteSearchTest, PhrasesOfMoreNotesThanAreCheckedGiveWhatTheFullScanGives) {
  struct Batch {
    const char *text;
    int count;
    int perSecond;  // 0: all at one moment
  };
  // Each step adds its batches newest last, then every query is compared with the full scan.
  const std::vector<std::vector<Batch>> steps = {
      {{"red fox runs far", 120, 1}, {"red fox and fox runs", 150, 3}, {"a red fox runs", 90, 4},
       {"red fox, fox runs", 80, 80}, {"the Red Fox runs", 30, 7}},
      {{"red fox and fox runs", 250, 5}},
      {{"red fox runs here", 60, 60}},
      {{"red fox runs there", 210, 210}},
      {{"red fox runs still", 60, 0}, {"red fox and fox runs", 150, 1}},
      {{"red fox and fox runs", 40, 40}, {"red fox runs now", 170, 2}},
  };
  const char *const queries[] = {"red fox runs", "fox runs", "red fox", "d fox ru", "red fox runs far",
                                 "fox and fox", "red fox runs here", "fox runs there", "x, fox"};
  for (size_t step = 0; step < steps.size(); ++step) {
    for (const Batch &batch : steps[step]) {
      _clock.advance(1000);
      for (int i = 0; i < batch.count; ++i) {
        if (i > 0 && batch.perSecond > 0) _clock.advance(i % batch.perSecond == 0 ? 1000 : (i % 3 == 0 ? 0 : 7));
        await(_dao->createNote(QStringLiteral("note"), {.searchText = QString::fromUtf8(batch.text)}));
      }
    }
    for (const char *q : queries) {
      const QString query = QString::fromUtf8(q);
      EXPECT_EQ(idsOf(await(_dao->search(query))), fullScan(query)) << "step " << step << " / " << q;
    }
  }
  EXPECT_EQ(await(_dao->search(QStringLiteral("red fox runs"))).size(), note_search::kMaxResults);
}

// A file of the previous version gets the word index (and the tags' places) when it is opened.
TEST_F(NoteSearchTest, AFileOfThePreviousVersionGetsTheWordIndex) {
  _db.reset();
  std::vector<SqlParams> notes;
  for (int i = 0; i < 3; ++i)
    notes.push_back({QStringLiteral("n%1").arg(i), QString::fromUtf8(kPhraseNotes[i]),
                     QStringLiteral("2024-01-0%1T00:00:00.000Z").arg(i + 1)});
  const QString path = fileFromSchemaDump(QStringLiteral("schema_v13.txt"), 13,
                                          QStringLiteral("INSERT INTO notes (id, title, search_text, tags, created_at, "
                                                         "updated_at) VALUES (?, 'note', ?, '[\"b\", \"a\"]', "
                                                         "'2024-01-01T00:00:00.000Z', ?)"),
                                          notes);
  _db = std::make_unique<LocalDb>(path);
  _dao = std::make_unique<LocalDao>(*_db, _clock);
  expectIndexInStep(QStringLiteral("upgraded"));
  for (const char *q : kPhraseQueries) EXPECT_EQ(idsOf(await(_dao->search(QString::fromUtf8(q)))), fullScan(QString::fromUtf8(q))) << q;
  EXPECT_EQ(idsOf(await(_dao->search(QStringLiteral("garden plan")))), QStringLiteral("n1 n0"));
  const std::vector<std::pair<QString, int>> counted = await(_dao->allTags());
  EXPECT_EQ(counted, (std::vector<std::pair<QString, int>>{{QStringLiteral("b"), 3}, {QStringLiteral("a"), 3}}));
}
