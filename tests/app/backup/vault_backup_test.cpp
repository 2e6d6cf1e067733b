// The vault's steps of a backup and a restore against the local backend: what `collect` puts into
// the archive, and a vault note of an archive sealed again into another vault.
#include <QCryptographicHash>
#include <gtest/gtest.h>

#include "app/backup/backup_store.h"
#include "app/backup/vault_backup.h"
#include "app/vault/vault_api.h"
#include "app/vault/vault_errors.h"
#include "app/vault/vault_session.h"
#include "tests/app/integration/backend_access_fixture.h"
#include "tests/support/qt_print.h"

namespace vault_backup_test {

// The two reads `collect` makes of the note store, answered by the server; nothing else is used.
class ServerAttachmentStore final : public BackupStore {
 public:
  // Keeps a reference, so the repository must outlive this store; the fixture destroys the store
  // before the device that owns it.
  explicit ServerAttachmentStore(NotesRepository &notes) : _notes(notes) {}
  QCoro::Task<QList<Attachment>> fetchAttachments(QString noteId) override {
    auto rows = _notes.fetchAttachments(noteId);
    co_return co_await std::move(rows);
  }
  QCoro::Task<QByteArray> downloadAttachment(QString storagePath) override {
    if (failing.contains(storagePath)) throw std::runtime_error("Object not found");
    auto bytes = _notes.downloadAttachment(storagePath);
    co_return co_await std::move(bytes);
  }
  // This and the overrides below throw when used, so a vault step that began to touch other parts
  // of the note store would fail the test instead of quietly getting empty data.
  QCoro::Task<QList<Folder>> fetchFolders() override { co_return unused<QList<Folder>>(); }
  QCoro::Task<QList<NoteMeta>> fetchNotes(std::optional<QString>) override { co_return unused<QList<NoteMeta>>(); }
  QCoro::Task<QList<NoteMeta>> fetchTemplates() override { co_return unused<QList<NoteMeta>>(); }
  QCoro::Task<Json> fetchNoteContent(QString) override { co_return unused<Json>(); }
  QCoro::Task<QHash<QString, QList<Attachment>>> fetchAttachmentsForNotes(QStringList) override {
    co_return unused<QHash<QString, QList<Attachment>>>();
  }
  QCoro::Task<Folder> createFolder(QString, std::optional<QString>, bool) override { co_return unused<Folder>(); }
  QCoro::Task<NoteMeta> createNote(NewImportedNote) override { co_return unused<NoteMeta>(); }
  QCoro::Task<NoteMeta> createTemplate(NewImportedNote) override { co_return unused<NoteMeta>(); }
  QCoro::Task<> updateNote(QString, Json, QString, QString, QString) override { co_return unused<void>(); }
  QCoro::Task<> setNoteTags(QString, QStringList) override { co_return unused<void>(); }
  QCoro::Task<QString> uploadAttachmentBytes(QByteArray, QString, QString, QString) override { co_return unused<QString>(); }
  QCoro::Task<> addAttachmentRecord(QString, QString, QString, QString, qint64, QString) override { co_return unused<void>(); }
  QCoro::Task<> flushSyncNow() override { co_return unused<void>(); }
  // Files whose download fails, as one gone from storage does.
  QSet<QString> failing;

 private:
  // T is there to satisfy the return type. The body always throws, so it needs no value and works
  // for void as well.
  template <typename T>
  static T unused() {
    throw std::logic_error("not part of the vault's steps");
  }
  NotesRepository &_notes;
};

// Builds a page with one paragraph holding one piece of text. Json::array is spelled out because a
// braced list of string-keyed pairs would become an object, and children and delta must be arrays.
Json paragraph(const char *text) {
  return Json{{"document",
               {{"type", "page"},
                {"children", Json::array({Json{{"type", "paragraph"}, {"data", {{"delta", Json::array({Json{{"insert", text}}})}}}}})}}}};
}

// Gives lower-case hex, the form used both for the hashes sent to the server and for the entry
// names the tests expect.
QString md5(const QByteArray &bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Each test starts with a newly signed-up device and a vault that has just been set up, so the
// session can seal notes at once and the vault holds none.
class VaultBackupTest : public BackendAccessTest {
 protected:
  // The order matters: the session takes the device's client and the store a reference to its
  // notes, so the device has to exist first.
  void SetUp() override {
    BackendAccessTest::SetUp();
    device = signedUpDevice(QStringLiteral("vera@example.nl"));
    session = std::make_unique<VaultSession>(clock, device->client.get());
    store = std::make_unique<ServerAttachmentStore>(*device->notes);
    await(session->setup(QStringLiteral("135790")));
  }
  // Undoes SetUp in reverse, so the store and session are gone before the device they point into.
  void TearDown() override {
    store.reset();
    session.reset();
    device.reset();
    BackendAccessTest::TearDown();
  }
  // Seals on the device first, so title and content reach the server as ciphertext along with the
  // wrapped note key. Returns the id the server gave the note.
  QString vaultNote(const QString &title, const Json &content) {
    const SealedNote sealed = session->encryptNote(title, content);
    return await(session->api().createVaultNote(sealed.ciphertext, sealed.noteKeyWrapped));
  }
  // A moment apart each: the server lists a note's files in order of creation.
  void attachSealed(const QString &noteId, const QByteArray &plain, const QString &fileName, const QString &mime) {
    clock.advance(1000);
    const SealedBytes sealed = session->encryptBytes(plain);
    // The hash sent is that of the plain bytes, not of the sealed ones, and it is the value the
    // expected entry names are built from.
    await(session->api().uploadEncryptedAttachment(sealed.bytes, fileName, md5(plain), sealed.keyWrapped, mime, noteId));
  }
  // Stores a file unsealed in two steps; the record needs the path that the upload returns, so
  // they cannot be swapped.
  void attachPlain(const QString &noteId, const QByteArray &bytes, const QString &fileName, const QString &mime) {
    clock.advance(1000);
    const QString path = await(device->notes->uploadAttachmentBytes(bytes, fileName, md5(bytes), mime));
    await(device->notes->addAttachmentRecord(fileName, md5(bytes), mime, noteId, bytes.size(), path));
  }
  VaultBackupContents collect() { return await(VaultBackup::collect(*store, *session, clock)); }

  std::unique_ptr<AccessDevice> device;
  std::unique_ptr<VaultSession> session;
  std::unique_ptr<ServerAttachmentStore> store;
};

TEST_F(VaultBackupTest, CollectOpensEveryNoteAndFileIntoPlainEntries) {
  EXPECT_TRUE(collect().notes.isEmpty());
  EXPECT_TRUE(collect().files.isEmpty());

  // The first two arrays are equal on purpose, to show that two files with the same bytes end up
  // in one archive entry.
  const QByteArray scan("the scanned passport"), again("the scanned passport"), key("plain key file");
  const QString passport = vaultNote(QStringLiteral("Passport"), paragraph("number 123"));
  attachSealed(passport, scan, QStringLiteral("SCAN.PNG"), QStringLiteral("image/png"));
  attachSealed(passport, again, QStringLiteral("copy.png"), QStringLiteral("image/png"));
  attachSealed(passport, QByteArray("no extension"), QStringLiteral("README"), QStringLiteral("text/plain"));
  // Makes Keys later than Passport, since the newest note is expected first in the result.
  clock.advance(1000);
  // Moved into the vault with its file as it was: the file is not sealed, yet it belongs in the backup.
  const QString keys = vaultNote(QStringLiteral("Keys"), paragraph("the spare"));
  attachPlain(keys, key, QStringLiteral("key.txt"), QStringLiteral("text/plain"));
  // A vault row without ciphertext holds nothing to back up.
  server->insertAs(device->userId(), "notes", Json{{"title", "x"}, {"is_vault", true}});

  const VaultBackupContents got = collect();
  // The server now has three vault rows; the one without ciphertext must be skipped and not fail
  // the whole collection.
  ASSERT_EQ(got.notes.size(), 2);
  const BackupNote &newest = got.notes[0];
  EXPECT_EQ(newest.id, keys);
  EXPECT_EQ(newest.title, QStringLiteral("Keys"));
  ASSERT_EQ(newest.attachments.size(), 1);
  // An entry is named by folder, MD5 of the plain bytes and extension, so the original file name
  // survives only in the reference's fileName.
  EXPECT_EQ(newest.attachments[0].file, QStringLiteral("vault-attachments/") + md5(key) + QStringLiteral(".txt"));
  EXPECT_EQ(got.files.value(newest.attachments[0].file), key);

  const BackupNote &older = got.notes[1];
  EXPECT_EQ(older.title, QStringLiteral("Passport"));
  EXPECT_EQ(older.content, paragraph("number 123"));
  EXPECT_TRUE(older.isVault);
  EXPECT_FALSE(older.folderId);
  EXPECT_LE(older.createdAt, older.updatedAt);
  ASSERT_EQ(older.attachments.size(), 3);
  // Looks references up by file name so that the checks below do not depend on their order.
  QHash<QString, BackupAttachmentRef> byName;
  for (const BackupAttachmentRef &ref : older.attachments) byName.insert(ref.fileName, ref);
  const QString pngEntry = QStringLiteral("vault-attachments/") + md5(scan) + QStringLiteral(".png");
  EXPECT_EQ(byName.value(QStringLiteral("SCAN.PNG")).file, pngEntry);
  EXPECT_EQ(byName.value(QStringLiteral("copy.png")).file, pngEntry);  // same bytes, same extension: one entry
  EXPECT_EQ(byName.value(QStringLiteral("SCAN.PNG")).sizeBytes, scan.size());
  // README has no dot, so its entry is the bare hash without an extension.
  EXPECT_EQ(byName.value(QStringLiteral("README")).file, QStringLiteral("vault-attachments/") + md5("no extension"));
  EXPECT_EQ(got.files.value(pngEntry), scan);
  // Four files were attached, but SCAN.PNG and copy.png share an entry, which leaves three: the
  // picture, README and key.txt.
  EXPECT_EQ(got.files.size(), 3);

  // A locked session cannot open notes. Collecting must then throw with the code "locked" and not
  // return an empty backup that looks complete.
  session->lock();
  try {
    collect();
    ADD_FAILURE() << "collected while locked";
  } catch (const VaultException &e) {
    EXPECT_EQ(e.code(), QStringLiteral("locked"));
  }
}

TEST_F(VaultBackupTest, AFileThatCannotBeFetchedIsLeftOutAndCountedAndTheRestIsCollected) {
  const QByteArray kept("the kept scan"), lost("the lost scan");
  const QString passport = vaultNote(QStringLiteral("Passport"), paragraph("number 123"));
  attachSealed(passport, kept, QStringLiteral("kept.png"), QStringLiteral("image/png"));
  attachSealed(passport, lost, QStringLiteral("lost.png"), QStringLiteral("image/png"));
  // The upload helper does not return the storage path, so the test finds it by file name among
  // the note's rows.
  for (const VaultAttachmentRow &row : await(session->api().fetchSealedAttachments(passport)))
    if (row.fileName == QLatin1String("lost.png")) store->failing.insert(row.storagePath);
  // Guards the setup: if no row had matched, no download would fail and the checks below would
  // test something else.
  ASSERT_EQ(store->failing.size(), 1);

  const VaultBackupContents got = collect();
  ASSERT_EQ(got.notes.size(), 1);
  EXPECT_EQ(got.notes[0].content, paragraph("number 123"));
  ASSERT_EQ(got.notes[0].attachments.size(), 1);
  EXPECT_EQ(got.notes[0].attachments[0].fileName, QStringLiteral("kept.png"));
  EXPECT_EQ(got.files.value(got.notes[0].attachments[0].file), kept);
  EXPECT_EQ(got.files.size(), 1);
  // The lost file appears neither as a reference nor as an entry, so this count is the one sign
  // that the backup is incomplete.
  EXPECT_EQ(got.missingAttachments, 1);
}

TEST_F(VaultBackupTest, ARestoredNoteIsANewVaultNoteWithItsFilesSealedAgain) {
  const QByteArray picture("a photo of the spare key");
  BackupNote note;
  note.id = QStringLiteral("from-elsewhere");
  note.title = QStringLiteral("Spare key");
  note.content = paragraph("under the mat");
  note.isVault = true;
  // The second reference has no bytes in the archive below; it must be skipped without losing the
  // note or the first file.
  note.attachments = {{md5(picture), QStringLiteral("image/jpeg"), QStringLiteral("key.jpg"), picture.size(),
                       QStringLiteral("vault-attachments/a.jpg")},
                      {QStringLiteral("gone"), QStringLiteral("image/png"), QStringLiteral("gone.png"), 3,
                       QStringLiteral("vault-attachments/gone.png")}};
  const QHash<QString, QByteArray> archive{{QStringLiteral("vault-attachments/a.jpg"), picture}};
  // The callback is a coroutine whose captured archive lives in the lambda object, not in the
  // task, so that object must outlive the tasks it returns. Here the await completes within the
  // same statement. A name the archive lacks yields nullopt instead of an exception.
  await(VaultBackup::restoreNote(*session, note, [archive](QString name) -> QCoro::Task<std::optional<QByteArray>> {
    if (!archive.contains(name)) co_return std::nullopt;
    co_return archive.value(name);
  }));

  const Json rows = await(session->api().fetchVaultNotes());
  ASSERT_EQ(rows.size(), 1u);
  const QString id = fromStd(rows[0]["id"].get<std::string>());
  // The id in the backup is not reused; the restored note gets one of its own.
  EXPECT_NE(id, note.id);
  const OpenedNote opened =
      session->decryptNote(fromStd(rows[0]["ciphertext"].get<std::string>()), fromStd(rows[0]["note_key_wrapped"].get<std::string>()));
  EXPECT_EQ(opened.title, note.title);
  EXPECT_EQ(opened.content, note.content);
  // Only the file the archive holds, sealed: the server never sees its bytes.
  const QList<VaultAttachmentRow> files = await(session->api().fetchSealedAttachments(id));
  ASSERT_EQ(files.size(), 1);
  EXPECT_EQ(files[0].fileName, QStringLiteral("key.jpg"));
  const QByteArray stored = await(session->api().downloadAttachment(files[0].storagePath));
  // An index of -1 means the plain bytes occur nowhere in what was stored.
  EXPECT_EQ(stored.indexOf(picture), -1);
  // Opening the file with the key from its own row shows that it was sealed again for this vault.
  EXPECT_EQ(session->decryptBytes(stored, files[0].keyWrapped), picture);
  // The way back: collected again, it is the same note.
  const VaultBackupContents again = collect();
  ASSERT_EQ(again.notes.size(), 1);
  // Goes through the collected reference because the entry is now named after the MD5 of its
  // bytes, not a.jpg. With no attachments, value(0) gives a default reference, so the comparison
  // fails instead of reading out of range.
  EXPECT_EQ(again.files.value(again.notes[0].attachments.value(0).file), picture);
}

}  // namespace vault_backup_test
