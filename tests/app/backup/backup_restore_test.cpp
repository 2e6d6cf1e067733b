/*
 * Drives whole restores through BackupService against an in-memory store and checks what that
 * store holds afterwards. A test fills a BackupManifest with notes and folders, wraps it and the
 * file bytes in a BackupBundle, picks ids and flags in RestoreOptions, and awaits the restore. The
 * expectations then read the fake store's public fields or look items up by name and parent. A new
 * World for each test and loop round keeps results from leaking between cases, because names
 * already in the store decide what a restored item is called.
 */
#include <gtest/gtest.h>

#include "app/backup/backup_archive.h"
#include "app/backup/backup_service.h"
#include "tests/app/backup/fake_backup_store.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_clock.h"

namespace backup_restore_test {

// The default update time, 1750000000000, matters: the overwrite cases place an existing note
// before, after and exactly at it. The creation time is fixed and earlier, so a note is not
// updated before it was created.
BackupNote note(const QString &id, const QString &title, std::optional<QString> folder,
                Json content = Json::parse(R"({"document":{"type":"page","children":[]}})"),
                UtcTime updated = UtcTime::fromMillis(1750000000000)) {
  BackupNote n;
  n.id = id;
  n.title = title;
  n.folderId = folder;
  n.createdAt = UtcTime::fromMillis(1740000000000);
  n.updatedAt = updated;
  n.content = std::move(content);
  return n;
}

// A backup of Work (with Sub) and its notes, plus one note outside folders.
BackupBundle backup(QHash<QString, QByteArray> files = {}) {
  BackupManifest m;
  // Sub is listed ahead of its parent on purpose of order: creating folders straight down this
  // list would reach Sub before b-work had a new id to hang it under.
  m.folders = {{QStringLiteral("b-sub"), QStringLiteral("b-work"), QStringLiteral("Sub"), false},
               {QStringLiteral("b-work"), std::nullopt, QStringLiteral("Work"), false}};
  m.notes = {note(QStringLiteral("n1"), QStringLiteral("Plan"), QStringLiteral("b-work")),
             note(QStringLiteral("n2"), QStringLiteral("Deep"), QStringLiteral("b-sub")),
             note(QStringLiteral("n3"), QStringLiteral("Loose"), std::nullopt)};
  return BackupBundle(m, std::move(files));
}

// Selects by the archive's own ids, not by the ids the store will hand out. The flags and
// callbacks keep their defaults, so a test sets overwrite, onlyOlder or cancellation after this
// call.
RestoreOptions everything(const BackupArchive &archive) {
  RestoreOptions o;
  for (const BackupFolder &f : archive.manifest().folders) o.folderIds.insert(f.id);
  for (const BackupNote &n : archive.manifest().notes) o.noteIds.insert(n.id);
  return o;
}

// Members are initialised in declaration order, and service is built from store and clock, so both
// must stay declared above it. The shared pointer lets a test inspect the same store that the
// service writes to.
struct World {
  std::shared_ptr<FakeBackupStore> store = std::make_shared<FakeBackupStore>();
  FakeClock clock;
  BackupService service{store, clock};
};

// The store already has Work and Work (2) at the top level. Without overwrite the backup's Work
// must skip both names and become Work (3); with overwrite it merges into the existing folder
// "mine", and Sub and the notes follow it there.
TEST(BackupRestore, ParentsComeFirstAndNamesCollideIntoNumberedCopiesOrMerge) {
  for (const bool overwrite : {false, true}) {
    World w;
    w.store->addFolder(QStringLiteral("mine"), QStringLiteral("Work"));
    w.store->addFolder(QStringLiteral("mine2"), QStringLiteral("Work (2)"));
    BackupBundle archive = backup();
    RestoreOptions o = everything(archive);
    o.overwrite = overwrite;
    const RestoreCounts counts = await(w.service.restore(archive, o));
    // The count is two in both rounds, so a folder merged into an existing one counts as restored
    // just like a created one.
    EXPECT_EQ(counts.folders, 2);
    EXPECT_EQ(counts.notes, 3);
    const Folder *work = w.store->folderNamed(overwrite ? QStringLiteral("Work") : QStringLiteral("Work (3)"), std::nullopt);
    ASSERT_NE(work, nullptr) << overwrite;
    // Holds in both directions: the id is "mine" when overwriting, and must be a different one
    // when a numbered copy is made.
    EXPECT_EQ(work->id == QStringLiteral("mine"), overwrite);
    const QString workId = work->id;
    const Folder *sub = w.store->folderNamed(QStringLiteral("Sub"), workId);
    ASSERT_NE(sub, nullptr);
    EXPECT_NE(w.store->noteTitled(QStringLiteral("Plan"), workId), nullptr);
    EXPECT_NE(w.store->noteTitled(QStringLiteral("Deep"), sub->id), nullptr);
    EXPECT_NE(w.store->noteTitled(QStringLiteral("Loose"), std::nullopt), nullptr);
  }
}

TEST(BackupRestore, ASubfolderWithoutItsParentAndItsNotesLandAtTheTop) {
  World w;
  BackupBundle archive = backup();
  RestoreOptions o = everything(archive);
  // Just the folder is deselected. Note n1 stays selected although its folder b-work is now left
  // out, and so does Sub, whose parent is b-work; both have to fall back to the top level.
  o.folderIds.remove(QStringLiteral("b-work"));
  await(w.service.restore(archive, o));
  EXPECT_NE(w.store->folderNamed(QStringLiteral("Sub"), std::nullopt), nullptr);
  EXPECT_NE(w.store->noteTitled(QStringLiteral("Plan"), std::nullopt), nullptr);
}

// With onlyOlder the existing note is updated when it is strictly older than the backup's
// 1750000000000. An existing 1740000000000 is updated, while 1760000000000 and the equal
// 1750000000000 are kept and the backup's note is added as a copy.
TEST(BackupRestore, OverwriteAndOnlyOlderDecideBetweenUpdateAndACopy) {
  struct Case {
    const char *name;
    bool overwrite;
    bool onlyOlder;
    qint64 existingUpdatedMs;
    bool updated;  // else a copy "Plan (2)" is added
  };
  const QList<Case> cases{
      {"copies", false, false, 1740000000000, false},
      {"overwrite", true, false, 1760000000000, true},
      {"only older, existing older", true, true, 1740000000000, true},
      {"only older, existing newer", true, true, 1760000000000, false},
      {"only older, same time", true, true, 1750000000000, false},
  };
  for (const Case &c : cases) {
    World w;
    w.store->addNote(QStringLiteral("mine"), QStringLiteral("Plan"), std::nullopt, Json::parse(R"({"markdown":"old"})"),
                     UtcTime::fromMillis(c.existingUpdatedMs));
    BackupManifest m;
    BackupNote fresh = note(QStringLiteral("n1"), QStringLiteral("Plan"), std::nullopt, Json::parse(R"({"markdown":"new"})"));
    fresh.tags = {QStringLiteral("t")};
    m.notes = {fresh};
    BackupBundle archive(m, {});
    RestoreOptions o = everything(archive);
    o.overwrite = c.overwrite;
    o.onlyOlder = c.onlyOlder;
    await(w.service.restore(archive, o));
    const bool copied = w.store->noteTitled(QStringLiteral("Plan (2)"), std::nullopt) != nullptr;
    EXPECT_EQ(copied, !c.updated) << c.name;
    // Checks the existing note by its id, so a copy made beside it cannot hide a changed original.
    EXPECT_EQ(w.store->contents.value(QStringLiteral("mine")), Json::parse(c.updated ? R"({"markdown":"new"})" : R"({"markdown":"old"})"))
        << c.name;
    if (c.updated) {
      // The fake records a format in updateNote and not when a note is created, so this can be
      // checked only where the existing note was updated.
      EXPECT_EQ(w.store->formats.value(QStringLiteral("mine")), QStringLiteral("md")) << c.name;
      EXPECT_EQ(w.store->searchTexts.value(QStringLiteral("mine")), QString()) << c.name;
    }
  }
}

// The store starts empty, so the second T can collide only with the note this same restore has
// just made. Title matching therefore has to take in the restore's own results: T and T (2)
// without overwrite, a single T with it.
TEST(BackupRestore, TwoNotesOfOneTitleBecomeTwoOrTheSecondUpdatesTheFirst) {
  for (const bool overwrite : {false, true}) {
    World w;
    BackupManifest m;
    m.notes = {note(QStringLiteral("a"), QStringLiteral("T"), std::nullopt), note(QStringLiteral("b"), QStringLiteral("T"), std::nullopt)};
    BackupBundle archive(m, {});
    RestoreOptions o = everything(archive);
    o.overwrite = overwrite;
    await(w.service.restore(archive, o));
    EXPECT_EQ(w.store->notes.size(), overwrite ? 1 : 2);
    EXPECT_EQ(w.store->noteTitled(QStringLiteral("T (2)"), std::nullopt) != nullptr, !overwrite);
  }
}

TEST(BackupRestore, TemplatesComeBackAsTemplatesMatchedAmongTheTemplates) {
  for (const bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite);
    World w;
    // A note titled like the template, at the top level: no match for the template.
    w.store->addNote(QStringLiteral("mine"), QStringLiteral("Weekly"), std::nullopt, Json::parse(R"({"markdown":"a note"})"));
    w.store->addNote(QStringLiteral("old-template"), QStringLiteral("Meeting"), std::nullopt, Json::parse(R"({"markdown":"old"})"));
    // addNote creates an ordinary note; putting its id in this set is what turns it into a
    // template.
    w.store->templates = {QStringLiteral("old-template")};
    BackupManifest m;
    for (const char *title : {"Weekly", "Meeting"}) {
      // The folder b-work is not in this manifest and a template is expected without a folder
      // anyway, so the reference must not stop the restore.
      BackupNote t = note(QString::fromLatin1(title), QString::fromLatin1(title), QStringLiteral("b-work"),
                          Json::parse(R"({"markdown":"from the backup"})"));
      t.isTemplate = true;
      m.notes.append(t);
    }
    BackupBundle archive(m, {});
    RestoreOptions o = everything(archive);
    o.overwrite = overwrite;
    const RestoreCounts counts = await(w.service.restore(archive, o));
    EXPECT_EQ(counts.notes, 2);

    QStringList templates;
    for (const NoteMeta &n : await(w.store->fetchTemplates())) {
      templates << n.title;
      EXPECT_EQ(n.folderId, std::nullopt) << n.title.toStdString();
    }
    // fetchTemplates sorts by title, which makes the order predictable. Meeting collides with the
    // old template and is copied or updated, while Weekly keeps its plain title in both rounds
    // because its namesake is a note.
    EXPECT_EQ(templates, overwrite ? (QStringList{QStringLiteral("Meeting"), QStringLiteral("Weekly")})
                                   : (QStringList{QStringLiteral("Meeting"), QStringLiteral("Meeting (2)"),
                                                  QStringLiteral("Weekly")}));
    EXPECT_EQ(w.store->contents.value(QStringLiteral("mine")), Json::parse(R"({"markdown":"a note"})"));
    EXPECT_EQ(w.store->contents.value(QStringLiteral("old-template")),
              Json::parse(overwrite ? R"({"markdown":"from the backup"})" : R"({"markdown":"old"})"));
  }
}

TEST(BackupRestore, AttachmentsAreUploadedUnderTheirRealHashAndReferencesRewritten) {
  World w;
  const QByteArray png("\x89PNG real bytes");
  const QString md5 = QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Md5).toHex());
  // The old path has another owner's id in front, and its file name is the MD5 of the real bytes,
  // which differs from the hash given in the manifest entry below.
  const std::string old = "aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaaa/" + md5.toStdString() + ".png";
  Json content = Json::parse(R"({"document":{"type":"page","children":[{"type":"image","data":{"url":"","delta":[{"insert":"see","attributes":{"href":""}}]}}]}})");
  content["document"]["children"][0]["data"]["url"] = old;
  // The same path sits inside a full link here. Rewriting must replace the path alone and leave
  // the host before it and the query after it as they were.
  content["document"]["children"][0]["data"]["delta"][0]["attributes"]["href"] = "https://host/storage/v1/" + old + "?x=1";
  BackupNote n = note(QStringLiteral("n1"), QStringLiteral("Pic"), std::nullopt, content);
  // A crafted manifest: its hash and file name must steer nothing.
  n.attachments = {{QStringLiteral("../../etc"), QStringLiteral("image/png"), QStringLiteral("Photo.PNG"), 17,
                    QStringLiteral("attachments/x.png")},
                   {QStringLiteral("gone"), QStringLiteral("image/png"), QStringLiteral("g.png"), 1, QStringLiteral("attachments/gone.png")}};
  BackupManifest m;
  m.notes = {n};
  // The bundle has bytes for x.png but none for gone.png, so the second listed attachment has
  // nothing to upload.
  BackupBundle archive(m, {{QStringLiteral("attachments/x.png"), png}});
  await(w.service.restore(archive, everything(archive)));
  const NoteMeta *restored = w.store->noteTitled(QStringLiteral("Pic"), std::nullopt);
  ASSERT_NE(restored, nullptr);
  // The expected path is the store's user, the MD5 of the bytes and the lower-cased extension:
  // Photo.PNG ends up as .png.
  const QString path = w.store->user + QLatin1Char('/') + md5 + QStringLiteral(".png");
  EXPECT_EQ(w.store->uploads, QStringList{path});
  const Json &saved = w.store->contents.value(restored->id);
  EXPECT_EQ(saved["document"]["children"][0]["data"]["url"], toStd(path));
  EXPECT_EQ(saved["document"]["children"][0]["data"]["delta"][0]["attributes"]["href"],
            "https://host/storage/v1/" + toStd(path) + "?x=1");
  // Two attachments were listed but one had bytes, so one record is expected, carrying the
  // computed hash.
  ASSERT_EQ(w.store->attachments.value(restored->id).size(), 1);
  EXPECT_EQ(w.store->attachments.value(restored->id)[0].hash, md5);
  EXPECT_EQ(w.store->searchTexts.value(restored->id), QStringLiteral("see"));
}

TEST(BackupRestore, CancellingAfterThreeNotesKeepsThemAndEveryFolder) {
  World w;
  BackupManifest m;
  m.folders = {{QStringLiteral("f"), std::nullopt, QStringLiteral("F"), false}};
  for (int i = 0; i < 6; ++i) m.notes.append(note(QString::number(i), QStringLiteral("N") + QString::number(i), QStringLiteral("f")));
  BackupBundle archive(m, {});
  RestoreOptions o = everything(archive);
  int done = 0;
  // Progress and cancellation share this counter by reference. Once three notes are reported
  // isCancelled turns true, so the fourth of the six is not written.
  o.onProgress = [&done](int notes) { done = notes; };
  o.isCancelled = [&done] { return done >= 3; };
  try {
    await(w.service.restore(archive, o));
    // Reached when the restore returns normally; without it the test would pass even if cancelling
    // did nothing.
    ADD_FAILURE() << "not cancelled";
  } catch (const RestoreCancelledException &stopped) {
    // What stays is what the cancelled restore reports.
    EXPECT_EQ(stopped.done.folders, 1);
    EXPECT_EQ(stopped.done.notes, 3);
  }
  EXPECT_EQ(w.store->notes.size(), 3);
  EXPECT_NE(w.store->folderNamed(QStringLiteral("F"), std::nullopt), nullptr);
}

// A asks to be a workspace, which the fake refuses by throwing, so it has to be created again
// without the flag. A and B also name each other as parent, so no parent-first order exists, yet
// both must be made exactly once.
TEST(BackupRestore, AWorkspaceThatCannotBeMadeBecomesAnOrdinaryFolderAndCyclesEnd) {
  World w;
  w.store->workspaceFails = true;
  BackupManifest m;
  m.folders = {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("A"), true},
               {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("B"), false}};
  BackupBundle archive(m, {});
  const RestoreCounts counts = await(w.service.restore(archive, everything(archive)));
  EXPECT_EQ(counts.folders, 2);
  EXPECT_EQ(w.store->folders.size(), 2);
  for (const Folder &f : w.store->folders) EXPECT_FALSE(f.agentWorkspace);
}

}  // namespace backup_restore_test
