/*
 * Runs the OrphanAttachments page model against the test server of the backend fixture, signed in
 * as an administrator. Each test uploads files and loads the list, then awaits a download or
 * deletion and looks at what came out: archives in handedOff, notices in messages, and the page's
 * own items, summary and busy state. Saving, confirming and notifying are replaced by callbacks
 * that record or answer at once. The last test needs no server and checks only how paths become
 * archive entry names.
 */
#include <gtest/gtest.h>

#include <zip.h>

#include "app/data/account_repository.h"
#include "app/account/orphan_attachments.h"
#include "app/backend/storage_client.h"
#include "app/convert/zip_export.h"
#include "app/l10n/lookup_app_localizations.h"
#include "engine/l10n/locale_id.h"
#include "tests/app/integration/backend_access_fixture.h"

namespace orphan_attachments_test {

// The entry names of a ZIP archive.
QStringList entryNames(const QByteArray &archive) {
  // The zero passed to the source tells libzip not to free the bytes, so archive has to stay alive
  // until the handle is closed. Opening takes over the source, and zip_discard releases both
  // without writing anything. Data that is no archive gives a null handle and an empty list, which
  // the size check of the caller catches.
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t *source = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
  zip_t *zip = zip_open_from_source(source, ZIP_RDONLY, &error);
  QStringList names;
  for (zip_int64_t i = 0; zip && i < zip_get_num_entries(zip, 0); ++i)
    names << QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), 0));
  if (zip) zip_discard(zip);
  zip_error_fini(&error);
  return names;
}

class OrphanAttachmentsTest : public BackendAccessTest {
 protected:
  void SetUp() override {
    BackendAccessTest::SetUp();
    admin = signedUpDevice(QStringLiteral("admin@example.org"));
    server->setUserRole(admin->userId(), QStringLiteral("system_admin"));
    repo = std::make_unique<AccountRepository>(*admin->client);
    OrphanAttachmentsDeps deps;
    deps.repo = repo.get();
    // Parameters are taken by value because this is a coroutine. It finishes without suspending,
    // so handedOff is filled by the time the awaited download returns.
    deps.downloadBytes = [this](QByteArray bytes, QString name, QString mime) -> QCoro::Task<> {
      handedOff.append({name, bytes});
      Q_UNUSED(mime);
      co_return;
    };
    // confirmAnswer is read when the question is asked, so a test can change the answer between
    // two calls.
    deps.confirmDelete = [this](QString, QString) -> QCoro::Task<bool> { co_return confirmAnswer; };
    deps.snack = [this](const QString &text) { messages << text; };
    // A reference is returned, so the texts are held in a static that outlives each call.
    deps.texts = []() -> const AppLocalizations & {
      static const auto t = lookupAppLocalizations(LocaleId(QStringLiteral("en")));
      return *t;
    };
    page = std::make_unique<OrphanAttachments>(deps);
  }
  // Taken down from user to used: the page holds a bare pointer to the repository, the repository
  // works on the admin's client, and the base fixture is taken down last.
  void TearDown() override {
    page.reset();
    repo.reset();
    admin.reset();
    BackendAccessTest::TearDown();
  }
  // `count` files that no note refers to, of `size` bytes each.
  void storeOrphans(int count, int size = 1024) {
    // Numbers are padded to two digits, f00 to f24 for 25 files, so name order equals upload order
    // below 100 files. The closing load is what makes the page see them.
    for (int i = 0; i < count; ++i)
      await(admin->client->storage().upload(QStringLiteral("attachments"),
                                            admin->userId() + QStringLiteral("/f%1.bin").arg(i, 2, 10, QLatin1Char('0')),
                                            QByteArray(size, char('a' + i % 26))));
    await(page->load());
  }
  int downloadRequests() const { return countRequests("POST", QStringLiteral("/functions/v1/admin-attachments")); }

  std::unique_ptr<AccessDevice> admin;
  std::unique_ptr<AccountRepository> repo;
  std::unique_ptr<OrphanAttachments> page;
  QList<QPair<QString, QByteArray>> handedOff;
  QStringList messages;
  bool confirmAnswer = true;
};

TEST_F(OrphanAttachmentsTest, DownloadsAllFilesInBatchesOfTenAsOneArchive) {
  storeOrphans(25);
  ASSERT_TRUE(page->items().has_value());
  EXPECT_EQ(page->items()->size(), 25);
  EXPECT_EQ(page->summary(), QStringLiteral("25 orphan files · 25 KB"));
  await(page->downloadAll());
  // 25 files in tens are 10 + 10 + 5, hence three requests. Reading the list does not add to this
  // count.
  EXPECT_EQ(downloadRequests(), 3);
  ASSERT_EQ(handedOff.size(), 1);
  EXPECT_EQ(handedOff[0].first, QStringLiteral("zwevende-bijlagen.zip"));
  const QStringList names = entryNames(handedOff[0].second);
  ASSERT_EQ(names.size(), 25);
  EXPECT_EQ(names.first(), admin->userId() + QStringLiteral("/f00.bin"));
  EXPECT_FALSE(page->busy());
  EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(OrphanAttachmentsTest, AFailingBatchOrMissingFilesHandOnNoArchive) {
  storeOrphans(25);
  // The failure must leave one notice, no archive and a page that is free again. It no longer
  // applies to the second downloadAll, which gets its answers from the server.
  server->failRoute("POST", QStringLiteral("/functions/v1/admin-attachments"), 500, Json{{"message", "batch broke"}}, 1, 1);
  await(page->downloadAll());
  EXPECT_TRUE(handedOff.isEmpty());
  ASSERT_EQ(messages.size(), 1);
  EXPECT_FALSE(page->busy());

  // Two files vanish from storage after the list was read: the archive would be incomplete.
  messages.clear();
  await(admin->client->storage().remove(QStringLiteral("attachments"),
                                        {admin->userId() + QStringLiteral("/f03.bin"), admin->userId() + QStringLiteral("/f17.bin")}));
  await(page->downloadAll());
  EXPECT_TRUE(handedOff.isEmpty());
  // The page was not reloaded, so its list still has 25 entries while 2 are gone: 23 of 25.
  EXPECT_EQ(messages, QStringList{QStringLiteral("23 of 25 files downloaded")});
}

TEST_F(OrphanAttachmentsTest, DeleteAllAsksFirstAndReloadsWhatIsLeft) {
  storeOrphans(3);
  confirmAnswer = false;
  await(page->deleteAll());
  EXPECT_EQ(page->items()->size(), 3);
  EXPECT_TRUE(messages.isEmpty());
  confirmAnswer = true;
  await(page->deleteAll());
  EXPECT_EQ(messages, QStringList{QStringLiteral("3 files deleted.")});
  // After the deletion items holds an empty list, which is different from having no value at all.
  ASSERT_TRUE(page->items().has_value());
  EXPECT_TRUE(page->items()->isEmpty());
  EXPECT_EQ(page->summary(), QStringLiteral("No orphan attachments found."));
}

TEST_F(OrphanAttachmentsTest, ASingleDownloadIsNamedByTheLastSegment) {
  storeOrphans(1);
  await(page->downloadOne(page->items()->first()));
  ASSERT_EQ(handedOff.size(), 1);
  // Entries in the archive keep the user folder in front, whereas a single file is handed over as
  // f00.bin alone.
  EXPECT_EQ(handedOff[0].first, QStringLiteral("f00.bin"));
  EXPECT_EQ(handedOff[0].second.size(), 1024);
}

TEST(OrphanArchiveNames, ServerPathsBecomeSafeEntryNames) {
  struct Case {
    const char *path;
    const char *entry;
  };
  // An ordinary path stays as it is. Each .. segment becomes two underscores, the leading and
  // doubled slashes vanish, a colon turns into an underscore, and an empty path gets a fixed name,
  // as an entry needs one.
  for (const Case &c : {Case{"u/a.png", "u/a.png"}, Case{"../../etc/passwd", "__/__/etc/passwd"}, Case{"/abs//x:y", "abs/x_y"},
                        Case{"", "naamloos"}})
    EXPECT_EQ(sanitizeArchivePath(QString::fromLatin1(c.path)), QString::fromLatin1(c.entry));
}

}  // namespace orphan_attachments_test
