/*
 * Builds folder exports in memory with buildFolderZip and reads them back through libzip, so
 * names, order, bytes and permissions are checked as a separate reader sees them. Notes come from
 * small JSON helpers, and a fake fetch callback passed to ExportService stands in for attachment
 * storage. Every archive goes through readZip, which keeps archive order, and the tests rely on
 * that order when they index entries. Segment cleaning is also tested directly, and long names are
 * unpacked into a temporary directory.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include "app/convert/export_service.h"
#include "app/convert/zip_export.h"
#include "tests/support/await_task.h"
#include "tests/support/qt_print.h"

namespace {

struct ZipEntry {
  QString name;
  QByteArray bytes;
  // Unix permission bits only, without the file type.
  zip_uint32_t mode = 0;
};

// The archive read back with the archive library itself.
std::vector<ZipEntry> readZip(const QByteArray &archive) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves the buffer with the caller: libzip reads straight from `archive`, which must
  // outlive `zip`.
  zip_source_t *source = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
  // ZIP_CHECKCONS adds consistency checks on the archive's structure, so a malformed one fails
  // here rather than in a later comparison.
  zip_t *zip = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
  std::vector<ZipEntry> out;
  if (!zip) {
    ADD_FAILURE() << "not a valid archive: " << zip_error_strerror(&error);
    // A successful open hands the source to `zip`, so it is freed by hand only when the open
    // failed.
    if (source) zip_source_free(source);
    return out;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(zip, zip_uint64_t(i), 0, &stat);
    ZipEntry entry;
    entry.name = QString::fromUtf8(stat.name);
    // The buffer gets the uncompressed size first, because zip_fread writes into it directly.
    entry.bytes.resize(qsizetype(stat.size));
    zip_file_t *file = zip_fopen_index(zip, zip_uint64_t(i), 0);
    zip_fread(file, entry.bytes.data(), stat.size);
    zip_fclose(file);
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(zip, zip_uint64_t(i), 0, &system, &attributes);
    // For entries made on Unix the upper 16 bits hold the st_mode value; the mask drops the file
    // type, so 0100644 becomes 0644.
    entry.mode = (attributes >> 16) & 07777;
    out.push_back(entry);
  }
  zip_close(zip);
  return out;
}

QStringList zipNames(const std::vector<ZipEntry> &entries) {
  QStringList names;
  for (const ZipEntry &entry : entries) names << entry.name;
  return names;
}

Json zipNoteWith(const Json &blocks) { return Json{{"document", {{"type", "page"}, {"children", blocks}}}}; }

// The hash names the file in the archive: "aa11" with this PNG ends up as attachments/aa11.png,
// whatever the path or file name.
Json zipImage(const char *path, const char *hash) {
  return {{"type", "attachment"}, {"data", {{"storage_path", path}, {"mime", "image/png"}, {"file_name", "p.png"}, {"hash", hash}}}};
}

}  // namespace

TEST(ZipExport, mirrorsTheFolderTreeWithNumberedNamesAndSharedAttachments) {
  QStringList fetched;
  ExportService exporter([&fetched](QString path) -> QCoro::Task<std::optional<QByteArray>> {
    fetched << path;
    co_return QByteArray("bytes of ") + path.toUtf8();
  });
  const QList<ExportNote> notes = {
      {{}, QStringLiteral("A"), zipNoteWith(Json::array({zipImage("u/1.png", "aa11")}))},
      {{}, QStringLiteral("A"), zipNoteWith(Json::array())},
      {{}, QStringLiteral("a"), zipNoteWith(Json::array())},
      {{QStringLiteral("Work"), QStringLiteral("Deep")}, QStringLiteral("A"), zipNoteWith(Json::array({zipImage("u/1.png", "aa11")}))},
      {{QStringLiteral("Work")}, QStringLiteral("A / B: c?"), zipNoteWith(Json::array())},
      {{QStringLiteral("..")}, QStringLiteral(".."), zipNoteWith(Json::array())},
      {{QStringLiteral("x\ny")}, QStringLiteral("   "), zipNoteWith(Json::array())},
  };
  // Progress counts notes, not files: seven notes give seven calls although fifteen entries are
  // written.
  QList<std::pair<int, int>> progress;
  const QByteArray archive = await(buildFolderZip(notes, &exporter, {QStringLiteral("md"), QStringLiteral("html"), QStringLiteral("attachments")},
                                                  [&progress](int done, int total) { progress.append({done, total}); }));
  const std::vector<ZipEntry> entries = readZip(archive);
  // Numbering is per folder and ignores case: "a" becomes "a (3)" after two "A" notes, while the
  // "A" in Work/Deep stays plain. Both formats of a note share its number, and attachments follow
  // all notes.
  EXPECT_EQ(zipNames(entries), QStringList({QStringLiteral("A.md"), QStringLiteral("A.html"), QStringLiteral("A (2).md"),
                                            QStringLiteral("A (2).html"), QStringLiteral("a (3).md"), QStringLiteral("a (3).html"),
                                            QStringLiteral("Work/Deep/A.md"), QStringLiteral("Work/Deep/A.html"),
                                            QStringLiteral("Work/A _ B_ c_.md"), QStringLiteral("Work/A _ B_ c_.html"),
                                            QStringLiteral("__/__.md"), QStringLiteral("__/__.html"),
                                            QStringLiteral("xy/naamloos.md"), QStringLiteral("xy/naamloos.html"),
                                            QStringLiteral("attachments/aa11.png")}));
  EXPECT_EQ(entries.front().bytes, QByteArray("![](attachments/aa11.png)\n"));
  // Entry 6 is Work/Deep/A.md, two folders down, so its link climbs two levels to reach the shared
  // attachments folder.
  EXPECT_EQ(entries[6].bytes, QByteArray("![](../../attachments/aa11.png)\n"));
  EXPECT_EQ(entries.back().bytes, QByteArray("bytes of u/1.png"));
  EXPECT_EQ(entries.front().mode, 0644u);
  // Two notes hold this image, yet it is fetched and stored once.
  EXPECT_EQ(fetched, QStringList({QStringLiteral("u/1.png")}));
  EXPECT_EQ(progress, (QList<std::pair<int, int>>{{1, 7}, {2, 7}, {3, 7}, {4, 7}, {5, 7}, {6, 7}, {7, 7}}));
}

TEST(ZipExport, partsChooseTheFilesAndAnEmptyListIsAValidArchive) {
  ExportService exporter([](QString) -> QCoro::Task<std::optional<QByteArray>> { co_return QByteArray("x"); });
  const QList<ExportNote> notes = {{{QStringLiteral("F")}, QStringLiteral("N"), zipNoteWith(Json::array({zipImage("u/1.png", "bb22")}))}};
  EXPECT_EQ(zipNames(readZip(await(buildFolderZip(notes, &exporter, {QStringLiteral("attachments")})))),
            QStringList({QStringLiteral("attachments/bb22.png")}));
  // The same note with only "md" chosen brings no attachment along, though its text refers to one.
  EXPECT_EQ(zipNames(readZip(await(buildFolderZip(notes, &exporter, {QStringLiteral("md")})))),
            QStringList({QStringLiteral("F/N.md")}));
  EXPECT_TRUE(readZip(await(buildFolderZip({}, &exporter, {QStringLiteral("md")}))).empty());
}

TEST(ZipExport, sanitisesSegments) {
  struct Case {
    const char *in;
    const char *out;
  };
  // Forbidden characters turn into underscores, control characters vanish, and a blank name gets
  // the fallback. A name of dots alone has each dot replaced, so it can't mean the current or
  // parent folder; "..a" is harmless and stays.
  const Case cases[] = {{"  A  ", "A"},      {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"}, {"", "naamloos"},
                        {"  ", "naamloos"}, {".", "_"},                                     {"...", "___"},
                        {"..a", "..a"},     {"tab\there\x01", "tabhere"}};
  for (const Case &c : cases) EXPECT_EQ(sanitizeSegment(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(ZipExport, longNamesAreCutToWhatFileSystemsTakeAndStayUniqueAndUnpack) {
  ExportService exporter([](QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; });
  const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");  // four bytes, two UTF-16 units
  struct Case {
    QStringList folders;
    QString title;
  };
  const QList<Case> cases = {
      {{}, QString(500, QLatin1Char('a'))},
      {{}, QString(500, QLatin1Char('a'))},  // the same long title: numbered
      {{}, QString(300, QLatin1Char('a')) + QStringLiteral("b")},  // differs only beyond the cut
      {{}, QString(500, QChar(u'\u00E9'))},
      {{}, QStringLiteral("x") + clef.repeated(200)},  // a cut between the halves of a pair would break it
      {{QString(400, QChar(u'\u00FC'))}, clef.repeated(200)},
      {{}, QString(300, QLatin1Char('.')) + QStringLiteral("z")},  // a cut that leaves only dots
  };
  QList<ExportNote> notes;
  for (const Case &c : cases) notes.append({c.folders, c.title, zipNoteWith(Json::array())});
  const std::vector<ZipEntry> entries = readZip(await(buildFolderZip(notes, &exporter, {QStringLiteral("md"), QStringLiteral("html")})));
  // Two files per note; the fixed indexes at the end need this count, hence ASSERT.
  ASSERT_EQ(entries.size(), std::size_t(cases.size() * 2));
  QTemporaryDir unpacked;
  QSet<QString> names;
  for (const ZipEntry &entry : entries) {
    SCOPED_TRACE(entry.name.toStdString());
    EXPECT_TRUE(entry.name.endsWith(QLatin1String(".md")) || entry.name.endsWith(QLatin1String(".html")));
    for (const QString &segment : entry.name.split(QLatin1Char('/'))) {
      // The limit counts UTF-8 bytes, not characters: 500 times é is 1000 bytes.
      EXPECT_LE(segment.toUtf8().size(), 255);
      // Half a surrogate pair has no valid UTF-8 form, so it would not survive this round trip.
      EXPECT_EQ(QString::fromUtf8(segment.toUtf8()), segment) << "whole characters only";
      EXPECT_NE(segment, QStringLiteral("."));
      EXPECT_NE(segment, QStringLiteral(".."));
    }
    // Lower-cased, so names differing only in case count as a clash, as on case-insensitive file
    // systems.
    names.insert(entry.name.toLower());
    // Unpacked as a person's unzip does: the folders, then the file.
    const QString path = unpacked.filePath(entry.name);
    // Drops the last segment; for a note without folders this leaves the temporary directory
    // itself.
    ASSERT_TRUE(QDir().mkpath(path.section(QLatin1Char('/'), 0, -2)));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
  }
  EXPECT_EQ(names.size(), qsizetype(entries.size())) << "no two notes share an entry";
  // Entry 2 is the second note's Markdown file. Its stem is the first one's in full plus the
  // number, so the cut already leaves room for the suffix.
  EXPECT_EQ(entries[2].name, entries[0].name.chopped(3) + QStringLiteral(" (2).md"));
}
