/*
 * Checks the requests that DataQuery and keysetPageQuery produce, and how answers and failures
 * come back to the caller. Every test builds a TestBackend: its client sends to a local recorder,
 * which keeps requests in arrival order and answers through the test's handler, while await runs
 * the event loop until the task ends. Queries can also be inspected unsent through method(), url()
 * and headers(). Timeouts are reached by advancing backend.clock by hand, so a test must first see
 * its request arrive and only then move the clock.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTest>
#include <algorithm>

#include "app/backend/backend_errors.h"
#include "app/backend/data_query.h"
#include "app/backend/http_call.h"
#include "app/backend/keyset_page.h"
#include "tests/support/await_task.h"
#include "tests/app/backend/test_backend.h"

// Looks at both the raw query and the decoded value. The decoded value alone would hide a bare
// "+", because param() undoes percent escapes only and leaves "+" as it is, while a server may
// read it as a space and so change the time offset.
TEST(DataQuery, ValuesArriveAsWrittenWhateverTheyHold) {
  struct Case {
    QString value;
    QByteArray encodedPart;  // must appear in the raw query
  };
  const Case cases[] = {
      {QStringLiteral("2024-05-01T10:00:00.123456+02:00"), "%2B02:00"},
      {QStringLiteral("a&b=c"), "a%26b%3Dc"},
      {QStringLiteral("50% off"), "50%25%20off"},
      {QStringLiteral("#tag"), "%23tag"},
      {QStringLiteral("quote\"d"), "quote%22d"},
      {QStringLiteral("ünï"), "%C3%BCn%C3%AF"},
  };
  TestBackend backend([](const RecordedRequest &) { return CannedReply::json(Json::array()); });
  for (const Case &c : cases) {
    // The recorder is shared by all cases. Without this the count below would be 2 in the second
    // case, and first() would still hold the request of the first.
    backend.recorder.clear();
    await(backend.client->from(QStringLiteral("notes")).select(QStringLiteral("id")).eq(QStringLiteral("updated_at"), c.value).rows());
    // ASSERT rather than EXPECT, since first() on an empty list is not allowed.
    ASSERT_EQ(backend.recorder.requests().size(), 1);
    const RecordedRequest &r = backend.recorder.requests().first();
    EXPECT_TRUE(r.query.contains(c.encodedPart)) << r.query.constData();
    // Rules out "+" for a space as well: "50% off" has to arrive with %20.
    EXPECT_FALSE(r.query.contains('+')) << r.query.constData();
    EXPECT_EQ(r.param(QStringLiteral("updated_at")), QStringLiteral("eq.") + c.value);
  }
}

TEST(DataQuery, BuildsTheDataApiSyntax) {
  TestBackend backend;
  struct Case {
    const char *name;
    std::function<DataQuery(BackendClient &)> build;
    QByteArray method;
    // Compared as one string, so the order of the parameters counts too.
    QString query;  // decoded
    QByteArray prefer;
    QByteArray accept;
  };
  const Case cases[] = {
      {"order without direction is descending, nulls last",
       [](BackendClient &c) {
         DataQuery q = c.from(QStringLiteral("folders"));
         // Both bounds of range() are included: 1000 to 1999 gives offset=1000 and
         // limit=1999-1000+1=1000. The chain changes q in place, which is why its result can be
         // dropped and q returned.
         q.select().order(QStringLiteral("name"), Order::asc).order(QStringLiteral("id")).range(1000, 1999);
         return q;
       },
       "GET", QStringLiteral("select=*&order=name.asc.nullslast,id.desc.nullslast&offset=1000&limit=1000"), "",
       "application/json"},
      {"in-list quotes only values that need it",
       [](BackendClient &c) {
         DataQuery q = c.from(QStringLiteral("notes"));
         // A comma separates the items of the list, so an unquoted b,c would be read as two values
         // and the filter would match three ids instead of two.
         q.select(QStringLiteral("id")).in(QStringLiteral("id"), {QStringLiteral("a"), QStringLiteral("b,c")});
         return q;
       },
       "GET", QStringLiteral("select=id&id=in.(a,\"b,c\")"), "", "application/json"},
      {"conditional update answers the changed rows",
       [](BackendClient &c) {
         DataQuery q = c.from(QStringLiteral("notes"));
         // The second eq() makes the update conditional: once the row carries another updated_at,
         // no row matches and nothing is overwritten. select() is called last here yet comes first
         // in the query, and it is what turns the Prefer header into return=representation.
         q.update(Json{{"title", "x"}}).eq(QStringLiteral("id"), QStringLiteral("n1")).eq(QStringLiteral("updated_at"), QStringLiteral("2024-01-01T00:00:00.000001Z")).select(QStringLiteral("updated_at"));
         return q;
       },
       "PATCH", QStringLiteral("select=updated_at&id=eq.n1&updated_at=eq.2024-01-01T00:00:00.000001Z"),
       "return=representation", "application/json"},
      {"upsert merges duplicates on the given columns",
       [](BackendClient &c) {
         DataQuery q = c.from(QStringLiteral("note_opens"));
         // Without a select() the answer carries no rows, hence return=minimal in front of the
         // merge rule.
         q.upsert(Json::object(), QStringLiteral("user_id,note_id"));
         return q;
       },
       "POST", QStringLiteral("on_conflict=user_id,note_id"), "return=minimal,resolution=merge-duplicates",
       "application/json"},
      {"insert only where the key is free",
       [](BackendClient &c) {
         DataQuery q = c.from(QStringLiteral("notes"));
         // Differs from the upsert above in its resolution: a row that already has this key stays
         // as it is. No on_conflict is sent.
         q.insertIfAbsent(Json{{"id", "n1"}}).select(QStringLiteral("updated_at"));
         return q;
       },
       "POST", QStringLiteral("select=updated_at"), "return=representation,resolution=ignore-duplicates",
       "application/json"},
      {"single row",
       [](BackendClient &c) {
         DataQuery q = c.from(QStringLiteral("notes"));
         // single() shows only in the Accept header; the query gets no limit.
         q.select(QStringLiteral("content")).eq(QStringLiteral("id"), QStringLiteral("n1")).single();
         return q;
       },
       "GET", QStringLiteral("select=content&id=eq.n1"), "", "application/vnd.pgrst.object+json"},
      {"exact count without rows",
       [](BackendClient &c) {
         DataQuery q = c.from(QStringLiteral("notes"));
         // A HEAD answer has no body, so the count has to come from the response headers.
         q.select(QStringLiteral("id")).count(true);
         return q;
       },
       "HEAD", QStringLiteral("select=id"), "count=exact", "application/json"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DataQuery q = c.build(*backend.client);
    EXPECT_EQ(q.method(), c.method);
    // The query is taken fully encoded and then decoded once. Starting from a partly decoded form
    // could decode a value twice.
    EXPECT_EQ(QUrl::fromPercentEncoding(q.url().query(QUrl::FullyEncoded).toUtf8()), c.query);
    // Both start empty, so a header the query does not set equals the "" in the table.
    QByteArray prefer, accept;
    for (const auto &[k, v] : q.headers()) {
      if (k == "Prefer") prefer = v;
      if (k == "Accept") accept = v;
    }
    EXPECT_EQ(prefer, c.prefer);
    EXPECT_EQ(accept, c.accept);
  }
}

TEST(DataQuery, ASilentServerIsLeftAfterTheTransferTimeOutAndAnAbortEndsTheRequestAtOnce) {
  TestBackend backend([](const RecordedRequest &) { return CannedReply{0, {}, {}, true}; });
  auto silent = backend.client->from(QStringLiteral("notes")).select().rows();
  // The clock may move only once the server holds the request; the 30000 ms are real time and just
  // limit a failing run.
  ASSERT_TRUE(QTest::qWaitFor([&] { return backend.recorder.hangingCount() == 1; }, 30000));
  // Tests the edge: one millisecond before the limit the task still waits, and the next one ends
  // it.
  backend.clock.advance(backendTransferTimeoutMs - 1);
  EXPECT_FALSE(silent.isReady());
  backend.clock.advance(1);
  EXPECT_THROW(await(std::move(silent)), NetworkError);

  auto abort = std::make_shared<RequestAbort>();
  auto abandoned = backend.client->from(QStringLiteral("notes")).select().abortWith(abort).rows();
  // The count reaches 2 because the timed-out request stays in the recorder's hanging list; only
  // answerHanging() takes entries out.
  ASSERT_TRUE(QTest::qWaitFor([&] { return backend.recorder.hangingCount() == 2; }, 30000));
  abort->abort();
  EXPECT_THROW(await(std::move(abandoned)), NetworkError);  // no time passed
  // A request whose holder has already given up is not sent at all.
  EXPECT_THROW(await(backend.client->from(QStringLiteral("notes")).select().abortWith(abort).rows()), NetworkError);
  EXPECT_EQ(backend.recorder.requests().size(), 2);
}

TEST(DataQuery, EscapesLikePatternsAndRejectsOddTableNames) {
  // The backslash itself is escaped along with "_" and "%", otherwise one in the input would act
  // as the escape for the character after it. The dot and "@" stay untouched.
  EXPECT_EQ(DataQuery::escapeLikePattern(QStringLiteral("a_b%c\\d@x.nl")), QStringLiteral("a\\_b\\%c\\\\d@x.nl"));
  TestBackend backend;
  // from() itself throws, before a query exists. A "?" in the name would start the query string
  // early, and "../" would climb out of the table path.
  EXPECT_THROW(backend.client->from(QStringLiteral("notes?select=*")), DataApiError);
  EXPECT_THROW(backend.client->from(QStringLiteral("../auth")), DataApiError);
}

TEST(DataQuery, ErrorAnswersBecomeDataApiErrors) {
  // The status comes from the HTTP answer and the code and message from its JSON. The null hint
  // must not upset the parsing, and the blanks around the message must survive.
  TestBackend backend([](const RecordedRequest &) {
    return CannedReply::json(Json{{"code", "PGRST116"}, {"message", "  JSON object requested  "}, {"details", "0 rows"}, {"hint", nullptr}}, 406);
  });
  try {
    await(backend.client->from(QStringLiteral("notes")).select().single().row());
    FAIL() << "no error";
  } catch (const DataApiError &e) {
    EXPECT_EQ(e.status(), 406);
    EXPECT_EQ(e.code(), QStringLiteral("PGRST116"));
    EXPECT_EQ(e.message(), QStringLiteral("  JSON object requested  "));
  }
}

// A server that applies the keyset condition the way the data API does, over rows whose update
// times repeat (and carry a "+" offset).
TEST(KeysetPaging, EqualUpdateTimesAreNeitherLostNorRepeatedAcrossPages) {
  struct Row {
    QString time, id;
  };
  const QList<Row> rows = {
      {"2024-05-01T10:00:00.000001+00:00", "a"}, {"2024-05-01T10:00:00.000001+00:00", "b"},
      {"2024-05-01T10:00:00.000001+00:00", "c"}, {"2024-05-01T10:00:00.000002+00:00", "a"},
      {"2024-05-01T10:00:00.000002+00:00", "d"}, {"2024-05-01T10:00:00.000003+00:00", "e"},
  };
  // Accepts just the one filter shape the paging should send. Anything else gets a 400, which
  // makes the await below throw instead of returning wrong rows.
  static const QRegularExpression keyset(QString::fromLatin1(
      R"re(^\(updated_at\.gt\."([^"]*)",and\(updated_at\.eq\."([^"]*)",id\.gt\."([^"]*)"\)\)$)re"));
  TestBackend backend([&](const RecordedRequest &r) {
    const auto match = keyset.match(r.param(QStringLiteral("or")).value_or(QString()));
    if (!match.hasMatch() || r.param(QStringLiteral("owner_id")) != QStringLiteral("eq.u1"))
      return CannedReply::json(Json{{"message", "bad filter"}}, 400);
    const QString t = match.captured(1), i = match.captured(3);
    const int limit = r.param(QStringLiteral("limit"))->toInt();
    Json page = Json::array();
    // After the first page the cursor is (...01, b), so the second holds c of the same time and
    // then a of ...02. Comparing the time alone would lose c with ">" and repeat a and b with
    // ">=".
    for (const Row &row : rows)  // already in (updated_at, id) order
      if ((row.time > t || (row.time == t && row.id > i)) && int(page.size()) < limit)
        page.push_back(Json{{"id", toStd(row.id)}, {"updated_at", toStd(row.time)}});
    return CannedReply::json(page);
  });
  // Sorts before every row above, so the first page starts at the beginning.
  KeysetCursor cursor{QStringLiteral("1970-01-01T00:00:00.000Z"), QStringLiteral("00000000-0000-0000-0000-000000000000")};
  QStringList seen;
  for (;;) {
    const Json page = await(keysetPageQuery(*backend.client, QStringLiteral("notes"), QStringLiteral("id,updated_at"),
                                            QStringLiteral("u1"), cursor, 2)
                                .rows());
    for (const Json &row : page) {
      // The last seven characters keep the final digit of the time, as in "1+00:00". The id alone
      // would not do, since a occurs under two different times.
      seen << jsonString(row, "updated_at").right(7) + jsonString(row, "id");
      // Advancing on every row leaves the cursor at the last row of the page, where the next one
      // has to continue.
      cursor.advance(row);
    }
    if (page.size() < 2) break;
  }
  EXPECT_EQ(seen, (QStringList{"1+00:00a", "1+00:00b", "1+00:00c", "2+00:00a", "2+00:00d", "3+00:00e"}));
  // Six rows in pages of two: the full last page is followed by one more, empty request.
  EXPECT_EQ(backend.recorder.requests().size(), 4);
  EXPECT_EQ(backend.recorder.requests().first().param(QStringLiteral("order")),
            QStringLiteral("updated_at.asc.nullslast,id.asc.nullslast"));
}
