// A process killed while it saves: every save the repository confirmed is in the file, and the
// file opens and passes SQLite's integrity check. The saving process is this test program itself,
// started again with only the child test selected.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "app/backend/backend_client.h"
#include "app/data/local/local_db.h"
#include "app/data/local_notes_repository.h"
#include "app/data/note_store_functions.h"
#include "app/data/notes_repository.h"
#include "app/data/verbinding.h"
#include "app/platform/key_value_store.h"
#include "tests/app/data/local/local_store_fixture.h"
#include "tests/support/fake_clock.h"

namespace {

constexpr const char *kChildDb = "MARLOWEN_SAVE_CRASH_DB";

Json editNumber(int n) {
  // Large enough that a save takes a while, so that the kill lands inside one.
  Json children = Json::array();
  for (int i = 0; i < 200; ++i)
    children.push_back({{"type", "paragraph"}, {"data", {{"delta", {{{"insert", "regel " + std::to_string(i) + " van versie " + std::to_string(n)}}}}}}});
  children.push_back({{"type", "paragraph"}, {"data", {{"delta", {{{"insert", "edit " + std::to_string(n)}}}}}}});
  return Json{{"document", {{"type", "page"}, {"children", children}}}};
}

int editOf(const Json &content) {
  const std::string text = content["document"]["children"].back()["data"]["delta"][0]["insert"];
  return std::stoi(text.substr(5));
}

}  // namespace

TEST(SaveCrashChild, SavesUntilKilled) {
  if (!qEnvironmentVariableIsSet(kChildDb)) GTEST_SKIP() << "runs only as the child of KilledInTheMiddleOfASave";
  FakeClock clock;
  InMemoryKeyValueStore store;
  BackendConfig config;
  config.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
  BackendClient client(config, clock, store);
  VerbindingNotifier verbinding;
  auto db = std::make_shared<LocalDb>(qEnvironmentVariable(kChildDb));
  LocalNotesRepository repo(LocalDao(*db, clock), {}, std::make_shared<NotesRepository>(client, verbinding, noteStoreContentFunctions()),
                            AttachmentCache(QString()), [] { return std::optional<QString>(); }, db);
  const NoteMeta note = await(repo.createNote(std::nullopt, QStringLiteral("Dagboek")));
  std::printf("note %s\n", note.id.toUtf8().constData());
  std::fflush(stdout);
  for (int n = 1; n < 100000; ++n) {
    await(repo.updateNote(note.id, editNumber(n), std::nullopt, QStringLiteral("edit"), std::nullopt));
    std::printf("saved %d\n", n);
    std::fflush(stdout);
  }
}

TEST(SaveCrash, KilledInTheMiddleOfASaveKeepsEveryConfirmedSave) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("velantro-u1.sqlite"));
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kChildDb), path);
  // The child runs one test of this program, whatever shard of it the parent is.
  env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
  env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SaveCrashChild.*")});
  ASSERT_TRUE(child.waitForStarted());

  QString noteId;
  int confirmed = 0;
  while (confirmed < 25) {
    if (!child.canReadLine() && !child.waitForReadyRead(60000)) break;
    while (child.canReadLine()) {
      const QString line = QString::fromUtf8(child.readLine()).trimmed();
      if (line.startsWith(QLatin1String("note "))) noteId = line.mid(5);
      if (line.startsWith(QLatin1String("saved "))) confirmed = line.mid(6).toInt();
    }
  }
  child.kill();
  child.waitForFinished();
  // What the child confirmed before it died is still in the pipe.
  for (const QByteArray &line : child.readAllStandardOutput().split('\n'))
    if (line.startsWith("saved ")) confirmed = line.mid(6).toInt();
  ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
  ASSERT_GE(confirmed, 25);
  ASSERT_FALSE(noteId.isEmpty());

  {
    SqliteConnection conn(path);
    SqliteStatement check = conn.prepare(QStringLiteral("PRAGMA integrity_check"));
    ASSERT_TRUE(check.step());
    EXPECT_EQ(check.text(0), QStringLiteral("ok"));
  }
  LocalDb db(path);
  FakeClock clock;
  LocalDao dao(db, clock);
  const int stored = editOf(await(dao.noteContent(noteId)));
  EXPECT_GE(stored, confirmed);
  EXPECT_LE(stored, confirmed + 1);
  await(db.close());
}
