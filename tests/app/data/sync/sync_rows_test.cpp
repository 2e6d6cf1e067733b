/*
 * Exercises the conversions between local rows, server JSON and push bodies as plain function
 * calls: rows are built in memory or parsed from literals, and no device, database or backend
 * takes part. Content and tag text is decoded first, then the outgoing bodies built from a note
 * row are checked, then the way back from server JSON to a row, and the comparison of a local
 * folder with its server form. The last test covers progress reports and the notifier that
 * announces them. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "app/data/sync_rows.h"
#include "app/data/sync_voortgang.h"

using namespace sync_rows;

// Equality alone would also hold for a function that drops data, so the exact text is pinned too:
// keys sorted in each object, including those inside a list, and no spaces.
TEST(SyncRows, canoniekIgnoresKeyOrderAtEveryDepth) {
  const Json a = Json::parse(R"({"b":1,"a":{"y":[{"q":1,"p":2}],"x":null}})");
  const Json b = Json::parse(R"({"a":{"x":null,"y":[{"p":2,"q":1}]},"b":1})");
  EXPECT_EQ(canoniek(a), canoniek(b));
  EXPECT_EQ(canoniek(a), QStringLiteral(R"({"a":{"x":null,"y":[{"p":2,"q":1}]},"b":1})"));
  // Lists keep their order; 1 and 1.0 stay apart.
  EXPECT_NE(canoniek(Json::parse("[1,2]")), canoniek(Json::parse("[2,1]")));
  EXPECT_NE(canoniek(Json::parse("[1]")), canoniek(Json::parse("[1.0]")));
}

// Absent, empty and valid non-object content all decode to an empty object, while text that is not
// JSON throws. A caller can therefore tell unreadable content from content that is merely empty.
TEST(SyncRows, decodeContent) {
  struct Case {
    std::optional<QString> text;
    const char *expected;  // nullptr: throws
  } cases[] = {
      {std::nullopt, "{}"}, {QString(), "{}"}, {QStringLiteral(R"({"type":"page"})"), R"({"type":"page"})"},
      {QStringLiteral("[1,2]"), "{}"},       {QStringLiteral("42"), "{}"},        {QStringLiteral("{kapot"), nullptr},
  };
  for (const Case &c : cases) {
    if (!c.expected) {
      EXPECT_THROW(decodeContent(c.text), UndecodableContent);
      continue;
    }
    EXPECT_EQ(decodeContent(c.text).dump(), c.expected) << c.text.value_or(QStringLiteral("<absent>")).toStdString();
  }
}

// Unlike decodeContent, this never throws for the cases here: an object or broken text gives an
// empty list, and elements that are not strings become their text, so [1,true] yields "1" and
// "true".
TEST(SyncRows, decodeTagList) {
  struct Case {
    QString text;
    QStringList expected;
  } cases[] = {
      {QString(), {}},
      {QStringLiteral(R"(["werk","thuis"])"), {QStringLiteral("werk"), QStringLiteral("thuis")}},
      {QStringLiteral(R"([1,true])"), {QStringLiteral("1"), QStringLiteral("true")}},
      {QStringLiteral(R"({"a":1})"), {}},
      {QStringLiteral("niet json"), {}},
  };
  for (const Case &c : cases) EXPECT_EQ(decodeTagList(c.text), c.expected) << c.text.toStdString();
}

TEST(SyncRows, noteBodyHasTheServerKeysInOrder) {
  NoteRow row;
  row.id = QStringLiteral("n1");
  row.title = QStringLiteral("Titel");
  row.content = QStringLiteral(R"({"z":1,"a":2})");
  row.tags = QStringLiteral(R"(["x"])");
  row.deletedAt = UtcTime::fromMicros(1'700'000'000'123'456);
  const Json body = noteVelden(row);
  std::vector<std::string> keys;
  for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"folder_id", "title", "content", "search_text", "tags", "locked",
                                            "is_template", "has_open_todos", "has_attachments", "lock_pin_hash",
                                            "deleted_at"}));
  // The keys stay as stored, z before a; sorting belongs to canoniek and must not leak into the
  // body that is sent.
  EXPECT_EQ(body["content"].dump(), R"({"z":1,"a":2})");
  // The last six digits of the microsecond value, 123456, must survive as the fraction; rounding
  // to milliseconds would give .123.
  EXPECT_EQ(body["deleted_at"], "2023-11-14T22:13:20.123456Z");
  EXPECT_TRUE(body["folder_id"].is_null());
}

// The bodies sent as text hold the same JSON as the bodies made through a tree, for every kind of
// stored content; content that is not JSON is refused the same way.
TEST(SyncRows, pushBodiesAsTextAreTheTreeBodies) {
  const std::optional<QString> contents[] = {
      std::nullopt,
      QString(),
      QStringLiteral(R"({"z":1,"a":{"b":[1,2.5,"x\"y"]}})"),
      QStringLiteral(R"( { "document" : {"type":"page"} } )"),
      QStringLiteral(R"({"t":"café \ud800 € \u00e9"})"),
      QStringLiteral("[1,2]"),
      QStringLiteral("42"),
      QStringLiteral("\"tekst\""),
  };
  for (const auto &content : contents) {
    const std::string label = content.value_or(QStringLiteral("<absent>")).toStdString();
    // Both states of serverUpdatedAt are tried, unset and set, since the text and tree routes must
    // agree for either.
    for (const bool inserted : {false, true}) {
      NoteRow row;
      row.id = QStringLiteral("n1");
      row.folderId = QStringLiteral("f1");
      row.title = QStringLiteral("Tit\"el");
      row.content = content;
      row.tags = QStringLiteral(R"(["x"])");
      row.updatedAt = UtcTime::fromMillis(1'700'000'000'000);
      row.createdAt = UtcTime::fromMillis(1'600'000'000'000);
      if (inserted) row.serverUpdatedAt = row.updatedAt;
      const PushBodies bodies = notePushBodies(row);
      // Both sides are compared as parsed JSON, so the text may differ in spacing or escaping but
      // not in value. The quote in the title fails to parse here if it is not escaped.
      EXPECT_EQ(parseJson(bodies.fields.toStdString()), noteVelden(row)) << label;
      EXPECT_EQ(parseJson(bodies.insertBody.toStdString()), noteUpsertBody(row)) << label;
      const Json version{{"p_note_id", "n1"}, {"p_title", "Tit\"el"}, {"p_content", decodeContent(content)}};
      EXPECT_EQ(parseJson(noteVersionParams(row).toStdString()), version) << label;
    }
  }
  NoteRow broken;
  broken.content = QStringLiteral("{kapot");
  EXPECT_THROW(notePushBodies(broken), UndecodableContent);
  EXPECT_THROW(noteVersionParams(broken), UndecodableContent);
  // Starts with a complete object, so a check that stops at the closing brace would accept it; the
  // whole text has to be valid JSON.
  broken.content = QStringLiteral(R"({"a":1} rest)");
  EXPECT_THROW(notePushBodies(broken), UndecodableContent);
}

TEST(SyncRows, serverNoteRowFillsDefaultsAndKeepsServerTimes) {
  const UtcTime now = UtcTime::fromMillis(1'700'000'000'000);
  // Each odd value tests one rule: a null title becomes empty, list content becomes {}, the number
  // 2 becomes the tag "2", and 10:00 at +02:00 is 08:00 UTC.
  const Json server = Json::parse(R"({"id":"n1","title":null,"content":[1],"tags":["a",2],"locked":true,
      "created_at":"2024-01-01T10:00:00+02:00","updated_at":"2024-01-02T00:00:00.000001+00:00","deleted_at":null})");
  const NoteRow row = serverNoteRow(server, now);
  EXPECT_EQ(row.title, QString());
  EXPECT_EQ(row.content, QStringLiteral("{}"));
  EXPECT_EQ(row.tags, QStringLiteral(R"(["a","2"])"));
  EXPECT_TRUE(row.locked);
  EXPECT_FALSE(row.dirty);
  EXPECT_EQ(row.createdAt, *UtcTime::parseIso(QStringLiteral("2024-01-01T08:00:00Z")));
  // One microsecond past the whole second must remain, which a conversion through milliseconds
  // would lose.
  EXPECT_EQ(row.updatedAt.micros() % 1'000'000, 1);
  // The server's time fills both fields, while syncedAt comes from the clock value passed in.
  EXPECT_EQ(row.serverUpdatedAt, row.updatedAt);
  EXPECT_EQ(row.syncedAt, now);
  EXPECT_FALSE(row.deletedAt);
  EXPECT_FALSE(row.lastOpenedAt);
}

// The first case equals the local folder, 14:00 at +02:00 being 12:00 UTC; the others each change
// one value, so a failure points at the field that was not compared.
TEST(SyncRows, folderDiffers) {
  FolderRow local;
  local.id = QStringLiteral("f1");
  local.name = QStringLiteral("Thuis");
  local.deletedAt = *UtcTime::parseIso(QStringLiteral("2024-03-01T12:00:00Z"));
  auto server = [](const char *json) { return Json::parse(json); };
  struct Case {
    const char *server;
    bool differs;
  } cases[] = {
      // The same instant written another way is no difference.
      {R"({"parent_id":null,"name":"Thuis","note_sort":null,"locked":false,"lock_pin_hash":null,"deleted_at":"2024-03-01T14:00:00+02:00"})", false},
      {R"({"parent_id":null,"name":"Werk","note_sort":null,"locked":false,"lock_pin_hash":null,"deleted_at":"2024-03-01T12:00:00Z"})", true},
      {R"({"parent_id":null,"name":"Thuis","note_sort":null,"locked":false,"lock_pin_hash":null,"deleted_at":null})", true},
      {R"({"parent_id":null,"name":"Thuis","note_sort":null,"locked":true,"lock_pin_hash":null,"deleted_at":"2024-03-01T12:00:00Z"})", true},
  };
  for (const Case &c : cases) EXPECT_EQ(folderDiffers(local, server(c.server)), c.differs) << c.server;
}

TEST(SyncVoortgang, fractieAndIdentity) {
  struct Case {
    int gedaan;
    std::optional<int> totaal;
    std::optional<double> fractie;
  } cases[] = {{50, 200, 0.25}, {250, 200, 1.0}, {5, std::nullopt, std::nullopt}, {5, 0, std::nullopt}};
  // 50 of 200 gives 0.25, and 250 of 200 is capped at 1.0 instead of 1.25. Without a total, or
  // with a total of 0, there is no fraction, which also avoids dividing by zero.
  for (const Case &c : cases) EXPECT_EQ(SyncVoortgang::report(SyncFase::ophalen, c.gedaan, c.totaal).fractie(), c.fractie);

  SyncVoortgangNotifier notifier;
  int calls = 0;
  QObject::connect(&notifier, &SyncVoortgangNotifier::changed, [&] { ++calls; });
  notifier.setValue(SyncVoortgang::idle());  // idle while idle: no news
  notifier.setValue(SyncVoortgang::report(SyncFase::versturen));
  notifier.setValue(SyncVoortgang::report(SyncFase::versturen));  // an equal-looking report is still news
  notifier.setValue(SyncVoortgang::idle());
  // Two reports and the return to idle make three; only the first call, idle on an idle notifier,
  // stays silent.
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(syncFaseText(SyncFase::ophalen), QStringLiteral("SyncFase.ophalen"));
}
