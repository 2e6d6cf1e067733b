/*
 * Runs whole backups and restores against a fake store and a temporary folder, watching which
 * files exist along the way. World supplies the store, the service and a request whose hand-off
 * stands in for the save dialog: it records what lies in the private folder, then copies the
 * sealed file out. The tests reopen that copy and check after success, failure or cancellation
 * that the private folder is empty again. The last test covers files left by an earlier process
 * and a private folder replaced by a link.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "app/backup/backup_archive.h"
#include "app/backup/backup_codec.h"
#include "app/backup/backup_pipeline.h"
#include "app/backup/backup_service.h"
#include "tests/app/backup/fake_backup_store.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_clock.h"

namespace backup_pipeline_test {

// Members are initialised in the order of declaration, so `store` and `clock` must stay above
// `service`, which is built from them. `temp` comes first and is therefore destroyed last.
struct World {
  QTemporaryDir temp;
  std::shared_ptr<FakeBackupStore> store = std::make_shared<FakeBackupStore>();
  FakeClock clock;
  BackupService service{store, clock};
  QString kept;  // where the save dialog put the backup
  QStringList seenInPrivateFolder;

  World() {
    store->addFolder(QStringLiteral("f"), QStringLiteral("Work"));
    for (int i = 0; i < 12; ++i)
      store->addNote(QStringLiteral("n") + QString::number(i), QStringLiteral("Note ") + QString::number(i), QStringLiteral("f"),
                     Json::parse(R"({"markdown":"text"})"));
    store->attach(QStringLiteral("n1"), QStringLiteral("u/p.bin"), QStringLiteral("p.bin"), QStringLiteral("application/octet-stream"),
                  QByteArray(5 << 20, 'q'));
  }
  QString privateDir() const { return backup_pipeline::privateTempDir(temp.path()); }
  // Every file below the private folder, by name.
  QStringList leftovers() const {
    // Searches subfolders too, because working files lie in a folder per process below the private
    // one.
    QStringList names;
    QDirIterator files(privateDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) names << QFileInfo(files.next()).fileName();
    return names;
  }

  // The hand-off captures `this`, so the World must outlive the request. QFile::copy does not
  // overwrite, so one World can keep only one finished backup.
  EncryptBackupRequest request(const QString &passphrase) {
    EncryptBackupRequest r;
    r.fileName = QStringLiteral("marlowen-backup-20260301.marlowen");
    r.passphrase = passphrase;
    r.appTemporary = temp.path();
    r.handOff = [this](QString path, QString mime) -> QCoro::Task<bool> {
      EXPECT_EQ(mime, QStringLiteral("application/octet-stream"));
      // The listing is taken during the hand-off because the sealed file is removed once the
      // hand-off is done; for the same reason the file is copied, not just remembered by path.
      seenInPrivateFolder = leftovers();
      kept = temp.filePath(QStringLiteral("kept.marlowen"));
      QFile::copy(path, kept);
      co_return true;
    };
    return r;
  }
};

TEST(BackupPipeline, AnEncryptedBackupRoundTripsWithoutAPlainArchiveOnDisk) {
  World w;
  std::vector<BackupPhase> phases;
  EncryptBackupRequest r = w.request(QStringLiteral("pass phrase 1"));
  r.onProgress = [&phases](BackupPhase phase, qint64) {
    // Keeps only changes of phase, since a phase may report many times while its count grows.
    if (phases.empty() || phases.back() != phase) phases.push_back(phase);
  };
  const BackupCounts counts = await(encryptBackup(w.service, r));
  EXPECT_EQ(counts.notes, 12);
  EXPECT_EQ(counts.attachments, 1);
  // Only the sealed file was ever there, and it is gone once handed over.
  EXPECT_EQ(w.seenInPrivateFolder, QStringList{QStringLiteral("marlowen-backup-20260301.marlowen")});
  EXPECT_TRUE(w.leftovers().isEmpty());
  EXPECT_EQ(phases.back(), BackupPhase::saving);
  EXPECT_NE(std::find(phases.begin(), phases.end(), BackupPhase::encrypting), phases.end());

  QFile file(w.kept);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readLine().startsWith(R"({"format":"marlowen-backup","v":2)"));
  // readLine() has consumed the header, so this searches the sealed records alone for a note
  // title.
  EXPECT_FALSE(file.readAll().contains("Note 1"));

  OpenBackupRequest open;
  open.encrypted = true;
  open.path = w.kept;
  open.passphrase = QStringLiteral("pass phrase 1");
  open.appTemporary = w.temp.path();
  std::unique_ptr<BackupArchive> archive = await(openBackupArchive(open));
  const QStringList decrypted = w.leftovers();
  ASSERT_EQ(decrypted.size(), 1);
  EXPECT_TRUE(decrypted[0].startsWith(QStringLiteral("marl_restore_")));
  struct stat info {};
  // The decrypted copy is plain text, so only its owner may read it (0600) and enter the private
  // folder (0700). The mask 0777 drops the file type bits that st_mode also holds.
  ASSERT_EQ(::stat(QFile::encodeName(QDir(backup_pipeline::processTempDir(w.temp.path())).filePath(decrypted[0])).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(QFile::encodeName(w.privateDir()).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(archive->manifest().notes.size(), 12);
  EXPECT_EQ(await(archive->readFile(QStringLiteral("attachments/") + *w.store->attachments[QStringLiteral("n1")][0].hash +
                                    QStringLiteral(".bin"))),
            std::optional<QByteArray>(QByteArray(5 << 20, 'q')));
  // The decrypted copy lives as long as the archive is in use, and dispose() removes it.
  await(archive->dispose());
  EXPECT_TRUE(w.leftovers().isEmpty());
}

// Each step ends an operation at a different point and then expects an empty private folder. One
// World serves them all, so a file left by one step would also show up in the next.
TEST(BackupPipeline, FailuresAndCancellationsLeaveNoFileBehind) {
  World w;
  EncryptBackupRequest cancelled = w.request(QStringLiteral("pw"));
  cancelled.isCancelled = [] { return true; };
  EXPECT_THROW(await(encryptBackup(w.service, cancelled)), BackupCancelledException);
  EXPECT_TRUE(w.leftovers().isEmpty());
  // An empty path shows that the hand-off was never reached, so no unfinished backup was offered
  // for saving.
  EXPECT_TRUE(w.kept.isEmpty());

  // Cancelled while the sealing runs: the check before the next record stops it.
  EncryptBackupRequest late = w.request(QStringLiteral("pw"));
  bool sealing = false;
  // The flag turns true at the first encrypting report and stays true, so the earlier phases run
  // undisturbed.
  late.onProgress = [&sealing](BackupPhase phase, qint64) { sealing = sealing || phase == BackupPhase::encrypting; };
  late.isCancelled = [&sealing] { return sealing; };
  EXPECT_THROW(await(encryptBackup(w.service, late)), BackupCancelledException);
  EXPECT_TRUE(w.leftovers().isEmpty());

  await(encryptBackup(w.service, w.request(QStringLiteral("right"))));
  OpenBackupRequest open;
  open.encrypted = true;
  open.path = w.kept;
  open.passphrase = QStringLiteral("wrong");
  open.appTemporary = w.temp.path();
  EXPECT_THROW(await(openBackupArchive(open)), WrongPassphraseException);
  EXPECT_TRUE(w.leftovers().isEmpty());

  // Opening cancelled once the first piece is decrypted: its decrypted copy goes.
  OpenBackupRequest stopped = open;
  stopped.passphrase = QStringLiteral("right");
  bool decrypted = false;
  stopped.onProgress = [&decrypted](qint64) { decrypted = true; };
  stopped.isCancelled = [&decrypted] { return decrypted; };
  EXPECT_THROW(await(openBackupArchive(stopped)), BackupCancelledException);
  EXPECT_TRUE(decrypted);
  EXPECT_TRUE(w.leftovers().isEmpty());

  // A sealed archive without a manifest.
  QByteArray container;
  auto given = std::make_shared<bool>(false);
  await(BackupCodec::sealChunks(
      {},
      [given]() -> QCoro::Task<std::optional<QByteArray>> {
        if (*given) co_return std::nullopt;
        *given = true;
        // Four signature bytes and 18 zeros make the 22-byte end record of a ZIP without entries.
        // The archive therefore decrypts and parses, and the error can only come from the absent
        // manifest.
        co_return QByteArray("PK\x05\x06" + QByteArray(18, '\0'));
      },
      {}, QStringLiteral("right"),
      [&container](QByteArray bytes) -> QCoro::Task<> {
        container.append(bytes);
        co_return;
      }));
  // The request is reused with `encrypted` still set; clearing the path makes the bytes the only
  // input.
  open.path.reset();
  open.bytes = container;
  open.passphrase = QStringLiteral("right");
  try {
    await(openBackupArchive(open));
    // Without this line the test would pass silently if the archive opened, since the text is
    // checked only in the catch block.
    ADD_FAILURE() << "opened";
  } catch (const std::exception &e) {
    EXPECT_STREQ(e.what(), "manifest.json ontbreekt");
  }
  EXPECT_TRUE(w.leftovers().isEmpty());
}

// A plain archive needs no decrypted copy, so it is read where it lies. dispose() must then leave
// it alone, as it is the user's own file.
TEST(BackupPipeline, APlainArchiveByPathIsReadInPlaceAndKept) {
  World w;
  const BackupZip zip = await(w.service.createBackup(std::nullopt, std::nullopt));
  const QString path = w.temp.filePath(QStringLiteral("mine.MLW"));
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(zip.zip);
  // Closing writes out what QFile still buffers; before that the archive on disk could be
  // incomplete.
  out.close();
  OpenBackupRequest open;
  open.path = path;
  open.appTemporary = w.temp.path();
  std::unique_ptr<BackupArchive> archive = await(openBackupArchive(open));
  EXPECT_EQ(archive->manifest().notes.size(), 12);
  // An unknown entry name gives an empty optional, not an exception.
  EXPECT_FALSE(await(archive->readFile(QStringLiteral("nothing"))));
  await(archive->dispose());
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_TRUE(w.leftovers().isEmpty());
}

TEST(BackupPipeline, LeftoversOfACrashAreRemovedAndAForeignFolderIsRefused) {
  World w;
  const QString dir = w.privateDir();
  QFile stale(QDir(dir).filePath(QStringLiteral("marl_restore_1.tmp")));
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.close();
  // A folder of a process that ended goes; a running one's stays (this process stands in for it).
  const QString ended = QDir(dir).filePath(QStringLiteral("2147483000"));
  ASSERT_TRUE(QDir().mkpath(ended));
  QFile orphan(QDir(ended).filePath(QStringLiteral("marlowen-backup-20260301.marlowen")));
  ASSERT_TRUE(orphan.open(QIODevice::WriteOnly));
  orphan.close();
  QFile live(QDir(backup_pipeline::processTempDir(w.temp.path())).filePath(QStringLiteral("marl_restore_2.tmp")));
  ASSERT_TRUE(live.open(QIODevice::WriteOnly));
  live.close();
  backup_pipeline::removeStaleFiles(w.temp.path());
  // The loose file and the ended process's folder go, while the file of the running process stays.
  EXPECT_EQ(w.leftovers(), QStringList{QStringLiteral("marl_restore_2.tmp")});
  EXPECT_FALSE(QFileInfo::exists(ended));
  QFile::remove(live.fileName());

  // A link planted where the private folder belongs is not used.
  QTemporaryDir other;
  // The real folder has to go first, because QFile::link does not replace something that exists.
  QDir(dir).removeRecursively();
  ASSERT_TRUE(QFile::link(other.path(), dir));
  EXPECT_THROW(backup_pipeline::privateTempDir(w.temp.path()), std::runtime_error);
  // Removes the link itself, not the folder it points to.
  QFile::remove(dir);
}

}  // namespace backup_pipeline_test
