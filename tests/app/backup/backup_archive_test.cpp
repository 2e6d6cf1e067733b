/*
 * Checks the backup archive from both ends: what the writer puts into the ZIP, and what the reader
 * takes from it or refuses. World holds a small store and a service; a test makes a backup from
 * it, reads it back with parseBackup() and, where names or bytes matter, also looks inside with
 * libzip, so that a mistake shared by writer and reader does not stay hidden. Archives with odd
 * contents are made by hand with craftedZip(), and sinks stand in for the file being written.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <zip.h>

#include "app/backup/backup_archive.h"
#include "app/backup/backup_service.h"
#include "app/backup/backup_sink.h"
#include "app/backup/zip_stream_writer.h"
#include "tests/app/backup/fake_backup_store.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_clock.h"

namespace backup_archive_test {

// Entry names in the archive's own order, as any ZIP reader sees them.
QStringList entryNames(const QByteArray &zipBytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer: it still belongs to zipBytes, which has to outlive
  // the handle.
  zip_source_t *source = zip_source_buffer_create(zipBytes.constData(), zip_uint64_t(zipBytes.size()), 0, &error);
  // ZIP_CHECKCONS has libzip compare the archive's directory with the headers of the entries, so
  // an archive in which the two disagree does not open.
  zip_t *zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  QStringList names;
  // A marker instead of an empty list, so that an unreadable archive is not taken for one without
  // entries.
  if (!zip) return {QStringLiteral("<not a zip>")};
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) names << QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), 0));
  // Closes without writing anything back, and frees the source, which the handle took over on
  // opening.
  zip_discard(zip);
  return names;
}

// Reads one entry inflated, through libzip instead of the app's own reader. An unreadable archive,
// a missing entry and an empty one all give an empty array, so compare the result with something
// that is not empty.
QByteArray entryBytes(const QByteArray &zipBytes, const char *name) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t *source = zip_source_buffer_create(zipBytes.constData(), zip_uint64_t(zipBytes.size()), 0, &error);
  zip_t *zip = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!zip) return {};
  QByteArray out;
  if (zip_file_t *file = zip_fopen(zip, name, 0)) {
    char buffer[4096];
    // zip_fread gives 0 at the end and -1 on an error. Both end the loop, and after an error the
    // part read so far is what comes back.
    zip_int64_t read = 0;
    while ((read = zip_fread(file, buffer, sizeof buffer)) > 0) out.append(buffer, qsizetype(read));
    zip_fclose(file);
  }
  zip_discard(zip);
  return out;
}

// A page with one paragraph. The number is held as a double, so the default 12.0 shows how the
// archive writes whole numbers, and 0.5 one that has to keep its decimals.
Json doc(const std::string &text, double number = 12.0) {
  Json content = Json::parse(R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":""}]}}]}})");
  content["document"]["children"][0]["data"]["delta"][0]["insert"] = text;
  content["document"]["children"][0]["data"]["level"] = number;
  return content;
}

// A folder inside a folder, an empty folder, and notes in the outer one, in the inner one and
// outside them all. Tests rely on these names and titles for the order they expect, so adding to
// this world changes counts and lists further down.
struct World {
  std::shared_ptr<FakeBackupStore> store = std::make_shared<FakeBackupStore>();
  FakeClock clock{UtcTime::fromMicros(1772355907250000)};  // 2026-03-01T09:05:07.250Z
  // Members are built in the order they are declared, so the service comes after the store and the
  // clock it is given.
  BackupService service{store, clock};
  World() {
    store->addFolder(QStringLiteral("f-work"), QStringLiteral("Work"));
    store->addFolder(QStringLiteral("f-sub"), QStringLiteral("Sub"), QStringLiteral("f-work"));
    store->addFolder(QStringLiteral("f-empty"), QStringLiteral("Empty"));
    store->addNote(QStringLiteral("n-plan"), QStringLiteral("Plan"), QStringLiteral("f-work"), doc("Ship it"));
    store->addNote(QStringLiteral("n-deep"), QStringLiteral("Deep"), QStringLiteral("f-sub"), doc("Below", 0.5));
    store->addNote(QStringLiteral("n-root"), QStringLiteral("Loose"), std::nullopt, Json::parse(R"({"markdown":"# Hi é"})"))
        .tags = QStringList{QStringLiteral("home")};
    // The name ends in a dot and so has no extension of its own; the entry gets .png from the
    // type.
    store->attach(QStringLiteral("n-plan"), QStringLiteral("u/aaa.png"), QStringLiteral("shot."), QStringLiteral("image/png"),
                  QByteArray("PNGDATA"), QStringLiteral("aaa"));
    // The same path and hash as on Plan: one file shared by two notes, which the archive should
    // hold once.
    store->attach(QStringLiteral("n-deep"), QStringLiteral("u/aaa.png"), QStringLiteral("shot."), QStringLiteral("image/png"),
                  QByteArray("PNGDATA"), QStringLiteral("aaa"));
    store->attach(QStringLiteral("n-deep"), QStringLiteral("u/gone.pdf"), QStringLiteral("Gone.PDF"),
                  QStringLiteral("application/pdf"), QByteArray("PDF"), QStringLiteral("gone"));
    // The attachment stays listed on its note, but fetching its bytes fails, which makes it the
    // missing one in the counts.
    store->failingDownloads.insert(QStringLiteral("u/gone.pdf"));
  }
};

TEST(BackupArchiveWriter, ManifestIsWrittenByteForByte) {
  World w;
  w.store->attachments.remove(QStringLiteral("n-deep"));
  const BackupZip out = await(w.service.createBackup(std::nullopt, QSet<QString>{QStringLiteral("n-plan")}));
  const auto bundle = parseBackup(out.zip);
  const QByteArray manifest = entryBytes(out.zip, "manifest.json");
  EXPECT_EQ(bundle->manifest().notes.size(), 1);
  // Written out in full because key order, indentation and number form are all compared. The level
  // 12.0 appears as 12, times have three decimals, a folder without a parent has null, and a note
  // without tags has no key for them. Only Work is listed, the folder of the chosen note.
  const QByteArray expected = R"({
  "version": 1,
  "exportedAt": "2026-03-01T09:05:07.250Z",
  "vaultIncluded": false,
  "folders": [
    {
      "id": "f-work",
      "parentId": null,
      "name": "Work"
    }
  ],
  "notes": [
    {
      "id": "n-plan",
      "folderId": "f-work",
      "title": "Plan",
      "createdAt": "2023-07-22T04:26:40.000Z",
      "updatedAt": "2023-11-14T22:13:20.000Z",
      "content": {
        "document": {
          "type": "page",
          "children": [
            {
              "type": "paragraph",
              "data": {
                "delta": [
                  {
                    "insert": "Ship it"
                  }
                ],
                "level": 12
              }
            }
          ]
        }
      },
      "attachments": [
        {
          "hash": "aaa",
          "mime": "image/png",
          "fileName": "shot.",
          "sizeBytes": 7,
          "file": "attachments/aaa.png"
        }
      ]
    }
  ]
})";
  // As std::string, gtest prints the two texts and the lines in which they differ.
  EXPECT_EQ(manifest.toStdString(), expected.toStdString());
  // What the archive itself holds is that text too.
  EXPECT_EQ(await(bundle->readFile(QStringLiteral("FORMAT.md"))).value_or(QByteArray()).left(26),
            QByteArray("# Marlowen export (.mlw)\n\n"));
}

TEST(BackupArchiveWriter, EntriesInOrderSharedOnceAndMissingOnesCounted) {
  World w;
  const BackupZip out = await(w.service.createBackup(std::nullopt, std::nullopt));
  // The manifest stands last: it leaves out attachments that could not be fetched, and that is
  // known only after they have been tried.
  EXPECT_EQ(entryNames(out.zip),
            (QStringList{QStringLiteral("FORMAT.md"), QStringLiteral("attachments/aaa.png"), QStringLiteral("manifest.json")}));
  // Three attachments hang on the notes: aaa.png twice, counted once, and the PDF that cannot be
  // fetched.
  EXPECT_EQ(out.counts.attachments, 1);
  EXPECT_EQ(out.counts.missingAttachments, 1);
  EXPECT_EQ(out.counts.notes, 3);
  const auto bundle = parseBackup(out.zip);
  const BackupManifest &m = bundle->manifest();
  // Outside folders first, then folders by name; every note by title.
  QStringList order;
  for (const BackupNote &n : m.notes) order << n.title;
  // Folders sort by name without regard to nesting: Sub comes before Work although it lies inside
  // it, so Deep precedes Plan.
  EXPECT_EQ(order, (QStringList{QStringLiteral("Loose"), QStringLiteral("Deep"), QStringLiteral("Plan")}));
  EXPECT_EQ(m.folders.size(), 3);  // no scope: the empty folder too
  for (const BackupNote &n : m.notes)
    for (const BackupAttachmentRef &ref : n.attachments) EXPECT_EQ(ref.file, QStringLiteral("attachments/aaa.png"));
  EXPECT_EQ(m.notes[1].attachments.size(), 1);  // the missing PDF left no reference
  EXPECT_EQ(m.notes[0].tags, QStringList{QStringLiteral("home")});
  EXPECT_EQ(m.notes[0].content, Json::parse(R"({"markdown":"# Hi é"})"));
}

TEST(BackupArchiveWriter, AFolderScopeKeepsAncestorsAndDropsNotesOutsideFolders) {
  World w;
  const BackupZip out = await(w.service.createBackup(QSet<QString>{QStringLiteral("f-sub"), QStringLiteral("f-empty")}, std::nullopt));
  const auto bundle = parseBackup(out.zip);
  QStringList folders;
  for (const BackupFolder &f : bundle->manifest().folders) folders << f.name;
  // Work was not asked for but comes along as the parent of Sub, so that Sub's parentId still
  // points to a folder in the file. It does not bring its own note Plan, and Empty is left out
  // because no note lies in it.
  EXPECT_EQ(folders, (QStringList{QStringLiteral("Sub"), QStringLiteral("Work")}));
  ASSERT_EQ(bundle->manifest().notes.size(), 1);
  EXPECT_EQ(bundle->manifest().notes[0].title, QStringLiteral("Deep"));

  // A scope without notes still gives an archive that can be read, with an empty list.
  const BackupZip none = await(w.service.createBackup(QSet<QString>{QStringLiteral("f-empty")}, std::nullopt));
  EXPECT_EQ(none.counts.notes, 0);
  EXPECT_TRUE(parseBackup(none.zip)->manifest().notes.isEmpty());
}

TEST(BackupArchiveWriter, TemplatesGoWithEverythingAndWithChosenNotesButNotWithFolders) {
  struct Case {
    const char *name;
    // Without a value there is no limit, which differs from an empty set: that one selects
    // nothing.
    std::optional<QSet<QString>> folders;
    std::optional<QSet<QString>> notes;
    QStringList written;  // titles, in manifest order
  };
  // Templates stand after the notes and sort by title among themselves, so Meeting comes before
  // Weekly though it is added later. The folder case also shows that choosing Work does not take
  // Deep from the folder inside it.
  const Case cases[] = {
      {"everything", std::nullopt, std::nullopt,
       {QStringLiteral("Loose"), QStringLiteral("Deep"), QStringLiteral("Plan"), QStringLiteral("Meeting"),
        QStringLiteral("Weekly")}},
      {"a folder", QSet<QString>{QStringLiteral("f-work")}, std::nullopt, {QStringLiteral("Plan")}},
      {"chosen notes", std::nullopt, QSet<QString>{QStringLiteral("n-plan"), QStringLiteral("t-weekly")},
       {QStringLiteral("Plan"), QStringLiteral("Weekly")}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.store->addNote(QStringLiteral("t-weekly"), QStringLiteral("Weekly"), std::nullopt, doc("Goals for {{date}}"));
    w.store->addNote(QStringLiteral("t-meeting"), QStringLiteral("Meeting"), std::nullopt, doc("Agenda"));
    w.store->templates = {QStringLiteral("t-weekly"), QStringLiteral("t-meeting")};
    const BackupZip out = await(w.service.createBackup(c.folders, c.notes));
    EXPECT_EQ(out.counts.notes, c.written.size());
    const QByteArray manifestText = entryBytes(out.zip, "manifest.json");
    const BackupManifest m = parseBackup(out.zip)->manifest();
    QStringList titles;
    for (const BackupNote &n : m.notes) {
      titles << n.title;
      // The templates added above are the notes whose id starts with "t-", so the id tells what
      // the flag should be.
      EXPECT_EQ(n.isTemplate, n.id.startsWith(QLatin1String("t-"))) << n.title.toStdString();
    }
    EXPECT_EQ(titles, c.written);
    // Written only on a template: every other note's object is as it always was.
    EXPECT_EQ(manifestText.count("\"isTemplate\": true"), c.written.filter(QRegularExpression(QStringLiteral("^(Weekly|Meeting)$"))).size());
  }
  // A file from before templates were kept has none: its notes read as notes.
  const BackupNote older = BackupNote::fromJson(
      Json::parse(R"({"id":"x","folderId":null,"title":"Weekly","createdAt":"2026-01-01T00:00:00Z","updatedAt":"2026-01-02T00:00:00Z"})"));
  EXPECT_FALSE(older.isTemplate);
}

TEST(BackupArchiveWriter, VaultAttachmentsWithoutBytesAreCountedAsMissing) {
  World w;
  BackupNote vault;
  vault.id = QStringLiteral("v1");
  vault.title = QStringLiteral("Secret");
  vault.isVault = true;
  vault.attachments = {{QStringLiteral("h1"), QStringLiteral("image/png"), QStringLiteral("a.png"), 3, QStringLiteral("vault-attachments/h1.png")},
                       {QStringLiteral("h2"), QStringLiteral("image/png"), QStringLiteral("b.png"), 3, QStringLiteral("vault-attachments/h2.png")}};
  MemoryBackupSink sink;
  BackupWriteOptions options;
  // The empty set keeps the World's own notes out, so the vault note is the only one in the
  // archive.
  options.noteScope = QSet<QString>();
  options.vaultNotes = {vault};
  // Vault notes and their bytes are handed in with the options, the bytes under the path the entry
  // will have. Only h1 has any, so h2 is the one counted as missing.
  options.vaultFiles.insert(QStringLiteral("vault-attachments/h1.png"), QByteArray("one"));
  options.vaultIncluded = true;
  const BackupCounts counts = await(w.service.createBackupTo(sink, options));
  EXPECT_EQ(counts.attachments, 1);
  EXPECT_EQ(counts.missingAttachments, 1);
  const auto bundle = parseBackup(sink.bytes());
  EXPECT_TRUE(bundle->manifest().vaultIncluded);
  ASSERT_EQ(bundle->manifest().notes.size(), 1);
  // Both references stay although one has no file, unlike the PDF of an ordinary note, whose
  // reference is dropped when its bytes cannot be fetched.
  EXPECT_EQ(bundle->manifest().notes[0].attachments.size(), 2);
  EXPECT_TRUE(bundle->files().contains(QStringLiteral("vault-attachments/h1.png")));
}

TEST(BackupArchiveWriter, CancellingEndsTheWrite) {
  World w;
  MemoryBackupSink sink;
  BackupWriteOptions options;
  int asked = 0;
  // Says no the first time and yes from the second, so the cancel comes with the write already
  // begun. The end has to be the exception and not a shorter archive that looks complete.
  options.isCancelled = [&asked] { return ++asked > 1; };
  EXPECT_THROW(await(w.service.createBackupTo(sink, options)), BackupCancelledException);
}

TEST(BackupArchiveWriter, TheManifestWrittenNoteByNoteIsTheWholeManifestsText) {
  struct Case {
    const char *what;
    std::optional<QSet<QString>> folders;
    std::optional<QSet<QString>> notes;
  };
  for (const Case &c : {Case{"everything", std::nullopt, std::nullopt},
                        Case{"one note", std::nullopt, QSet<QString>{QStringLiteral("n-root")}},
                        Case{"a subfolder", QSet<QString>{QStringLiteral("f-sub")}, std::nullopt},
                        Case{"no notes", QSet<QString>{QStringLiteral("f-empty")}, std::nullopt}}) {
    World w;
    const BackupZip out = await(w.service.createBackup(c.folders, c.notes));
    const QByteArray written = entryBytes(out.zip, "manifest.json");
    // The text in the archive is parsed and written again in one go, and both have to be equal to
    // the byte. The case without notes covers the empty list, where there is no element to put
    // brackets and commas around.
    EXPECT_EQ(written.toStdString(), manifestText(parseBackup(out.zip)->manifest())) << c.what;
  }
}

// Remembers the most bytes it was handed between two flushes.
class PieceCountingSink final : public BackupSink {
 public:
  void write(QByteArrayView bytes) override {
    unflushed += bytes.size();
    total += bytes.size();
    most = std::max(most, unflushed);
  }
  // The writer waits here for the sink, so `most` tells how much it lets pile up between two
  // waits; `total` runs on over the flushes.
  QCoro::Task<> flush() override {
    unflushed = 0;
    co_return;
  }
  qsizetype unflushed = 0;
  qsizetype most = 0;
  qsizetype total = 0;
};

TEST(BackupArchiveWriter, ALargeEntryReachesTheSinkAPieceAtATime) {
  PieceCountingSink sink;
  ZipStreamWriter zip(sink, QDateTime::currentDateTimeUtc());
  // Three bytes more than five whole mebibytes, so the entry does not divide evenly and ends in a
  // short piece.
  const QByteArray large(5 * 1024 * 1024 + 3, 'x');
  await(zip.addEntry(QStringLiteral("attachments/large.bin"), large, false));
  // The entry is not deflated, so its bytes pass through in full and the entry's header comes on
  // top.
  EXPECT_GT(sink.total, large.size());
  EXPECT_LE(sink.most, 1024 * 1024 + 100);  // a mebibyte and the entry's header at most
}

TEST(BackupArchiveWriter, AnEntryDeflatedInPiecesReadsBackWhole) {
  // Bytes that barely compress, so the packed form outgrows its first buffer.
  QByteArray bytes(700 * 1000, Qt::Uninitialized);
  // The fixed start gives the same bytes on every run. The sum wraps around in 32 unsigned bits,
  // which is well defined, and the top byte is taken because the low bits of such a generator
  // repeat soon.
  quint32 state = 12345;
  for (char &b : bytes) b = char((state = state * 1103515245u + 12345u) >> 24);
  ZipDeflater deflater;
  // 4099 does not divide 700000: after 170 pieces, 696830 bytes, 3170 are left, and min() keeps
  // the last slice inside the array.
  for (qsizetype at = 0; at < bytes.size(); at += 4099) deflater.append(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(4099, bytes.size() - at)));
  deflater.finish();
  MemoryBackupSink sink;
  ZipStreamWriter zip(sink, QDateTime::currentDateTimeUtc());
  await(zip.addDeflated(QStringLiteral("manifest.json"), deflater));
  // Writes the directory at the end of the archive, without which a reader does not find the
  // entry.
  zip.finish();
  EXPECT_EQ(entryBytes(sink.bytes(), "manifest.json"), bytes);
}

TEST(BackupArchiveNames, ExtensionsFollowTheFileNameThenTheType) {
  struct Case {
    const char *fileName;
    const char *mime;
    // Whether the type may supply an extension the name lacks: "scan" as a PDF gives ".pdf" with
    // it and nothing without. A name's own extension goes first, in lower case, so Photo.JPG gives
    // ".jpg" even as image/png; of a.tar.GZ only the last part counts. For text/plain there is
    // none, fallback or not.
    bool fallback;
    const char *extension;
  };
  for (const Case &c : {Case{"shot.", "image/png", true, ".png"}, Case{"Photo.JPG", "image/png", true, ".jpg"},
                        Case{"notes", "text/plain", true, ""}, Case{"scan", "application/pdf", true, ".pdf"},
                        Case{"scan", "application/pdf", false, ""}, Case{"a.tar.GZ", "", false, ".gz"}})
    EXPECT_EQ(attachmentEntryExtension(QString::fromUtf8(c.fileName), QString::fromUtf8(c.mime), c.fallback),
              QString::fromUtf8(c.extension))
        << c.fileName;
}

TEST(BackupArchiveReader, CanonicalNumbersAndManifestDefaults) {
  // Whole doubles lose their decimals, so 12.0 becomes 12 and -3.0 becomes -3. 9007199254740994 is
  // 2^53 + 2, past the range in which a double holds every whole number, and keeps its exponent
  // form, as does 1e300, which no 64-bit integer could hold.
  EXPECT_EQ(jsonText(canonicalJsonNumbers(Json::parse(R"({"a":[12.0,0.5,9007199254740994.0,-3.0],"b":{"c":1e300}})"))),
            R"({"a":[12,0.5,9.007199254740994e+15,-3],"b":{"c":1e+300}})");
  // Title, tags, folder and vault flag are left out and take their defaults. The two times are
  // given, since one that cannot be read refuses the note, as "soon" does below.
  const BackupNote note = BackupNote::fromJson(Json::parse(
      R"({"id":"x","createdAt":"2026-01-01T00:00:00Z","updatedAt":"2026-01-02T00:00:00Z","attachments":[{"sizeBytes":12.7}]})"));
  EXPECT_TRUE(note.tags.isEmpty());
  EXPECT_FALSE(note.isVault);
  EXPECT_FALSE(note.folderId);
  // The fraction is cut off and not rounded: 12.7 gives 12.
  EXPECT_EQ(note.attachments[0].sizeBytes, 12);
  EXPECT_THROW(BackupNote::fromJson(Json::parse(R"({"id":"x","createdAt":"soon","updatedAt":"2026-01-02T00:00:00Z"})")),
               BackupFormatError);
  EXPECT_THROW(BackupManifest::fromJson(Json::parse(R"({"notes":{}})")), BackupFormatError);
  EXPECT_THROW(BackupFolder::fromJson(Json::parse(R"({"name":"no id"})")), BackupFormatError);
}

// An archive made by hand, with whatever names a crafted file may hold.
QByteArray craftedZip(const QList<std::pair<QString, QByteArray>> &entries) {
  MemoryBackupSink sink;
  ZipStreamWriter zip(sink, QDateTime::currentDateTimeUtc());
  for (const auto &[name, data] : entries) await(zip.addEntry(name, data, true));
  zip.finish();
  return sink.bytes();
}

TEST(BackupArchiveReader, EntriesThatCouldLeaveAFolderAreNeverOffered) {
  const QByteArray manifest = R"({"notes":[]})";
  // Four ways out of a folder: a parent step at the start, an absolute path, parent steps further
  // on, and backslashes, which Windows reads as separators.
  const auto bundle = parseBackup(craftedZip({{QStringLiteral("../evil"), "x"},
                                              {QStringLiteral("/etc/passwd"), "x"},
                                              {QStringLiteral("attachments/../../x"), "x"},
                                              {QStringLiteral("attachments\\..\\x"), "x"},
                                              {QStringLiteral("attachments/ok.png"), "fine"},
                                              {QStringLiteral("manifest.json"), manifest}}));
  // The names that lead out are passed over, and the rest of the archive still reads.
  // manifest.json is not among the files either; it is reached through manifest().
  EXPECT_EQ(bundle->files().keys(), QStringList{QStringLiteral("attachments/ok.png")});

  // EXPECT_THROW looks at the type alone, so the inner catch checks the text and throws the error
  // on for the outer check.
  EXPECT_THROW(
      {
        try {
          parseBackup(craftedZip({{QStringLiteral("notes.json"), "{}"}}));
        } catch (const BackupFormatError &e) {
          EXPECT_STREQ(e.what(), "manifest.json ontbreekt");
          throw;
        }
      },
      BackupFormatError);
  // The bytes ff and fe do not occur in UTF-8, so this manifest is not valid JSON. The next
  // archive begins with the letters of a ZIP but has nothing of its structure.
  EXPECT_THROW(parseBackup(craftedZip({{QStringLiteral("manifest.json"), "\xff\xfe{}"}})), BackupFormatError);
  EXPECT_THROW(parseBackup(QByteArray("PK not really")), BackupFormatError);
}

TEST(BackupArchiveReader, AnArchiveThatInflatesBeyondTheCapIsRefused) {
  // Ten mebibytes of zeros deflate to a few kilobytes.
  const QByteArray bomb = craftedZip({{QStringLiteral("attachments/zeros.bin"), QByteArray(10 << 20, '\0')},
                                      {QStringLiteral("manifest.json"), "{}"}});
  EXPECT_LT(bomb.size(), 64 * 1024);
  // The cap of one mebibyte is measured on what comes out, here ten: the archive itself is below
  // 64 KiB and would pass a limit on its own size.
  EXPECT_THROW(parseBackup(bomb, 1 << 20), BackupFormatError);
  // Under the default cap the same archive reads whole, so the refusal above came from the limit
  // and not from the archive.
  EXPECT_EQ(parseBackup(bomb)->files().value(QStringLiteral("attachments/zeros.bin")).size(), 10 << 20);
}

}  // namespace backup_archive_test
