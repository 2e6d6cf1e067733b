// Rows the server refuses for good never hold back the rows after them: one in a folder the user
// may not write in goes to the top level and reaches the server from there in the same pass; one
// refused at the top level too stays on the device, is named once, and keeps its attachments
// queued with it until the server takes it.
#include <gtest/gtest.h>

#include "app/data/local/attachment_files.h"
#include "tests/app/data/sync/sync_fixture.h"
#include "tests/support/fixtures.h"
#include "tests/support/qt_print.h"

namespace sync_refused_rows_test {

QStringList sorted(QStringList list) {
  list.sort();
  return list;
}

NoteMeta noteIn(Device &d, const QString &title, std::optional<QString> folder) {
  NewNoteOptions options;
  options.folderId = std::move(folder);
  return await(d.dao->createNote(title, options));
}

// Each note's title and folder on the server, as "title|folder" (NULL at the top level).
QStringList serverNotes(LocalBackend &backend, const QString &user) {
  QStringList out;
  for (const Json &row : backend.requestAs(user, "GET", QStringLiteral("notes?select=title,folder_id&order=title")).second)
    out << fromStd(row["title"].get<std::string>()) + QLatin1Char('|') +
               (row["folder_id"].is_null() ? QStringLiteral("NULL") : fromStd(row["folder_id"].get<std::string>()));
  return out;
}

}  // namespace sync_refused_rows_test

using namespace sync_refused_rows_test;

TEST_F(SyncTest, aRowRefusedInAFolderOfAnotherMovesToTheTopAndHoldsBackNoOther) {
  auto a = device(QStringLiteral("a"), ann);
  const QString bobs =
      fromStd(backend->insertAs(bob, QStringLiteral("folders"), Json{{"name", "Van Bob"}})[0]["id"].get<std::string>());
  // Pushed before, then moved here into Bob's folder: an update the server refuses.
  const NoteMeta moved = noteIn(*a, QStringLiteral("verhuisd"), std::nullopt);
  a->sync();
  await(a->dao->moveNote(moved.id, bobs));
  // New rows, the refused ones among the others: a note and a folder placed in Bob's folder, a
  // note inside that folder, and notes before and after them.
  noteIn(*a, QStringLiteral("eerste"), std::nullopt);
  const Folder sub = await(a->dao->createFolder(QStringLiteral("onder Bob"), bobs));
  noteIn(*a, QStringLiteral("vast"), bobs);
  noteIn(*a, QStringLiteral("binnen"), sub.id);
  noteIn(*a, QStringLiteral("laatste"), std::nullopt);

  a->sync();
  EXPECT_TRUE(a->context.syncOoitGeslaagd);
  EXPECT_EQ(serverNotes(*backend, ann),
            (QStringList{QStringLiteral("binnen|") + sub.id, QStringLiteral("eerste|NULL"), QStringLiteral("laatste|NULL"),
                         QStringLiteral("vast|NULL"), QStringLiteral("verhuisd|NULL")}));
  const Json folders = serverRows(ann, QStringLiteral("folders?select=name,parent_id&name=eq.onder%20Bob"));
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_TRUE(folders[0]["parent_id"].is_null());
  EXPECT_TRUE(serverRows(bob, QStringLiteral("notes?select=id")).empty()) << "nothing landed in Bob's folder";
  EXPECT_EQ(a->one(QStringLiteral("SELECT (SELECT count(*) FROM notes WHERE dirty = 1) + (SELECT count(*) FROM folders WHERE dirty = 1)")),
            QStringLiteral("0"));
  EXPECT_EQ(a->rows(QStringLiteral("SELECT title FROM notes WHERE folder_id IS NULL ORDER BY title")),
            (QStringList{QStringLiteral("eerste"), QStringLiteral("laatste"), QStringLiteral("vast"), QStringLiteral("verhuisd")}));
  const QStringList told{QStringLiteral("onder Bob"), QStringLiteral("vast"), QStringLiteral("verhuisd")};
  EXPECT_EQ(sorted(a->engine->naarHomeVerplaatst.value()), told);
  EXPECT_TRUE(a->engine->alleenLokaal.value().isEmpty());

  // Settled: the next cycle sends and says nothing more.
  a->sync();
  EXPECT_EQ(sorted(a->engine->naarHomeVerplaatst.value()), told);
}

TEST_F(SyncTest, aRowRefusedAtTheTopStaysHereToldOnceWithItsAttachmentQueued) {
  auto a = device(QStringLiteral("a"), ann);
  const Folder folder = await(a->dao->createFolder(QStringLiteral("Thuis"), std::nullopt));
  const NoteMeta note = noteIn(*a, QStringLiteral("geweigerd"), std::nullopt);
  const QByteArray bytes("foto");
  const QString hash = bijlageHash(bytes);
  const QString storagePath = bijlageOpslagPad(QStringLiteral("foto.png"), hash, QStringLiteral("image/png"), ann);
  AttachmentRecord record;
  record.fileName = QStringLiteral("foto.png");
  record.hash = hash;
  record.id = newId();
  record.localPath = await(AttachmentCache(a->cacheDir).bewaarBijlage(ann, storagePath, bytes));
  record.mime = QStringLiteral("image/png");
  record.noteId = note.id;
  record.sizeBytes = bytes.size();
  record.storagePath = storagePath;
  record.uploadPending = true;
  await(a->dao->bewaarBijlageRij(record));

  backend->failRoute("POST", QStringLiteral("/rest/v1/notes"), 403);
  for (int cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE(cycle);
    a->sync();
    EXPECT_TRUE(a->context.syncOoitGeslaagd) << "the cycle went on past the refused note";
    EXPECT_EQ(serverRows(ann, QStringLiteral("folders?select=id")).size(), 1u);
    EXPECT_EQ(a->one(QStringLiteral("SELECT dirty, folder_id IS NULL FROM notes")), QStringLiteral("1|1"));
    EXPECT_EQ(a->one(QStringLiteral("SELECT upload_pending FROM attachments")), QStringLiteral("1"));
    EXPECT_TRUE(a->engine->geweigerdeBijlagen.value().isEmpty());
    EXPECT_EQ(a->engine->alleenLokaal.value(), QStringList{QStringLiteral("geweigerd")}) << "named once";
  }

  backend->clearFaults();
  a->sync();
  EXPECT_EQ(serverNotes(*backend, ann), QStringList{QStringLiteral("geweigerd|NULL")});
  EXPECT_EQ(a->one(QStringLiteral("SELECT dirty FROM notes")), QStringLiteral("0"));
  EXPECT_EQ(a->one(QStringLiteral("SELECT upload_pending FROM attachments")), QStringLiteral("0"));
  EXPECT_EQ(serverRows(ann, QStringLiteral("attachments?select=id&note_id=eq.") + note.id).size(), 1u);
  (void)folder;
}
