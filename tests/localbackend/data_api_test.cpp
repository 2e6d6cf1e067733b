/*
 * Checks the table and function interface under /rest/v1 with real HTTP requests. Each test has a
 * backend of its own with two signed-up users; it writes rows with a user's token and reads them
 * back through the same interface, so that what was stored is checked and not just what a write
 * answered. Query strings carry the filters, order and paging, while the Prefer and Accept headers
 * choose the shape of an answer. Refusals are told apart by the HTTP status and by the code in the
 * JSON body.
 */
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>

#include "tests/localbackend/backend_fixture.h"

namespace {

class DataApiTest : public BackendTest {
 protected:
  void SetUp() override {
    // The base class has to start the backend first, as signUp already sends requests to it.
    BackendTest::SetUp();
    ann = signUp("ann@example.org");
    bob = signUp("bob@example.org");
  }
  // Asks for the stored row back, which is how a test learns the id and the times the server
  // chose. The answer is an array even for one row, hence front(). Any status but 201 is reported
  // with the body.
  Json insertNote(const User &user, const Json &row) {
    const HttpAnswer a = call("POST", "/rest/v1/notes?select=*", row, {{"Prefer", "return=representation"}}, user.token);
    EXPECT_EQ(a.status, 201) << a.body.toStdString();
    return a.json().front();
  }
  // Keeps the order of the answer, so comparing the list checks the sorting as well as the filter.
  // Each row must have been selected with its title.
  QStringList titles(const HttpAnswer &a) {
    QStringList out;
    for (const Json &row : a.json()) out << fromStd(row["title"].get<std::string>());
    return out;
  }
  User ann, bob;
};

TEST_F(DataApiTest, RowsCarryServerColumnsInSchemaOrder) {
  // The null owner_id is sent on purpose: the row must still come back with ann's id, taken from
  // her token.
  const Json row = insertNote(ann, Json{{"title", "First"}, {"content", {{"b", 1}, {"a", 2.0}}}, {"owner_id", nullptr}});
  EXPECT_EQ(row["owner_id"], Json(toStd(ann.id)));
  // Compared as text, because 2.0 and 2 are equal as Json numbers. The text also shows that b
  // stays before a.
  EXPECT_EQ(row["content"].dump(), R"({"b":1,"a":2.0})");
  EXPECT_EQ(row["tags"], Json::array());
  EXPECT_EQ(row["is_vault"], false);
  const QString updated = fromStd(row["updated_at"].get<std::string>());
  // Six digits of fraction and a written-out +00:00 are required, as in
  // 2024-05-01T10:00:00.000000+00:00.
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}\+00:00$)")).match(updated).hasMatch())
      << updated.toStdString();
  std::vector<std::string> keys;
  // Iteration gives the keys in the order of the answer's text. Sorted by name, deleted_at would
  // come before id and could not be last.
  for (auto it = row.begin(); it != row.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys.front(), "id");
  EXPECT_EQ(keys[1], "owner_id");
  EXPECT_EQ(keys.back(), "deleted_at");
}

TEST_F(DataApiTest, OneUserNeverSeesOrChangesAnothersRows) {
  const Json note = insertNote(ann, Json{{"title", "Private"}});
  const QString id = fromStd(note["id"].get<std::string>());
  // Reading rows of someone else is no error: they are simply not there, so the answer is an empty
  // list.
  EXPECT_EQ(call("GET", "/rest/v1/notes?select=*", Json(), {}, bob.token).json(), Json::array());
  EXPECT_EQ(call("GET", "/rest/v1/notes?select=*").json(), Json::array());  // signed out
  // A filter that names ann's row finds nothing for bob, so the patch succeeds with no rows
  // changed. The DELETE below likewise answers 204 without having removed anything. Writes that
  // would place a row under a foreign key or owner are refused openly instead, with 403.
  const HttpAnswer patch = call("PATCH", "/rest/v1/notes?id=eq." + id + "&select=id", Json{{"title", "Mine now"}},
                                {{"Prefer", "return=representation"}}, bob.token);
  EXPECT_EQ(patch.status, 200);
  EXPECT_EQ(patch.json(), Json::array());
  EXPECT_EQ(call("DELETE", "/rest/v1/notes?id=eq." + id, Json(), {}, bob.token).status, 204);
  // Upserting over someone else's key is refused, and so is claiming another owner.
  const HttpAnswer upsert = call("POST", "/rest/v1/notes", Json{{"id", toStd(id)}, {"title", "Taken"}},
                                 {{"Prefer", "resolution=merge-duplicates,return=minimal"}}, bob.token);
  EXPECT_EQ(upsert.status, 403);
  EXPECT_EQ(upsert.json()["code"], "42501");
  EXPECT_EQ(call("POST", "/rest/v1/notes", Json{{"title", "x"}, {"owner_id", toStd(ann.id)}}, {}, bob.token).status, 403);
  // No user token here, only the public key: 401, against the 403 of a signed-in user who may not
  // do this.
  EXPECT_EQ(call("POST", "/rest/v1/notes", Json{{"title", "x"}}).status, 401);

  // Needed because the 200 and 204 above do not tell whether a row was touched. Only ann can see
  // that her note is still there with its old title.
  const HttpAnswer mine = call("GET", "/rest/v1/notes?select=title", Json(), {}, ann.token);
  EXPECT_EQ(titles(mine), QStringList{QStringLiteral("Private")});
}

TEST_F(DataApiTest, FiltersOrderAndPaging) {
  // A null folder or deleted stands for a JSON null in the row.
  struct Seed {
    const char *title;
    const char *folder;
    bool locked;
    const char *deleted;
  };
  const QString f1 = QStringLiteral("11111111-1111-4111-8111-111111111111");
  // The titles are chosen for the cases below: a capital for the sort order and the case of
  // letters, a percent sign for escaping, and a comma with a space for quoting in lists.
  for (const Seed &s : {Seed{"apple", "f1", false, nullptr}, Seed{"Banana", "f1", true, nullptr},
                        Seed{"cherry", nullptr, false, "2024-05-01T10:00:00Z"}, Seed{"date 100%", "f1", false, nullptr},
                        Seed{"elder, berry", nullptr, true, nullptr}}) {
    Json row = Json{{"title", s.title}, {"locked", s.locked}};
    // Only whether folder is null counts. The text "f1" is never stored; the id in the variable f1
    // is.
    row["folder_id"] = s.folder ? Json(toStd(f1)) : Json();
    row["deleted_at"] = s.deleted ? Json(s.deleted) : Json();
    insertNote(ann, row);
  }
  struct Case {
    QString query;
    QStringList want;
  };
  // Titles sort by character code, so Banana comes before apple. With gt.b and lte.d only cherry
  // is left: "date 100%" is longer than "d" and thus greater, and Banana lies below "b". In
  // patterns * and % match any run and _ one character, so six underscores find Banana and cherry;
  // a backslash makes the next sign literal, so 1\_0 does not match 100. The %25 is a percent sign
  // encoded for the URL.
  const Case cases[] = {
      {"order=title.asc", {"Banana", "apple", "cherry", "date 100%", "elder, berry"}},
      {"deleted_at=is.null&order=title.desc", {"elder, berry", "date 100%", "apple", "Banana"}},
      {"folder_id=eq." + f1 + "&locked=eq.false&order=title.asc", {"apple", "date 100%"}},
      {"folder_id=is.null&order=title.asc", {"cherry", "elder, berry"}},
      {"title=neq.apple&folder_id=eq." + f1 + "&order=title.asc", {"Banana", "date 100%"}},
      {"title=gt.b&title=lte.d&order=title.asc", {"cherry"}},
      {"title=ilike.*AN*&order=title.asc", {"Banana"}},
      {"title=like.*an*&order=title.asc", {"Banana"}},
      {"title=ilike.date 100\\%25&order=title.asc", {"date 100%"}},
      {"title=ilike.date 1\\_0%25&order=title.asc", {}},
      {"title=like.B_n*a&order=title.asc", {"Banana"}},
      {"title=like.*anan*&order=title.asc", {"Banana"}},
      {"title=ilike.*E*R*Y&order=title.asc", {"cherry", "elder, berry"}},
      {"title=like.a*e&order=title.asc", {"apple"}},
      // A piece never overlaps the one before it.
      {"title=like.a*e*e&order=title.asc", {}},
      {"title=like.______&order=title.asc", {"Banana", "cherry"}},
      {"title=in.(apple,\"elder, berry\")&order=title.desc", {"elder, berry", "apple"}},
      {"title=in.()", {}},
      {"or=(locked.eq.true,title.eq.apple)&order=title.asc", {"Banana", "apple", "elder, berry"}},
      {"or=(title.eq.cherry,and(locked.eq.true,folder_id.eq." + f1 + "))&order=title.asc", {"Banana", "cherry"}},
      {"title=not.eq.apple&locked=is.false&order=title.asc", {"cherry", "date 100%"}},
      {"order=deleted_at.desc.nullslast,title.asc&limit=2", {"cherry", "Banana"}},
      {"order=folder_id.asc.nullsfirst,title.desc&limit=3", {"elder, berry", "cherry", "date 100%"}},
      {"order=title.asc&offset=1&limit=2", {"apple", "cherry"}},
  };
  for (const Case &c : cases) {
    // Selecting the title up front gives each case what titles needs. The status is asserted,
    // since an error body is an object and not a list of rows.
    const HttpAnswer a = call("GET", "/rest/v1/notes?select=title&" + c.query, Json(), {}, ann.token);
    ASSERT_EQ(a.status, 200) << c.query.toStdString() << a.body.toStdString();
    EXPECT_EQ(titles(a), c.want) << c.query.toStdString();
  }

  // Offset 1 and limit 2 give the rows at positions 1 and 2 of 5, counted from 0 with both ends
  // included, hence 1-2/5. It is a part of the whole, so the status is 206.
  const HttpAnswer counted = call("GET", "/rest/v1/notes?select=id&order=title.asc&offset=1&limit=2", Json(),
                                  {{"Prefer", "count=exact"}}, ann.token);
  EXPECT_EQ(counted.status, 206);
  EXPECT_EQ(counted.header("Content-Range"), "1-2/5");
  // Two rows are locked, Banana and "elder, berry", and both fit: 0-1/2 with status 200. HEAD
  // gives the count without sending rows.
  const HttpAnswer head = call("HEAD", "/rest/v1/notes?select=*&locked=eq.true", Json(), {{"Prefer", "count=exact"}}, ann.token);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("Content-Range"), "0-1/2");
  EXPECT_TRUE(head.body.isEmpty());
  // The Range header does the work of offset and limit: 3-4 means the fourth and fifth row.
  const HttpAnswer ranged = call("GET", "/rest/v1/notes?select=title&order=title.asc", Json(), {{"Range", "3-4"}}, ann.token);
  EXPECT_EQ(titles(ranged), (QStringList{"date 100%", "elder, berry"}));
  // Offset 9 lies past the five rows, which with a count asked for is an error and not an empty
  // page.
  EXPECT_EQ(call("GET", "/rest/v1/notes?select=id&offset=9", Json(), {{"Prefer", "count=exact"}}, ann.token).status, 416);

  struct Bad {
    QString query;
    int status;
    const char *code;
  };
  // All of these are 400, so the code has to tell them apart: 42703 for an unknown column,
  // wherever it is named, 22P02 for a malformed id, 22007 for a malformed time, and PGRST100 for a
  // query that cannot be parsed, such as the operator zz or a parenthesis left open.
  const Bad bad[] = {
      {"nope=eq.1", 400, "42703"},        {"select=nope", 400, "42703"},  {"order=nope.asc", 400, "42703"},
      {"id=eq.not-a-uuid", 400, "22P02"}, {"title=zz.1", 400, "PGRST100"}, {"updated_at=gt.yesterday", 400, "22007"},
      {"or=(title.eq.a", 400, "PGRST100"},
  };
  for (const Bad &b : bad) {
    const HttpAnswer a = call("GET", "/rest/v1/notes?" + b.query, Json(), {}, ann.token);
    EXPECT_EQ(a.status, b.status) << b.query.toStdString();
    EXPECT_EQ(a.json()["code"], b.code) << b.query.toStdString();
  }
  // An unknown table is 404, unlike an unknown column.
  EXPECT_EQ(call("GET", "/rest/v1/nothing?select=*", Json(), {}, ann.token).status, 404);
}

TEST_F(DataApiTest, SingleObjectNeedsExactlyOneRow) {
  const Json note = insertNote(ann, Json{{"title", "Only"}});
  // This Accept value asks for the bare object in place of an array with one row in it.
  const QList<QPair<QByteArray, QByteArray>> object = {{"Accept", "application/vnd.pgrst.object+json"}};
  const HttpAnswer one = call("GET", "/rest/v1/notes?select=title&id=eq." + fromStd(note["id"].get<std::string>()), Json(), object, ann.token);
  EXPECT_EQ(one.status, 200);
  EXPECT_EQ(one.json(), (Json{{"title", "Only"}}));
  // No row is as wrong as two when one object is asked for: 406, where a list would simply be
  // empty.
  const HttpAnswer none = call("GET", "/rest/v1/notes?select=title&title=eq.missing", Json(), object, ann.token);
  EXPECT_EQ(none.status, 406);
  EXPECT_EQ(none.json()["code"], "PGRST116");

  // A write asked to answer one object that would touch two rows is undone.
  insertNote(ann, Json{{"title", "Second"}});
  const QList<QPair<QByteArray, QByteArray>> oneBack = {{"Accept", "application/vnd.pgrst.object+json"},
                                                        {"Prefer", "return=representation"}};
  // The patch has no filter, so it reaches both of ann's notes and the answer cannot be one
  // object. The read after it must find no title "Same", or the refusal would have left the change
  // behind.
  EXPECT_EQ(call("PATCH", "/rest/v1/notes?select=title", Json{{"title", "Same"}}, oneBack, ann.token).status, 406);
  EXPECT_EQ(call("GET", "/rest/v1/notes?select=id&title=eq.Same", Json(), {}, ann.token).json(), Json::array());
}

TEST_F(DataApiTest, ConditionalPatchAnswersOnlyChangedRows) {
  const Json note = insertNote(ann, Json{{"title", "v1"}});
  const QString id = fromStd(note["id"].get<std::string>());
  // The update time serves as the version of the row: whoever patches names the time last seen,
  // and the filter matches only while that is still current.
  const QString seen = fromStd(note["updated_at"].get<std::string>());
  const QList<QPair<QByteArray, QByteArray>> representation = {{"Prefer", "return=representation"}};

  // The time ends in +00:00, and a bare plus in a query can be read as a space, so it is
  // percent-encoded.
  const HttpAnswer first = call("PATCH", "/rest/v1/notes?id=eq." + id + "&updated_at=eq." + QUrl::toPercentEncoding(seen) + "&select=updated_at",
                                Json{{"title", "v2"}}, representation, ann.token);
  ASSERT_EQ(first.status, 200);
  ASSERT_EQ(first.json().size(), 1u);
  const QString next = fromStd(first.json()[0]["updated_at"].get<std::string>());
  // The time must move forward with each change. If it stayed the same, the stale patch below
  // would match and overwrite v2.
  EXPECT_GT(*UtcTime::parseIso(next), *UtcTime::parseIso(seen));

  // A second device still holding the old time changes nothing.
  const HttpAnswer stale = call("PATCH", "/rest/v1/notes?id=eq." + id + "&updated_at=eq." + QUrl::toPercentEncoding(seen) + "&select=updated_at",
                                Json{{"title", "v3"}}, representation, ann.token);
  // A lost race is no error: it shows as 200 with an empty list, which the client has to check
  // for.
  EXPECT_EQ(stale.status, 200);
  EXPECT_EQ(stale.json(), Json::array());
  // The same instant written another way still matches.
  const QString sameInstant = UtcTime::parseIso(next)->toIsoMicros();
  const HttpAnswer z = call("PATCH", "/rest/v1/notes?id=eq." + id + "&updated_at=eq." + QUrl::toPercentEncoding(sameInstant),
                            Json{{"title", "v4"}}, {}, ann.token);
  // Without return=representation the answer has no body, and 204 would also come if no row had
  // matched. The read that follows shows that v4 was written.
  EXPECT_EQ(z.status, 204);
  EXPECT_EQ(call("GET", "/rest/v1/notes?select=title", Json(), {}, ann.token).json()[0]["title"], "v4");
}

TEST_F(DataApiTest, UpsertMergesIntoTheExistingRow) {
  const QString id = QStringLiteral("22222222-2222-4222-8222-222222222222");
  const QList<QPair<QByteArray, QByteArray>> merge = {{"Prefer", "return=representation,resolution=merge-duplicates"}};
  // No row has this id yet, so the merge works as an insert. The client sends both times, but only
  // created_at is kept, rewritten with six digits; updated_at remains the server's own.
  const HttpAnswer created = call("POST", "/rest/v1/notes?select=title,locked,created_at,updated_at",
                                  Json{{"id", toStd(id)}, {"title", "one"}, {"locked", true},
                                       {"created_at", "2024-01-01T00:00:00.000Z"}, {"updated_at", "2001-01-01T00:00:00Z"}},
                                  merge, ann.token);
  ASSERT_EQ(created.status, 201) << created.body.toStdString();
  EXPECT_EQ(created.json()[0]["created_at"], "2024-01-01T00:00:00.000000+00:00");
  EXPECT_NE(created.json()[0]["updated_at"], "2001-01-01T00:00:00.000000+00:00");
  // Only the title is sent, so locked has to stay true from the first request. A merge into an
  // existing row answers 201 too.
  const HttpAnswer merged = call("POST", "/rest/v1/notes?select=title,locked", Json{{"id", toStd(id)}, {"title", "two"}}, merge, ann.token);
  ASSERT_EQ(merged.status, 201);
  EXPECT_EQ(merged.json(), Json::array({Json{{"title", "two"}, {"locked", true}}}));
  // The same id without the merge preference is a conflict, 409 with code 23505.
  const HttpAnswer duplicate = call("POST", "/rest/v1/notes", Json{{"id", toStd(id)}, {"title", "three"}}, {}, ann.token);
  EXPECT_EQ(duplicate.status, 409);
  EXPECT_EQ(duplicate.json()["code"], "23505");

  // note_opens is unique on (user_id, note_id); the owner comes from the token.
  const QList<QPair<QByteArray, QByteArray>> opens = {{"Prefer", "resolution=merge-duplicates"}};
  // Both requests name the same pair, so the second has to update the row of the first.
  // on_conflict says which columns decide that, as no primary key is sent.
  for (const char *at : {"2024-05-01T10:00:00Z", "2024-05-02T10:00:00Z"}) {
    const HttpAnswer a = call("POST", "/rest/v1/note_opens?on_conflict=user_id,note_id",
                              Json{{"user_id", toStd(ann.id)}, {"note_id", toStd(id)}, {"opened_at", at}}, opens, ann.token);
    EXPECT_EQ(a.status, 201) << a.body.toStdString();
  }
  const Json rows = call("GET", "/rest/v1/note_opens?select=note_id,opened_at", Json(), {}, ann.token).json();
  // Comparing the whole list also shows that there is one row and not two, holding the later time.
  EXPECT_EQ(rows, Json::array({Json{{"note_id", toStd(id)}, {"opened_at", "2024-05-02T10:00:00.000000+00:00"}}}));
}

TEST_F(DataApiTest, EqualUpdateTimesPageWithTheKeyset) {
  // With the clock set and strict times off, the three notes get the same updated_at, and only the
  // id can put them in order.
  backend->setServerTime(UtcTime::fromMillis(1'714'557'630'123));
  backend->setStrictlyIncreasingTimes(false);
  for (int i = 0; i < 3; ++i) insertNote(ann, Json{{"title", "n" + std::to_string(i)}});
  const Json all = call("GET", "/rest/v1/notes?select=id,updated_at&order=updated_at.asc,id.asc", Json(), {}, ann.token).json();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]["updated_at"], all[2]["updated_at"]);
  const QString t = fromStd(all[0]["updated_at"].get<std::string>());
  const QString firstId = fromStd(all[0]["id"].get<std::string>());
  // Selects what comes after the first row in the order (updated_at, id): a later time, or the
  // same time with a greater id. A filter on the time alone would return none of the two rows
  // left, as all three times are equal. The quotes keep dots and colons in the values from being
  // read as syntax.
  const QString keyset = QStringLiteral("(updated_at.gt.\"%1\",and(updated_at.eq.\"%1\",id.gt.\"%2\"))").arg(t, firstId);
  const HttpAnswer page = call("GET", "/rest/v1/notes?select=id&owner_id=eq." + ann.id + "&or=" + QUrl::toPercentEncoding(keyset) +
                                          "&order=updated_at.asc,id.asc&limit=200", Json(), {}, ann.token);
  ASSERT_EQ(page.status, 200) << page.body.toStdString();
  EXPECT_EQ(page.json(), Json::array({Json{{"id", all[1]["id"]}}, Json{{"id", all[2]["id"]}}}));

  // The clock is not set again; with strict times on, two notes made one after the other must
  // still get different, rising times.
  backend->setStrictlyIncreasingTimes(true);
  const Json a = insertNote(ann, Json{{"title", "a"}}), b = insertNote(ann, Json{{"title", "b"}});
  EXPECT_LT(*UtcTime::parseIso(fromStd(a["updated_at"].get<std::string>())), *UtcTime::parseIso(fromStd(b["updated_at"].get<std::string>())));
}

// Ids reach the server as filters, inside lists and logic groups, in bodies and as arguments of
// functions, and each way must answer 400 with code 22P02. neq and not.eq matter because a plain
// text comparison would find every row unequal to the malformed id and return them all.
TEST_F(DataApiTest, MalformedIdsAreBadRequestsWhereverTheyAppear) {
  struct Case {
    QByteArray method;
    QString path;
    Json body;
  };
  const Case cases[] = {
      {"GET", "notes?select=id&id=eq.not-a-uuid", Json()},
      {"GET", "notes?select=id&id=neq.not-a-uuid", Json()},
      {"GET", "notes?select=id&folder_id=in.(not-a-uuid)", Json()},
      {"GET", "notes?select=id&or=(id.eq.not-a-uuid,title.eq.x)", Json()},
      {"GET", "notes?select=id&id=not.eq.not-a-uuid", Json()},
      {"GET", "notes?select=id&id=gt.not-a-uuid", Json()},
      {"PATCH", "notes?id=eq.not-a-uuid", Json{{"title", "x"}}},
      {"DELETE", "notes?id=eq.not-a-uuid", Json()},
      {"POST", "notes", Json{{"folder_id", "not-a-uuid"}}},
      {"POST", "rpc/note_backlinks", Json{{"target", "not-a-uuid"}}},
      {"POST", "rpc/folder_images", Json{{"p_folder_id", "not-a-uuid"}}},
      {"GET", "rpc/folder_images?p_folder_id=not-a-uuid", Json()},
      {"POST", "rpc/force_note_version", Json{{"p_note_id", "not-a-uuid"}}},
      {"POST", "rpc/create_note_in_shared_folder", Json{{"p_folder_id", "not-a-uuid"}}},
      {"POST", "rpc/create_folder_in_shared_folder", Json{{"p_parent_id", "not-a-uuid"}}},
      {"POST", "rpc/soft_delete_shared_folder", Json{{"target", "not-a-uuid"}}},
  };
  for (const Case &c : cases) {
    const HttpAnswer a = call(c.method, "/rest/v1/" + c.path, c.body, {}, ann.token);
    EXPECT_EQ(a.status, 400) << c.method.toStdString() << ' ' << c.path.toStdString() << ' ' << a.body.toStdString();
    // A body that is not an object is compared as a null value, so it fails the expectation
    // instead of being indexed by key.
    EXPECT_EQ(a.json().is_object() ? a.json()["code"] : Json(), "22P02") << c.path.toStdString();
  }
}

}  // namespace
