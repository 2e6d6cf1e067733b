/*
 * Checks the functions that read a note's JSON document (counts, flags, search text, placeholders)
 * and those that name and store attachment files. Small builders below assemble documents as
 * nested blocks, so each case states only what matters to it. The document tests need no files;
 * the cache test at the end borrows the temporary directory of LocalStoreTest but opens no
 * database. Several cases feed malformed input, because some functions skip it while others throw.
 */
#include <QFile>

#include "app/data/local/attachment_files.h"
#include "app/data/local/note_content.h"
#include "tests/app/data/local/local_store_fixture.h"
#include "tests/support/qt_print.h"

namespace {

Json block(const char *type, Json data = Json::object(), Json children = Json::array()) {
  return {{"type", type}, {"data", data}, {"children", children}};
}
// Brace depth matters: the outer list is the array, the next the object, the innermost its key and
// value. One level less would build a different JSON shape.
Json text(const char *type, const char *insert, Json children = Json::array()) {
  return block(type, {{"delta", Json::array({{{"insert", insert}}})}}, children);
}
Json contentDoc(Json children) { return {{"document", {{"type", "page"}, {"children", children}}}}; }

}  // namespace

TEST(NoteContent, Stats) {
  // The wanted numbers are characters without whitespace, sentences and words. "Hello world." and
  // "Bye!" give 11 + 4 = 15, 2 and 3. In "Wait...!? l'été" the run of marks ends one sentence, and
  // é counts as one character, not two bytes. Nested blocks count as well, while content without a
  // document gives zeros.
  const struct { Json content; NoteStats want; } cases[] = {
      {contentDoc({text("paragraph", "Hello world."), text("paragraph", "Bye!")}), {15, 2, 3}},
      {contentDoc({text("paragraph", "Wait...!? l'été")}), {14, 1, 2}},
      {contentDoc({text("bulleted_list", "a", {text("paragraph", "b c")})}), {3, 0, 3}},
      {Json{{"markdown", "# hi"}}, {0, 0, 0}},
      {Json::object(), {0, 0, 0}},
  };
  for (const auto &c : cases) EXPECT_EQ(noteStats(c.content), c.want) << c.content.dump();
  // A child that is not a block, or a delta entry that is not an object, is an error here rather
  // than something to skip.
  EXPECT_THROW(noteStats(contentDoc({"not a block"})), NoteContentError);
  EXPECT_THROW(noteStats(contentDoc({block("paragraph", {{"delta", Json::array({1})}})})), NoteContentError);
}

TEST(NoteContent, FlagsAndAttachmentStats) {
  const Json content = contentDoc({block("todo_list", {{"checked", true}}), block("todo_list"),
                            block("image", {{"size_bytes", 1000.9}}), block("attachment")});
  EXPECT_TRUE(hasOpenTodos(content));
  EXPECT_EQ(noteAttachmentStats(content), (NoteAttachmentStats{2, 1000}));
  EXPECT_TRUE(hasAttachments(content));
  const Json done = contentDoc({block("todo_list", {{"checked", true}}, {block("todo_list", {{"checked", "yes"}})})});
  EXPECT_TRUE(hasOpenTodos(done));
  EXPECT_FALSE(hasOpenTodos(contentDoc({block("todo_list", {{"checked", true}})})));
  EXPECT_FALSE(hasAttachments(contentDoc(Json::array())));
}

// Stored byte counts of any size: each read into the range of a byte count, the sum saturating.
TEST(NoteContent, AttachmentSizesOutOfRangeAreReadIntoTheirRange) {
  struct Case {
    const char *name;
    QList<Json> sizes;
    int64_t bytes;
  };
  constexpr int64_t most = std::numeric_limits<int64_t>::max();
  // Two sizes of 2^62 add up to 2^63, one more than an int64_t holds, so the sum stops at the
  // maximum. Negative sizes become 0 before adding, which leaves 10 of "-1e300 and 10". A number
  // stored as text is not parsed and gives 0.
  const Case cases[] = {
      {"1e300", {1e300}, most},
      {"two of 2^62", {Json(int64_t(1) << 62), Json(int64_t(1) << 62)}, most},
      {"2^64 - 1", {Json(std::numeric_limits<uint64_t>::max())}, most},
      {"-1e300 and 10", {-1e300, 10}, 10},
      {"-2^63 and 10", {Json(std::numeric_limits<int64_t>::min()), 10}, 10},
      {"text", {Json("12")}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Json blocks = Json::array();
    for (const Json &size : c.sizes) blocks.push_back(block("attachment", {{"size_bytes", size}}));
    // The count includes blocks whose size was unusable; only the byte sum is affected by the
    // clamping.
    EXPECT_EQ(noteAttachmentStats(contentDoc(blocks)), (NoteAttachmentStats{int(c.sizes.size()), c.bytes}));
  }
}

TEST(NoteContent, SearchText) {
  // Blocks are joined by a line break and only the ends of the whole are trimmed, so " One " and
  // "Two" keep the space before the break. Stray and null children are skipped, where noteStats
  // throws.
  const struct { Json content; const char *want; } cases[] = {
      {contentDoc({block("divider")}), ""},
      {contentDoc({text("paragraph", " One "), text("paragraph", "Two")}), "One \nTwo"},
      {contentDoc({"stray", nullptr, block("paragraph", {{"delta", Json::array({nullptr, {{"insert", "ok"}}})}})}), "ok"},
      {Json{{"markdown", "  # Title  "}}, "# Title"},
  };
  for (const auto &c : cases) EXPECT_EQ(noteSearchText(c.content), QString::fromUtf8(c.want)) << c.content.dump();
  // The stub ignores its input, so "Title" without the "#" shows that the converted document was
  // read and not the markdown itself.
  const DocumentJsonOf convert = [](const Json &) { return contentDoc({text("heading", "Title")}); };
  EXPECT_EQ(noteSearchText(Json{{"markdown", "# Title"}}, convert), "Title");
  // A null delta entry is skipped above, but one of another wrong kind still throws.
  EXPECT_THROW(noteSearchText(contentDoc({block("paragraph", {{"delta", Json::array({"x"})}})})), NoteContentError);
}

TEST(NoteContent, Placeholders) {
  // Day and month differ and both have one digit, so a swapped order or missing zero padding would
  // show.
  const QDateTime t(QDate(2025, 3, 5), QTime(9, 7));
  EXPECT_EQ(fillPlaceholders(QStringLiteral("Meeting {{date}} {{time}}"), t), "Meeting 05-03-2025 09:07");
  EXPECT_EQ(fillPlaceholders(QStringLiteral("{{datetime}}"), t), "05-03-2025 09:07");
  const Json content = contentDoc({text("paragraph", "On {{date}}", {text("paragraph", "at {{time}}")})});
  const Json filled = applyTemplatePlaceholders(content, t);
  EXPECT_EQ(filled["document"]["children"][0]["data"]["delta"][0]["insert"], "On 05-03-2025");
  EXPECT_EQ(filled["document"]["children"][0]["children"][0]["data"]["delta"][0]["insert"], "at 09:07");
  // The template itself must stay unfilled, so that it can be used again with a later time.
  EXPECT_EQ(content["document"]["children"][0]["data"]["delta"][0]["insert"], "On {{date}}");
}

TEST(AttachmentPaths, ExtensionsAndStoragePaths) {
  // A usable extension in the name wins over the MIME type and is lowercased. One with a slash, a
  // space, a line break or too many letters is ignored, and the type decides; text/plain adds
  // none.
  const struct { const char *mime; const char *name; const char *want; } cases[] = {
      {"image/png", "Photo.JPG", ".jpg"}, {"image/png", "photo", ".png"},  {"text/plain", "notes.", ""},
      {"image/png", ".png", ".png"},      {"image/png", "x.p/../g", ".png"}, {"text/plain", "a.tar gz", ""},
      {"application/pdf", "a.verylongextension", ".pdf"}, {"image/png", "a.exe\n", ".png"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(bijlageExtensie(QLatin1String(c.mime), QLatin1String(c.name)), QLatin1String(c.want)) << c.name;
  const QString hash = bijlageHash("hello");
  EXPECT_EQ(hash, "5d41402abc4b2a76b9719d911017c592");
  EXPECT_EQ(bijlageOpslagPad(QStringLiteral("a.PNG"), hash, {}, QStringLiteral("u1")), "u1/" + hash + ".png");
  // A hash must be exactly 32 lowercase hex digits. The third has 31, and the last has a trailing
  // line break, which a pattern ending in "$" could let through.
  for (const char *bad : {"../../etc", "ABC", "5d41402abc4b2a76b9719d911017c59", "5d41402abc4b2a76b9719d911017c592\n"})
    EXPECT_THROW(bijlageOpslagPad({}, QLatin1String(bad), {}, QStringLiteral("u1")), UnsafeAttachmentPath) << bad;
  // The owner becomes a directory name, so it must be one plain, non-empty segment.
  for (const char *owner : {"..", "a/b", ""})
    EXPECT_THROW(bijlageOpslagPad({}, hash, {}, QLatin1String(owner)), UnsafeAttachmentPath) << owner;
}

TEST_F(LocalStoreTest, AttachmentCacheFiles) {
  const AttachmentCache cache(_dir.path());
  const QString path = await(cache.bewaarBijlage(QStringLiteral("u1"), QStringLiteral("u1/abc.png"), "bytes"));
  // The storage path already starts with the owner, so "u1" must appear only once in the result.
  EXPECT_EQ(path, _dir.path() + "/bijlagen/u1/abc.png");
  EXPECT_EQ(await(cache.leesBijlage(path)), QByteArray("bytes"));
  await(cache.bewaarBijlage(QStringLiteral("u1"), QStringLiteral("u1/abc.png"), "new"));
  EXPECT_EQ(await(cache.leesBijlage(path)), QByteArray("new"));
  await(cache.verwijderBijlage(path));
  EXPECT_FALSE(await(cache.leesBijlage(path)));
  // Deleting a file that is already gone must not throw.
  await(cache.verwijderBijlage(path));
  // The part after the owner must be a real file name: not the parent directory, not empty, and
  // without a backslash, which Windows reads as a separator.
  for (const char *storage : {"u1/..", "u1/", "u1/a\\b"})
    EXPECT_THROW(await(cache.bewaarBijlage(QStringLiteral("u1"), QLatin1String(storage), "x")), UnsafeAttachmentPath)
        << storage;
  EXPECT_THROW(await(cache.bewaarBijlage(QStringLiteral(".."), QStringLiteral("u/a.png"), "x")), UnsafeAttachmentPath);
  EXPECT_FALSE(QFile::exists(_dir.path() + "/bijlagen/a.png"));
}
