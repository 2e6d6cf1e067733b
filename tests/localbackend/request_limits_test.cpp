/*
 * Sends requests that are too deep, too long or malformed to a running backend and checks the
 * status and shape of the answers, then sends large but permitted ones that must still work. Small
 * builders make nested bodies and filter strings, and getNotes turns a filter into a read of the
 * notes table. Bodies given as Json go through call, exact bytes with chosen headers through
 * callRaw, and hand-written heads through exchangeBytes, which lets a test stop before the body.
 * After some refusals a read of the notes table confirms that no row was stored.
 */
#include <QUrl>
#include <gtest/gtest.h>

#include "localbackend/http_server.h"
#include "localbackend/route_bodies.h"
#include "localbackend/rest_query.h"
#include "tests/localbackend/backend_fixture.h"

namespace {

class RequestLimitsTest : public BackendTest {
 protected:
  // The brackets balance, so the text is well-formed JSON and only its depth is unusual: nested(3)
  // gives [[[1]]].
  static QByteArray nested(int depth, const QByteArray &inner = "1") {
    return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
  }
  // A filter of `depth` logic groups inside each other.
  static QString nestedOr(int depth, const QString &group = QStringLiteral("or")) {
    QString tree = QStringLiteral("title.eq.x");
    // Starts at 1 because the return line adds the outermost group itself. nestedOr(2) gives
    // or=(or(title.eq.a,title.eq.x)), so title.eq.x ends up in the innermost group and the outer
    // groups hold title.eq.a beside it.
    for (int i = 1; i < depth; ++i) tree = QStringLiteral("%1(title.eq.a,%2)").arg(group, tree);
    return group + QStringLiteral("=(") + tree + QLatin1Char(')');
  }
  // `depth` groups inside each other, each with `width` conditions besides the group inside it.
  static QString nestedWideOr(int depth, int width) {
    QStringList terms;
    for (int i = 0; i < width; ++i) terms << QStringLiteral("title.eq.t%1").arg(i);
    QString tree = terms.join(QLatin1Char(','));
    // The inner group comes first and the same conditions follow it on each level. nestedWideOr(2,
    // 2) gives or=(or(title.eq.t0,title.eq.t1),title.eq.t0,title.eq.t1), so the total is depth
    // times width, here 4 conditions.
    for (int i = 1; i < depth; ++i) tree = QStringLiteral("or(%1),%2").arg(tree, terms.join(QLatin1Char(',')));
    return QStringLiteral("or=(") + tree + QLatin1Char(')');
  }
  static QString flatOr(int terms) {
    QStringList items;
    // Numbers run from 0 to terms - 1, so flatOr(1500) ends with title.eq.t1499.
    for (int i = 0; i < terms; ++i) items << QStringLiteral("title.eq.t%1").arg(i);
    return QStringLiteral("or=(") + items.join(QLatin1Char(',')) + QLatin1Char(')');
  }
  // The characters that give a filter its structure stay unencoded, so one string may hold several
  // parameters joined by an ampersand. The fixed select=title comes first; a query that brings its
  // own select adds a second one.
  HttpAnswer getNotes(const QString &query, const QString &token) {
    return call("GET", "/rest/v1/notes?select=title&" + QString::fromLatin1(QUrl::toPercentEncoding(query, "=&,().")), Json(), {}, token);
  }
};

TEST_F(RequestLimitsTest, DeeplyNestedBodiesAreRefusedOnEveryPathThatReadsJson) {
  const User ann = signUp("ann@example.org");
  // 70,000 brackets on each side make about 140 KB, so the depth is extreme while the body stays
  // small.
  const QByteArray deep = nested(70'000);
  // Apart from the deep value this is a complete sign-up, so the sign-in attempt further down
  // would succeed if the account had been created after all.
  const QByteArray deepMetadata = "{\"email\":\"deep@example.org\",\"password\":\"long enough\",\"data\":{\"x\":" + deep + "}}";
  struct Case {
    QByteArray method;
    QString path;
    QByteArray body;
    // Without a signed-in user the public key also goes into the Authorization header.
    bool signedIn;
  };
  // The deep value appears as the whole body, inside a field and as a row in an array, because a
  // route may parse its body before it looks at the fields.
  const Case cases[] = {
      {"POST", "/auth/v1/signup", deepMetadata, false},
      {"POST", "/auth/v1/token?grant_type=password", deep, false},
      {"PUT", "/auth/v1/user", "{\"data\":" + deep + "}", true},
      {"POST", "/rest/v1/notes", "{\"content\":" + deep + "}", true},
      {"POST", "/rest/v1/notes", "[" + deep + "]", true},
      {"PATCH", "/rest/v1/notes?title=eq.x", "{\"content\":" + deep + "}", true},
      {"POST", "/rest/v1/rpc/force_note_version", "{\"p_content\":" + deep + "}", true},
      {"POST", "/storage/v1/object/sign/attachments/" + ann.id + "/a.png", "{\"expiresIn\":60,\"transform\":" + deep + "}", true},
      {"POST", "/storage/v1/object/sign/attachments", "{\"expiresIn\":60,\"paths\":" + deep + "}", true},
      {"POST", "/storage/v1/object/list/attachments", "{\"prefix\":" + deep + "}", true},
      {"DELETE", "/storage/v1/object/attachments", "{\"prefixes\":" + deep + "}", true},
  };
  // The bodies go out as ready-made bytes, so the test itself never has to build or write out a
  // Json value of that depth.
  for (const Case &c : cases) {
    const HttpAnswer a = callRaw(c.method, c.path, c.body,
                                 {{"apikey", backend->apiKey().toUtf8()},
                                  {"Authorization", "Bearer " + (c.signedIn ? ann.token : backend->apiKey()).toUtf8()},
                                  {"Content-Type", "application/json"}});
    EXPECT_EQ(a.status, 400) << c.method.toStdString() << ' ' << c.path.toStdString() << ' ' << a.body.toStdString();
    EXPECT_TRUE(a.json().is_object()) << c.path.toStdString();
  }
  // Nothing was stored, and the server is still there.
  EXPECT_EQ(call("GET", "/rest/v1/notes?select=id", Json(), {}, ann.token).json(), Json::array());
  // Uses the address and password from the refused sign-up: 400 means that no such account exists.
  EXPECT_EQ(call("POST", "/auth/v1/token?grant_type=password", Json{{"email", "deep@example.org"}, {"password", "long enough"}}).status, 400);

  // Content nested as deeply as real documents get is stored and read back whole.
  Json content = Json::array({"leaf"});
  // Each turn adds an object and an array, so 200 turns around the first array give 401 levels.
  // The depth limit has to stay above that.
  for (int i = 0; i < 200; ++i) content = Json{{"children", Json::array({content})}};
  const HttpAnswer stored = call("POST", "/rest/v1/notes?select=content", Json{{"content", content}},
                                 {{"Prefer", "return=representation"}}, ann.token);
  // Stops here on failure, because the next line reads the first row of the answer.
  ASSERT_EQ(stored.status, 201) << stored.body.left(200).toStdString();
  EXPECT_EQ(stored.json()[0]["content"], content);
}

// Checks both sides of the filter bounds: ten nested groups are served and eleven are refused, and
// a list with one term more than maxFilterTerms is refused as well.
TEST_F(RequestLimitsTest, OversizedFiltersAnswerBadRequest) {
  const User ann = signUp("ann@example.org");
  // Gives the innermost condition of nestedOr one row to match.
  backend->insertAs(ann.id, "notes", Json{{"title", "x"}});
  struct Case {
    QString query;
    int status;
  };
  // Depth and width also count together. Ten levels pass on their own in nestedOr(10), and 1500
  // conditions pass in a flat list in the next test, but ten levels of 150 conditions, also 1500
  // in total, are refused. Three levels of 150 are served.
  const Case cases[] = {
      {nestedOr(11), 400},
      {nestedOr(100), 400},
      {nestedOr(3000), 400},
      {"or=(" + QStringList(QList<QString>(localbackend::maxFilterTerms + 1, QStringLiteral("a.eq."))).join(QLatin1Char(',')) + ")", 400},
      // Long lists in groups that are themselves nested deeply would be too deep for the database.
      {nestedWideOr(10, 150), 400},
      // Empty list items are values too: one byte each.
      {"title=in.(" + QString(40'000, QLatin1Char(',')) + ")", 400},
      {"select=" + QStringList(QList<QString>(3000, QStringLiteral("id"))).join(QLatin1Char(',')), 400},
      {"order=" + QStringList(QList<QString>(3000, QStringLiteral("id.asc"))).join(QLatin1Char(',')), 400},
      // Within the bounds the same shapes are served.
      {nestedOr(10), 200},
      {nestedOr(10, "not.or"), 200},
      {nestedOr(10, "not.and"), 200},
      {flatOr(400), 200},
      {nestedWideOr(3, 150), 200},
  };
  for (const Case &c : cases) {
    const HttpAnswer a = getNotes(c.query, ann.token);
    EXPECT_EQ(a.status, c.status) << c.query.left(60).toStdString() << ' ' << a.body.left(300).toStdString();
    // Refusals must carry the code of a query that can't be parsed, not that of a database error.
    // An answer that isn't an object is compared as null, so it fails the check instead of
    // throwing.
    if (c.status == 400) {
      EXPECT_EQ(a.json().is_object() ? a.json()["code"] : Json(), "PGRST100") << c.query.left(60).toStdString();
    }
  }
  // A status of 200 alone would not show that the filter was applied. Only the innermost
  // title.eq.x matches the row, so finding it proves that all ten levels were evaluated.
  EXPECT_EQ(getNotes(nestedOr(10), ann.token).json(), Json::array({Json{{"title", "x"}}}));
}

// Long lists must give right results, not just a good status, so the rows are chosen to show
// whether conditions at the start and at the end of a list count.
TEST_F(RequestLimitsTest, LongFlatListsOfConditionsAreAnswered) {
  const User ann = signUp("ann@example.org");
  // In flatOr(1500), t0 is the first condition and t1499 the last; x matches none of them.
  for (const char *title : {"x", "t1499", "t0"}) backend->insertAs(ann.id, "notes", Json{{"title", title}});
  // Each list holds 1499 conditions. No row has a title starting with u, so others matches nothing
  // and neqOthers matches every row, while notOthers excludes t1499 but neither t0 nor x.
  QStringList others, neqOthers, notOthers;
  for (int i = 1; i < 1500; ++i) {
    others << QStringLiteral("title.eq.u%1").arg(i);
    neqOthers << QStringLiteral("title.neq.u%1").arg(i);
    notOthers << QStringLiteral("title=neq.t%1").arg(i);
  }
  struct Case {
    QString query;
    QStringList titles;
  };
  // In the last case the and group can't be true, since a title can't equal several values at
  // once. That leaves x from the outer list and t0 from the inner or group, out of 3000
  // conditions. Cases that expect two rows ask for an order, because the titles are compared as a
  // sequence.
  const Case cases[] = {
      {flatOr(1500) + "&order=title", {"t0", "t1499"}},
      {"or=(title.eq.x," + others.join(QLatin1Char(',')) + ")", {"x"}},
      {"not.or=(title.eq.x," + others.join(QLatin1Char(',')) + ")&order=title", {"t0", "t1499"}},
      {"and=(title.neq.x," + neqOthers.join(QLatin1Char(',')) + ")&order=title", {"t0", "t1499"}},
      {notOthers.join(QLatin1Char('&')) + "&order=title", {"t0", "x"}},
      {"or=(title.eq.x,and(" + others.join(QLatin1Char(',')) + "),or(title.eq.t0," + others.join(QLatin1Char(',')) + "))&order=title",
       {"t0", "x"}},
  };
  for (const Case &c : cases) {
    const HttpAnswer a = getNotes(c.query, ann.token);
    // Leaves the test on a refusal, because the loop below reads the answer as an array of rows.
    ASSERT_EQ(a.status, 200) << c.query.left(60).toStdString() << ' ' << a.body.left(300).toStdString();
    QStringList titles;
    for (const Json &row : a.json()) titles << fromStd(row["title"].get<std::string>());
    EXPECT_EQ(titles, c.titles) << c.query.left(60).toStdString();
  }
}

TEST_F(RequestLimitsTest, ABodyOverTheLimitIsAnsweredNotReset) {
  const User ann = signUp("ann@example.org");
  // One MiB past the limit leaves plenty to write after the server can already tell that the body
  // is too large.
  const qint64 over = localbackend::dataBodyBytes + 1024 * 1024;
  // Sent by a client library, which is still writing when the refusal comes.
  const HttpAnswer sent = callRaw("POST", "/rest/v1/notes", QByteArray(over, ' '),
                                  {{"apikey", backend->apiKey().toUtf8()},
                                   {"Authorization", "Bearer " + ann.token.toUtf8()},
                                   {"Content-Type", "application/json"}});
  // A body of nothing but spaces isn't valid JSON either, so 413 rather than 400 shows that its
  // size was judged first.
  EXPECT_EQ(sent.status, 413);
  EXPECT_TRUE(sent.json().contains("message")) << sent.body.toStdString();
  // In chunks, where only the second one's size tells that the body is too large.
  const QByteArray piece(localbackend::dataBodyBytes, ' ');
  // The first chunk is one space and the second is exactly as long as the limit, so neither is too
  // large alone and the sum is one byte over. Chunk sizes are written in hexadecimal, as HTTP
  // requires.
  const QByteArray chunked = "1\r\n \r\n" + QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
  const HttpAnswer inChunks = exchangeBytes(requestHead("POST", "/rest/v1/notes", ann.token) +
                                            "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                            chunked + "0\r\n\r\n");
  EXPECT_EQ(inChunks.status, 413);
  EXPECT_TRUE(inChunks.json().contains("message")) << inChunks.body.toStdString();
  // Nothing was stored, and the server goes on.
  EXPECT_EQ(call("GET", "/rest/v1/notes?select=id", Json(), {}, ann.token).json(), Json::array());
}

// Pins the body limit of each kind of route by announcing one byte too many. Raising or lowering a
// limit means checking its constant here.
TEST_F(RequestLimitsTest, EachRouteRefusesABodyBeyondWhatItTakesBeforeReadingIt) {
  const User ann = signUp("ann@example.org");
  struct Case {
    QByteArray method;
    QString path;
    qint64 length;  // just past what the route takes
  };
  // The first five entries take no body at all, unknown paths included, so a length of 1 is
  // already too much for them.
  const Case cases[] = {
      {"GET", "/auth/v1/health", 1},
      {"GET", "/downloads/mac.json", 1},
      {"GET", "/rest/v1/notes?select=id", 1},
      {"DELETE", "/rest/v1/notes?id=eq.x", 1},
      {"POST", "/nowhere", 1},
      {"POST", "/auth/v1/authorize", localbackend::formBodyBytes + 1},
      {"POST", "/auth/v1/token?grant_type=password", localbackend::smallBodyBytes + 1},
      {"POST", "/storage/v1/object/sign/attachments", localbackend::smallBodyBytes + 1},
      {"POST", "/functions/v1/mermaid-render", localbackend::smallBodyBytes + 1},
      {"POST", "/functions/v1/contact-submit", localbackend::contactBodyBytes + 1},
      {"POST", "/rest/v1/notes", localbackend::dataBodyBytes + 1},
      {"POST", "/storage/v1/object/attachments/" + ann.id + "/film.bin", localbackend::uploadBodyBytes + 1},
  };
  for (const Case &c : cases) {
    // Only the head is sent: the answer must not wait for the body.
    const HttpAnswer a = exchangeBytes(requestHead(c.method, c.path, ann.token) + "Content-Length: " +
                                       QByteArray::number(c.length) + "\r\n\r\n");
    EXPECT_EQ(a.status, 413) << c.method.toStdString() << ' ' << c.path.toStdString();
  }
}

TEST_F(RequestLimitsTest, BodiesAsLargeAsTheAppSendsAreTaken) {
  const User ann = signUp("ann@example.org");
  // Each body as long as the largest the app sends on its route (the space is JSON's own, so the
  // server's work stays small): a note of 100,000 blocks with its search text is 28 MB, and the
  // contact form's attachment of 10 MiB is 14 MB in Base64.
  struct Case {
    QString path;
    Json body;
    // Length of the whole body after padding, not of the padding.
    qint64 bytes;
    int status;
  };
  const Case cases[] = {
      {"/rest/v1/notes", Json{{"title", "long"}}, 28'000'000, 201},
      {"/functions/v1/contact-submit", Json{{"type", "problem"}, {"subject", "Crash"}, {"body", "See the log."}}, 14'000'000, 200},
  };
  for (const Case &c : cases) {
    QByteArray body = QByteArray::fromStdString(c.body.dump());
    // Trailing spaces leave the parsed value unchanged, so the full length is read while only a
    // tiny document is stored.
    body.append(c.bytes - body.size(), ' ');
    const HttpAnswer a = callRaw("POST", c.path, body,
                                 {{"apikey", backend->apiKey().toUtf8()},
                                  {"Authorization", "Bearer " + ann.token.toUtf8()},
                                  {"Content-Type", "application/json"}});
    EXPECT_EQ(a.status, c.status) << c.path.toStdString() << ' ' << a.body.left(200).toStdString();
  }
}

TEST_F(RequestLimitsTest, RefusalsBeforeRoutingCarryAJsonBody) {
  struct Case {
    // The exact bytes to send, since several of these requests could not come from a proper
    // client.
    QByteArray request;
    int status;
  };
  // The statuses tell the reasons apart: 413 for the announced length, 401 for a missing user, 431
  // for a header of 70,000 bytes, 501 for a transfer coding the server doesn't support, and 400
  // for a request line without a version, a length that isn't a number or a chunk size that isn't
  // hexadecimal.
  const Case cases[] = {
      {requestHead("POST", "/auth/v1/signup") + "Content-Length: 100000000\r\nConnection: close\r\n\r\n", 413},
      // A write nobody may make is answered before its body.
      {requestHead("POST", "/rest/v1/notes") + "Content-Length: 1000\r\n\r\n", 401},
      {requestHead("GET", "/rest/v1/notes") + "X-Filler: " + QByteArray(70'000, 'a') + "\r\n\r\n", 431},
      {"GET /rest/v1/notes\r\n\r\n", 400},
      {requestHead("POST", "/rest/v1/notes") + "Content-Length: ten\r\n\r\n", 400},
      {requestHead("POST", "/rest/v1/notes") + "Transfer-Encoding: gzip\r\n\r\n", 501},
      {requestHead("POST", "/auth/v1/signup") + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
  };
  for (const Case &c : cases) {
    const HttpAnswer a = exchangeBytes(c.request);
    EXPECT_EQ(a.status, c.status) << c.request.left(40).toStdString();
    // Compared in full, so a change to the charset part breaks this test too.
    EXPECT_EQ(a.header("Content-Type"), "application/json; charset=utf-8") << c.status;
    EXPECT_TRUE(a.json().contains("message")) << a.body.toStdString();
  }
}

TEST_F(RequestLimitsTest, ChunkedBodiesAreReadWhole) {
  const User ann = signUp("ann@example.org");
  const QByteArray body = R"({"title":"sent in pieces","content":{"text":"abc"}})";
  QByteArray chunked;
  // The body has 51 bytes, which makes seven chunks of 7 and a last one of 2. The cuts fall inside
  // words and keys, so a lost or doubled byte would spoil the JSON or the title.
  for (qsizetype at = 0; at < body.size(); at += 7) {
    const QByteArray piece = body.mid(at, 7);
    // The extension after the size is legal in HTTP and must be skipped, not taken for part of the
    // number or of the data.
    chunked += QByteArray::number(piece.size(), 16) + ";ext=1\r\n" + piece + "\r\n";
  }
  // A chunk of size zero ends the body; the trailer line after it belongs to neither the body nor
  // the next request.
  chunked += "0\r\nX-Trailer: ignored\r\n\r\n";
  const HttpAnswer a = exchangeBytes(requestHead("POST", "/rest/v1/notes?select=title", ann.token) +
                                     "Prefer: return=representation\r\nContent-Type: application/json\r\n"
                                     "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + chunked);
  ASSERT_EQ(a.status, 201) << a.body.toStdString();
  EXPECT_EQ(a.json(), Json::array({Json{{"title", "sent in pieces"}}}));
}

}  // namespace
