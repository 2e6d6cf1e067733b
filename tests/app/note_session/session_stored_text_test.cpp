// An open note's save writes its stored text straight from the editor's document: the row must
// hold what a save of the document's content map wrote, byte for byte, with the same search text
// and flags.
#include <gtest/gtest.h>

#include <QString>
#include <memory>

#include "app/convert/md_note_content.h"
#include "app/data/local/local_table.h"
#include "app/data/local/note_row.h"
#include "app/note_session/editor_controller.h"
#include "app/note_session/note_session.h"
#include "engine/core/document/document.h"
#include "tests/app/data/repository_world.h"
#include "tests/support/fixtures.h"

namespace {

// A null children argument leaves the key out altogether, so a leaf block has only type and data.
// An empty array would still be written as a key, and would count as a difference in a comparison
// of stored text.
Json block(const char *type, Json data, Json children = nullptr) {
  Json b = {{"type", type}, {"data", std::move(data)}};
  if (!children.is_null()) b["children"] = std::move(children);
  return b;
}

// One run of a delta. Without attributes the key is left out, so text("plain ") gives just an
// insert, as an unformatted run has it.
Json text(const std::string &insert, Json attributes = nullptr) {
  Json run = {{"insert", insert}};
  if (!attributes.is_null()) run["attributes"] = std::move(attributes);
  return run;
}

// Puts the list of blocks under the page node. The empty page case in the table is written out by
// hand because it has no children key at all, which this helper would always add.
Json page(Json children) { return Json{{"document", {{"type", "page"}, {"children", std::move(children)}}}}; }

// Reads the row straight from the notes table, so the test sees the stored text itself and not
// content parsed from it. The id must exist, since front() on an empty result is undefined.
NoteRow storedRow(RepositoryWorld &world, const QString &id) {
  return await(world.db->run<NoteRow>(
      [&world, id](SqliteConnection &conn) { return world.db->notes().select(conn, QStringLiteral("id = ?"), {id}).front(); }));
}

}  // namespace

// Saves each document twice, into two notes of one store: once as a content map through
// updateNote, once through a session that reads the document itself. The two rows are then
// compared column by column. The first save is the yardstick, so the test holds no expected text
// of its own.
TEST(SessionStoredText, IsWhatTheContentMapWasStoredAsWithTheSameSearchTextAndFlags) {
  // A lone half of a surrogate pair, as an edit boundary can leave one in a block's text.
  const std::string loneHigh = toStd(QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b"));
  // Here the half stands at the start of its run, where the one above stands in the middle. The
  // letters around them keep the two from meeting as a valid pair, although their runs are
  // neighbours.
  const std::string loneLow = toStd(QString(QChar(0xDE00)) + QStringLiteral("z"));
  struct Case {
    const char *name;
    Json content;
  };
  // The number cases are there for spellings that are easily lost: 14 beside 14.0, a zero with a
  // minus sign, and 9007199254740993, which is 2^53 + 1 and would become 9007199254740992 if it
  // passed through a double. The odd characters cover escapes in keys as well as in values.
  const Case cases[] = {
      {"plain fixture", Json::parse(readFixture(QStringLiteral("notes/plain_note.json")).toStdString())},
      {"rich fixture", Json::parse(readFixture(QStringLiteral("notes/rich_note.json")).toStdString())},
      {"table fixture", Json::parse(readFixture(QStringLiteral("notes/table_note.json")).toStdString())},
      {"table and image fixture", Json::parse(readFixture(QStringLiteral("notes/table_image_note.json")).toStdString())},
      {"text blocks fixture", Json::parse(readFixture(QStringLiteral("notes/text_blocks_note.json")).toStdString())},
      {"empty page", Json{{"document", {{"type", "page"}}}}},
      {"marks",
       page(Json::array({block("paragraph", {{"delta", Json::array({text("plain "), text("bold", {{"bold", true}}),
                                                                   text("both", {{"bold", true}, {"italic", true}}),
                                                                   text("link", {{"href", "https://example.org/?a=1&b=\"2\""}}),
                                                                   text("code", {{"code", true}}),
                                                                   text("colour", {{"font_color", "0xffff0000"}})})}})}))},
      {"integers and reals",
       page(Json::array({block("heading", {{"level", 2}, {"delta", Json::array({text("h")})}}),
                         block("numbered_list", {{"number", 14}, {"ratio", 0.25}, {"whole", 14.0}, {"big", 9007199254740993LL},
                                                 {"negative", -3}, {"tiny", 1e-300}, {"huge", 1e300}, {"minus zero", -0.0},
                                                 {"delta", Json::array({text("n")})}})}))},
      {"nested children and flags",
       page(Json::array({block("todo_list", {{"checked", true}, {"delta", Json::array({text("done")})}},
                               Json::array({block("todo_list", {{"checked", false}, {"delta", Json::array({text("open")})}},
                                                  Json::array({block("bulleted_list", {{"delta", Json::array({text("deep")})}})}))})),
                         block("quote", {{"delta", Json::array({text("q")})}},
                               Json::array({block("image", {{"url", "bijlage.png"}, {"size_bytes", 2048}})})),
                         block("divider", Json::object())}))},
      {"odd characters",
       page(Json::array({block("paragraph", {{"delta", Json::array({text("quote \" backslash \\ slash / tab\t newline\n "
                                                                         "controls \x01\x1f\x7f emoji \xF0\x9F\x98\x80 "
                                                                         "family \xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 "
                                                                         "bidi \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85",
                                                                         {{"key \"with\" quotes", "value\\"}})})}}),
                         block("paragraph", {{"delta", Json::array({text(loneHigh), text(loneLow)})}})}))},
  };

  // One store serves all cases. Each case makes two new notes and reads them back by id, so rows
  // of earlier cases do not get in the way.
  RepositoryWorld world;
  // Not owned: the world holds the repository.
  std::shared_ptr<NotesRepo> repo(world.repo.get(), [](NotesRepo *) {});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Both saves start from this parsed document and not from c.content, so whatever parsing does
    // to the input is the same on both sides.
    Document document = Document::fromJson(c.content);
    // What a save handed the store before: the document's content map.
    const Json contentMap = Document::toJson(document.snapshot());
    const NoteMeta byMap = await(world.repo->createNote(std::nullopt, QStringLiteral("map")));
    await(world.repo->updateNote(byMap.id, contentMap, std::nullopt, searchTextOf(contentMap)));

    const NoteMeta bySession = await(world.repo->createNote(std::nullopt, QStringLiteral("session")));
    NoteSessionCallbacks callbacks;
    // The same function that made the search text for the first note, so a difference in that
    // column can only come from the content it is given.
    callbacks.plainText = [](const Json &content) { return searchTextOf(content); };
    // The session starts with an empty object, so the expected content can reach the row only
    // through the reader set below. The document is declared earlier and therefore outlives the
    // session that gets its address.
    NoteSession session(Json::object(), bySession, repo, world.clock, callbacks);
    // As the editor page hands out its document.
    session.controller().setReadContent(&document, [&document]() -> std::optional<PageContentSnapshot> {
      // One snapshot is shared by both functions, the map and the text. They own it together and
      // do not touch the document, so they agree with each other even when called after a later
      // edit.
      auto root = std::make_shared<const NodeSnapshot>(document.snapshot());
      return PageContentSnapshot{[root] { return Document::toJson(*root); }, [root] { return Document::toJsonText(*root); }};
    });
    session.onEditorChanged();
    await(session.flushSave());
    // Comparing rows makes sense only after a save that went through. A failure here ends the
    // whole test, including the cases that remain.
    ASSERT_EQ(session.status(), SaveStatus::saved);

    const NoteRow expected = storedRow(world, byMap.id);
    const NoteRow stored = storedRow(world, bySession.id);
    ASSERT_TRUE(stored.content.has_value());
    // Compared as strings, so key order, escapes and the spelling of numbers all count: 14 and
    // 14.0 differ here.
    EXPECT_EQ(*stored.content, expected.content.value_or(QString()));
    EXPECT_EQ(stored.searchText, expected.searchText);
    EXPECT_EQ(stored.hasOpenTodos, expected.hasOpenTodos);
    EXPECT_EQ(stored.hasAttachments, expected.hasAttachments);
    // And every reader reads it back as the content map it was made from.
    EXPECT_EQ(await(world.repo->fetchNoteContent(bySession.id)), contentMap);
    session.dispose();
  }
}
