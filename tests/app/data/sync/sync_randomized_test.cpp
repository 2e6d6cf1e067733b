// Three devices of one user (clocks up to seven minutes apart) edit, trash, restore, move and
// delete for good at random while their sync cycles run, restart now and then, and the backend
// refuses, fails, hangs or loses answers after applying a request. Afterwards every saved word
// must be in its note or in one of its versions, nothing deleted for good may have come back
// unless another device still held a change of it, the devices must agree with the server, and
// every database must pass its integrity check. Words are exempt only where losing them is the
// design: taken along by a deletion for good, or unsent in a copy that was trashed (a trashed
// copy keeps no version when it loses a conflict).
//
// Seeds and time budget: MARLOWEN_SYNC_SEEDS (default 8), MARLOWEN_SYNC_FIRST_SEED (default 1),
// MARLOWEN_SYNC_SECONDS (default 4: the run stops after the seed that passes it). How requests
// interleave depends on the machine's load, so one seed does not always play the same way: run
// many seeds, and several runs side by side, to look for trouble.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <random>

#include "app/data/sync_rows.h"
#include "tests/app/data/sync/sync_fixture.h"

namespace sync_randomized {

int envNumber(const char *name, int fallback) {
  bool ok = false;
  const int value = qEnvironmentVariableIntValue(name, &ok);
  return ok ? value : fallback;
}

// One row a line, so that a failure shows which rows differ.
std::string lines(const QStringList &rows) { return rows.join(QLatin1Char('\n')).toStdString(); }

QString text(const Json &value) { return value.is_string() ? fromStd(value.get<std::string>()) : QString(); }

// The words of a note's content ({"words": [...]}).
QStringList wordsOf(const Json &content) {
  QStringList out;
  if (!content.is_object()) return out;
  auto it = content.find("words");
  if (it == content.end() || !it->is_array()) return out;
  for (const Json &w : *it) out << text(w);
  return out;
}

struct Totals {
  int seeds = 0;
  int words = 0;
  int deletedForGood = 0;
  int steps = 0;
};

// One seed: a fresh user with three devices whose clocks are up to seven minutes off.
class SeedRun {
  // A word saved, or a deletion for good started: which note, on which device, at which step.
  struct Saved {
    QString note;
    size_t device;
    int step;
  };

 public:
  SeedRun(LocalBackend &backend, FakeClock &clock, const QString &dir, int seed)
      : _backend(backend), _clock(clock), _random(uint32_t(seed)), _seed(seed) {
    _user = backend.createUser(QStringLiteral("seed%1@example.nl").arg(seed), QStringLiteral("secret-seed-1"));
    for (int i = 0; i < 3; ++i) {
      const int64_t skew = std::uniform_int_distribution<int64_t>(-7 * 60'000, 7 * 60'000)(_random);
      _devices.push_back(std::make_unique<Device>(backend, clock, dir, QStringLiteral("s%1-d%2").arg(seed).arg(i), _user, skew));
      answerProbeFromBackend(*_devices.back());
    }
  }

  void play(int steps) {
    for (int step = 0; step < steps; ++step) {
      const int roll = pick(100);
      const size_t index = size_t(pick(int(_devices.size())));
      Device &d = *_devices[index];
      if (roll < 10) createNote(d);
      else if (roll < 42) appendWord(d);
      else if (roll < 46) trashNote(d);
      else if (roll < 49) restoreNote(d);
      else if (roll < 53) deleteNoteForGood(index);
      else if (roll < 56) createFolder(d);
      else if (roll < 59) renameFolder(d);
      else if (roll < 61) deleteFolderForGood(index);
      else if (roll < 64) moveNote(d);
      else if (roll < 80) {
        note(QStringLiteral("d%1 sync").arg(index));
        _tasks.emplace_back(index, std::make_unique<BackgroundTask>(d.engine->syncNow()));
      }
      else if (roll < 87) injectFault();
      else if (roll < 89) restart(index);
      else {
        const int ms = pick(10) == 0 ? SyncEngine::requestTimeoutMs + 1000 : pick(8000);
        note(QStringLiteral("advance %1").arg(ms));
        _clock.advance(ms);
      }
      settle();
      if (_refusingSteps > 0 && --_refusingSteps == 0) _backend.setRefuseConnections(false);
    }
  }

  // No more faults: everything that runs ends, every device syncs until all agree.
  void quiesce() {
    _backend.clearFaults();
    _backend.setRefuseConnections(false);
    _refusingSteps = 0;
    // What still waits is a request given up on at its deadline: one step of the clock past it.
    for (int i = 0; i < 100 && !allTasksDone(); ++i) {
      if (!QTest::qWaitFor([&] { return allTasksDone(); }, 50)) _clock.advance(SyncEngine::requestTimeoutMs);
    }
    ASSERT_TRUE(allTasksDone()) << "seed " << _seed << ": a cycle or deletion never ended";
    _tasks.clear();

    // Each device first settles what it left unsure (an insert whose answer was lost may have
    // brought back, for a while, a row deleted for good); only then does every completeness check
    // run again, long enough after the last one, and drop the rows deleted for good.
    for (auto &d : _devices) d->sync();
    _clock.advance(SyncEngine::completenessIntervalMs + 1000);
    for (int round = 0; round < 3; ++round)
      for (auto &d : _devices) d->sync();
  }

  void check(Totals &totals) {
    const QString seed = QStringLiteral("seed %1: ").arg(_seed);
    // Every database is sound and has sent everything.
    for (auto &d : _devices) {
      EXPECT_EQ(d->one(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok")) << seed.toStdString();
      EXPECT_EQ(d->one(QStringLiteral("SELECT count(*) FROM notes WHERE dirty = 1")), QStringLiteral("0")) << seed.toStdString();
      EXPECT_EQ(d->one(QStringLiteral("SELECT count(*) FROM folders WHERE dirty = 1")), QStringLiteral("0")) << seed.toStdString();
    }

    // The devices agree with the server.
    const Json serverNotes = serverGet(QStringLiteral("notes?select=id,title,content,folder_id,deleted_at&order=id.asc"));
    const Json serverFolders = serverGet(QStringLiteral("folders?select=id,name,parent_id,deleted_at&order=id.asc"));
    QStringList expectedNotes, expectedFolders;
    for (const Json &n : serverNotes)
      expectedNotes << QStringList{text(n["id"]), text(n["title"]), sync_rows::canoniek(n["content"]), text(n["folder_id"]),
                                   instant(text(n["deleted_at"]))}
                           .join(QLatin1Char('|'));
    for (const Json &f : serverFolders)
      expectedFolders << QStringList{text(f["id"]), text(f["name"]), text(f["parent_id"]), instant(text(f["deleted_at"]))}
                             .join(QLatin1Char('|'));
    for (auto &d : _devices) {
      QStringList notes, folders;
      for (const QString &line : d->rows(QStringLiteral("SELECT id, title, content, ifnull(folder_id, ''), "
                                                        "ifnull(deleted_at, '') FROM notes ORDER BY id"))) {
        QStringList cols = line.split(QLatin1Char('|'));
        cols[2] = sync_rows::canoniek(Json::parse(toStd(cols[2])));
        cols[4] = instant(cols[4]);
        notes << cols.join(QLatin1Char('|'));
      }
      for (const QString &line : d->rows(QStringLiteral("SELECT id, name, ifnull(parent_id, ''), ifnull(deleted_at, '') "
                                                        "FROM folders ORDER BY id"))) {
        QStringList cols = line.split(QLatin1Char('|'));
        cols[3] = instant(cols[3]);
        folders << cols.join(QLatin1Char('|'));
      }
      EXPECT_EQ(lines(notes), lines(expectedNotes)) << seed.toStdString() << "notes of " << d->dbPath.toStdString();
      EXPECT_EQ(lines(folders), lines(expectedFolders)) << seed.toStdString() << "folders of " << d->dbPath.toStdString();
    }

    // Nothing deleted for good is back, unless another device still held a change of it.
    QSet<QString> onServer;
    for (const Json &n : serverNotes) onServer << text(n["id"]);
    for (const Json &f : serverFolders) onServer << text(f["id"]);
    for (const auto &[id, deletion] : _deletions) {
      if (!*deletion.done) continue;
      EXPECT_TRUE(deletion.mayReturn || !onServer.contains(id)) << seed.toStdString() << id.toStdString() << " came back";
      ++totals.deletedForGood;
    }

    // Every saved word is in its note or in one of the note's versions.
    std::map<QString, QSet<QString>> kept;
    for (const Json &n : serverNotes)
      for (const QString &w : wordsOf(n["content"])) kept[text(n["id"])] << w;
    for (const Json &v : serverGet(QStringLiteral("note_versions?select=note_id,content")))
      for (const QString &w : wordsOf(v["content"])) kept[text(v["note_id"])] << w;
    for (const auto &[word, saved] : _words) {
      if (mayBeDeleted(saved) || _mayBeLost.contains(word)) continue;
      EXPECT_TRUE(kept[saved.note].contains(word)) << seed.toStdString() << "word " << word.toStdString() << " of note "
                                                   << saved.note.toStdString() << " is lost; kept: "
                                                   << QStringList(kept[saved.note].values()).join(QLatin1Char(' ')).toStdString();
      ++totals.words;
    }
    totals.steps += _steps;
  }

  ~SeedRun() {
    _tasks.clear();
    for (auto &d : _devices) {
      d->engine->dispose();
      d->shutDown();
    }
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(_random); }
  size_t deviceIndex(const Device &d) const {
    for (size_t i = 0; i < _devices.size(); ++i)
      if (_devices[i].get() == &d) return i;
    return 0;
  }
  void note(const QString &line) { _trace << QStringLiteral("%1 %2").arg(_clock.monotonicMs()).arg(line); }

 public:
  QString trace() const { return _trace.join(QLatin1Char('\n')); }

 private:
  QString newWord() { return QStringLiteral("w%1x%2").arg(_seed).arg(++_wordCount); }
  static QString instant(const QString &iso) {
    const auto t = UtcTime::parseIso(iso);
    return t ? QString::number(t->micros()) : QString();
  }
  Json serverGet(const QString &query) { return _backend.requestAs(_user, "GET", query).second; }

  // Lets what is under way (requests, database work) move on a little without moving the clock.
  void settle() {
    ++_steps;
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  std::optional<QString> randomId(Device &d, const QString &sql) {
    const QStringList ids = d.rows(sql);
    if (ids.isEmpty()) return std::nullopt;
    return ids[pick(int(ids.size()))];
  }

  void createNote(Device &d) {
    const QString word = newWord();
    NewNoteOptions options;
    options.content = Json{{"words", Json::array({toStd(word)})}};
    const NoteMeta made = await(d.dao->createNote(QStringLiteral("n") + word, options));
    note(QStringLiteral("d%1 create %2 %3").arg(deviceIndex(d)).arg(made.id, word));
    _words[word] = Saved{made.id, deviceIndex(d), _steps};
  }

  // A save of an editor that always shows the stored note: the word is added to the note as it
  // is at that moment (one statement, so a pull cannot slip in between a read and the write),
  // with the update time and dirty mark of every local change.
  void appendWord(Device &d) {
    const auto id = randomId(d, QStringLiteral("SELECT id FROM notes WHERE deleted_at IS NULL"));
    if (!id) return createNote(d);
    const QString word = newWord();
    const SqlValue now = sql_values::toSql(d.deviceClock.now());
    auto append = d.db->run<void>([id = *id, word, now](SqliteConnection &conn) {
      conn.execute(QStringLiteral("UPDATE notes SET content = json_insert(CASE WHEN json_type(content, '$.words') = 'array' "
                                  "THEN content ELSE json_set(content, '$.words', json_array()) END, '$.words[#]', ?), "
                                  "updated_at = ?, dirty = 1 WHERE id = ?"),
                   {word, now, id});
    });
    await(std::move(append));
    note(QStringLiteral("d%1 append %2 %3").arg(deviceIndex(d)).arg(*id, word));
    _words[word] = Saved{*id, deviceIndex(d), _steps};
    editedAfterDeletion(*id);
  }

  // An edit of a copy that another device deletes for good may bring it back.
  void editedAfterDeletion(const QString &id) {
    auto deletion = _deletions.find(id);
    if (deletion != _deletions.end()) deletion->second.mayReturn = true;
  }

  // Words that only this device holds are lost when its trashed copy loses a conflict (a note in
  // the trash keeps no version): those are no longer counted.
  void trashNote(Device &d) {
    const auto id = randomId(d, QStringLiteral("SELECT id FROM notes WHERE deleted_at IS NULL"));
    if (!id) return;
    QSet<QString> safe;
    for (const Json &n : serverGet(QStringLiteral("notes?select=content&id=eq.") + *id))
      for (const QString &w : wordsOf(n["content"])) safe << w;
    for (const Json &v : serverGet(QStringLiteral("note_versions?select=content&note_id=eq.") + *id))
      for (const QString &w : wordsOf(v["content"])) safe << w;
    for (const QString &w : wordsOf(await(d.dao->noteContent(*id))))
      if (!safe.contains(w)) _mayBeLost << w;
    await(d.dao->softDeleteNote(*id));
    note(QStringLiteral("d%1 trash %2").arg(deviceIndex(d)).arg(*id));
    editedAfterDeletion(*id);
  }

  void restoreNote(Device &d) {
    const auto id = randomId(d, QStringLiteral("SELECT id FROM notes WHERE deleted_at IS NOT NULL"));
    if (!id) return;
    await(d.dao->restoreNote(*id));
    note(QStringLiteral("d%1 restore %2").arg(deviceIndex(d)).arg(*id));
    editedAfterDeletion(*id);
  }

  void moveNote(Device &d) {
    const auto id = randomId(d, QStringLiteral("SELECT id FROM notes WHERE deleted_at IS NULL"));
    const auto folder = randomId(d, QStringLiteral("SELECT id FROM folders WHERE deleted_at IS NULL"));
    if (!id) return;
    await(d.dao->moveNote(*id, folder));
    note(QStringLiteral("d%1 move %2 to %3").arg(deviceIndex(d)).arg(*id, folder.value_or(QStringLiteral("root"))));
    editedAfterDeletion(*id);
  }

  void createFolder(Device &d) {
    const Folder made = await(d.dao->createFolder(QStringLiteral("f") + newWord(), std::nullopt));
    note(QStringLiteral("d%1 create folder %2").arg(deviceIndex(d)).arg(made.id));
  }

  void renameFolder(Device &d) {
    const size_t index = deviceIndex(d);
    const auto id = randomId(d, QStringLiteral("SELECT id FROM folders"));
    if (!id) return;
    await(d.dao->renameFolder(*id, QStringLiteral("r") + newWord()));
    note(QStringLiteral("d%1 rename folder %2").arg(index).arg(*id));
    editedAfterDeletion(*id);
  }

  // Deleting for good runs on beside the cycles, as it does in the app. It may come back only when
  // another device holds an unsent change of it.
  void deleteForGood(size_t index, const char *table) {
    Device &d = *_devices[index];
    const auto id = randomId(d, QStringLiteral("SELECT id FROM ") + QLatin1String(table));
    if (!id) return;
    bool heldElsewhere = false;
    for (auto &other : _devices)
      if (other.get() != &d && other->one(QStringLiteral("SELECT dirty FROM ") + QLatin1String(table) +
                                          QStringLiteral(" WHERE id = '") + *id + QStringLiteral("'")) == QLatin1String("1"))
        heldElsewhere = true;
    note(QStringLiteral("d%1 delete for good %2 (held elsewhere: %3)").arg(index).arg(*id).arg(heldElsewhere));
    _deletionAttempts[*id].push_back(Saved{*id, index, _steps});
    Deletion &deletion = _deletions[*id];
    deletion.mayReturn = deletion.mayReturn || heldElsewhere;
    const bool note = QLatin1String(table) == QLatin1String("notes");
    _tasks.emplace_back(index, std::make_unique<BackgroundTask>(
                                   markDone(note ? d.deleteNoteForever(*id) : d.deleteFolderForever(*id), deletion.done)));
  }
  // Only a deletion that went through counts (the backend may have refused it).
  static QCoro::Task<> markDone(QCoro::Task<> work, std::shared_ptr<bool> done) {
    co_await std::move(work);
    *done = true;
  }
  void deleteNoteForGood(size_t index) { deleteForGood(index, "notes"); }
  void deleteFolderForGood(size_t index) { deleteForGood(index, "folders"); }

  void injectFault() {
    static const QByteArray methods[] = {"GET", "POST", "PATCH", "DELETE", QByteArray()};
    const QByteArray method = methods[pick(5)];
    const QString path = pick(2) ? QStringLiteral("/rest/v1/notes") : QStringLiteral("/rest/v1/*");
    const int kind = pick(4);
    note(QStringLiteral("fault %1 %2 %3").arg(kind).arg(QString::fromLatin1(method), path));
    switch (kind) {
      case 0: _backend.failRoute(method, path, 500, Json(), 1); break;
      case 1: _backend.hangRoute(method, path, 1); break;
      case 2: _backend.delayRoute(method, path, SyncEngine::requestTimeoutMs + 5000, 1); break;  // answer lost
      default:
        _backend.setRefuseConnections(true);
        _refusingSteps = 1 + pick(4);
        break;
    }
  }

  // The reachability probe says what the backend does (refusing connections or not) without the
  // network client of its own that the real probe opens for every call, which costs far more time
  // than the rest of a cycle here.
  void answerProbeFromBackend(Device &d) {
    d.engine->setProbe([this]() -> QCoro::Task<bool> { co_return _refusingSteps == 0; });
  }

  // An app restart, when nothing of that device is under way.
  void restart(size_t index) {
    Device &d = *_devices[index];
    for (const auto &[owner, task] : _tasks)
      if (owner == index && !task->isDone()) return;
    if (d.engine->isRunning()) return;
    note(QStringLiteral("d%1 restart").arg(index));
    d.shutDown();
    d.open();
    answerProbeFromBackend(d);
  }

  // A deletion for good takes what was saved before it with it, even when its answer was lost (and
  // even when another device's change brings the note back later), and what the deleting device
  // saves while its row waits to be purged.
  bool mayBeDeleted(const Saved &word) const {
    auto attempts = _deletionAttempts.find(word.note);
    if (attempts == _deletionAttempts.end()) return false;
    return std::any_of(attempts->second.begin(), attempts->second.end(), [&](const Saved &deletion) {
      return deletion.step >= word.step || deletion.device == word.device;
    });
  }

  bool allTasksDone() const {
    return std::all_of(_tasks.begin(), _tasks.end(), [](const auto &t) { return t.second->isDone(); });
  }

  LocalBackend &_backend;
  FakeClock &_clock;
  std::mt19937 _random;
  int _seed;
  QString _user;
  std::vector<std::unique_ptr<Device>> _devices;
  std::vector<std::pair<size_t, std::unique_ptr<BackgroundTask>>> _tasks;
  std::map<QString, Saved> _words;
  std::map<QString, std::vector<Saved>> _deletionAttempts;  // note -> who tried to delete it, when
  struct Deletion {
    bool mayReturn = false;
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
  };
  std::map<QString, Deletion> _deletions;  // note or folder id
  QSet<QString> _mayBeLost;
  QStringList _trace;  // what happened, shown when a seed fails
  int _wordCount = 0;
  int _refusingSteps = 0;
  int _steps = 0;
};

}  // namespace sync_randomized

TEST(SyncRandomized, devicesLoseNoWordAndBringBackNothingDeletedForGood) {
  using namespace sync_randomized;
  const int seeds = envNumber("MARLOWEN_SYNC_SEEDS", 8);
  const int first = envNumber("MARLOWEN_SYNC_FIRST_SEED", 1);
  const int64_t budgetMs = int64_t(envNumber("MARLOWEN_SYNC_SECONDS", 4)) * 1000;
  QElapsedTimer elapsed;
  elapsed.start();
  Totals totals;
  for (int seed = first; seed < first + seeds; ++seed) {
    SCOPED_TRACE(seed);
    // Each seed in a world of its own, so that it plays the same way when run alone.
    FakeClock clock;
    QTemporaryDir dir;
    LocalBackendOptions options;
    options.clock = &clock;
    options.dataDir = dir.filePath(QStringLiteral("backend"));
    LocalBackend backend(options);
    ASSERT_TRUE(backend.listen());
    {
      SeedRun run(backend, clock, dir.path(), seed);
      run.play(60);
      run.quiesce();
      run.check(totals);
      if (::testing::Test::HasFailure()) std::cout << run.trace().toStdString() << std::endl;
    }
    ++totals.seeds;
    if (::testing::Test::HasFailure() || elapsed.elapsed() > budgetMs) break;
  }
  std::cout << "randomized sync: " << totals.seeds << " seeds (" << first << " to " << first + totals.seeds - 1 << "), "
            << totals.steps << " steps, " << totals.words << " words checked, " << totals.deletedForGood
            << " deletions for good checked, " << elapsed.elapsed() / 1000 << " s" << std::endl;
  ::testing::Test::RecordProperty("seeds", totals.seeds);
  ::testing::Test::RecordProperty("words", totals.words);
}
