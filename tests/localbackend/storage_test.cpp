/*
 * Exercises the local backend's object storage, its fault injection and its multipart parser,
 * largely by sending HTTP requests and checking status, headers and body. Storage tests upload
 * under a path that starts with the owner's id, then read, list, sign or delete it as the owner,
 * as another user or with no session at all. Fault tests first set a rule on the backend and then
 * watch which requests it touches. The latency test builds its own server because it needs a fake
 * clock, and the parser test calls the parser directly with no server.
 */
#include <gtest/gtest.h>

#include <QEventLoop>

#include "localbackend/multipart_form.h"
#include "localbackend/token_signer.h"
#include "tests/localbackend/backend_fixture.h"
#include "tests/support/fake_clock.h"

namespace {

class StorageTest : public BackendTest {};

TEST_F(StorageTest, UploadDownloadSignAndDelete) {
  const User ann = signUp("ann@example.org");
  const User bob = signUp("bob@example.org");
  const QString path = ann.id + QStringLiteral("/0cc175b9c0f1b6a831c399e269772661.png");
  const QString url = "/storage/v1/object/attachments/" + path;
  // The upsert argument becomes the x-upsert header, which decides whether an existing object may
  // be replaced.
  const auto upload = [&](const User &u, const QByteArray &bytes, const QByteArray &upsert) {
    return callRaw("POST", url, bytes,
                   {{"apikey", backend->apiKey().toUtf8()}, {"Authorization", "Bearer " + u.token.toUtf8()},
                    {"Content-Type", "image/png"}, {"cache-control", "max-age=3600"}, {"x-upsert", upsert}});
  };
  const HttpAnswer first = upload(ann, "first", "false");
  ASSERT_EQ(first.status, 200) << first.body.toStdString();
  EXPECT_EQ(first.json()["Key"], toStd("attachments/" + path));
  // The path is taken by now, so an upload without upsert is a conflict; the next one replaces the
  // bytes.
  EXPECT_EQ(upload(ann, "again", "false").status, 409);
  EXPECT_EQ(upload(ann, "second", "true").status, 200);
  // Only the user named by the first segment may write there.
  const HttpAnswer foreign = upload(bob, "evil", "true");
  EXPECT_EQ(foreign.status, 403);
  // The storage error body carries the status as a string, not as a number.
  EXPECT_EQ(foreign.json()["statusCode"], "403");

  // Both routes must serve the same object. The body "second" also proves that neither the
  // conflicting upload nor Bob's refused one changed it.
  for (const QString &route : QStringList{url, "/storage/v1/object/authenticated/attachments/" + path}) {
    const HttpAnswer got = call("GET", route, Json(), {}, ann.token);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, "second");
    EXPECT_EQ(got.header("Content-Type"), "image/png");
    // A reader without rights gets 404, the same answer as for an object that does not exist.
    EXPECT_EQ(call("GET", route, Json(), {}, bob.token).status, 404);
  }

  const HttpAnswer signedAnswer = call("POST", "/storage/v1/object/sign/attachments/" + path, Json{{"expiresIn", 3600}}, {}, ann.token);
  ASSERT_EQ(signedAnswer.status, 200);
  const QString signedUrl = fromStd(signedAnswer.json()["signedURL"].get<std::string>());
  // The signed address is relative to "/storage/v1", so that prefix is put in front before each
  // use.
  EXPECT_TRUE(signedUrl.startsWith("/object/sign/attachments/")) << signedUrl.toStdString();
  // No API key and no session are sent: the token in the address is enough.
  EXPECT_EQ(callRaw("GET", "/storage/v1" + signedUrl, {}, {}).body, "second");
  // The token is bound to the path it was signed for, so changing ".png" to ".gif" while keeping
  // the token gives 400.
  QString tampered = signedUrl;
  tampered.replace(".png", ".gif");
  EXPECT_EQ(callRaw("GET", "/storage/v1" + tampered, {}, {}).status, 400);
  // Asking for a transform moves the signed address to the render route, which must be served as
  // well.
  const HttpAnswer thumb = call("POST", "/storage/v1/object/sign/attachments/" + path,
                                Json{{"expiresIn", 3600}, {"transform", {{"width", 320}, {"height", 320}, {"resize", "contain"}}}}, {}, ann.token);
  const QString thumbUrl = fromStd(thumb.json()["signedURL"].get<std::string>());
  EXPECT_TRUE(thumbUrl.startsWith("/render/image/sign/attachments/")) << thumbUrl.toStdString();
  EXPECT_EQ(callRaw("GET", "/storage/v1" + thumbUrl, {}, {}).status, 200);

  // A ".." segment must not lead to an object; which error is given is left open.
  const HttpAnswer badPath = call("GET", "/storage/v1/object/attachments/" + ann.id + "/../x", Json(), {}, ann.token);
  EXPECT_NE(badPath.status, 200);

  // Deleting what one may not delete is no error: the answer lists the removed objects, here none.
  // Ann's identical request then lists one, which shows that Bob's left the object in place.
  EXPECT_EQ(call("DELETE", "/storage/v1/object/attachments", Json{{"prefixes", {toStd(path)}}}, {}, bob.token).json(), Json::array());
  const HttpAnswer removed = call("DELETE", "/storage/v1/object/attachments", Json{{"prefixes", {toStd(path)}}}, {}, ann.token);
  EXPECT_EQ(removed.status, 200);
  EXPECT_EQ(removed.json().size(), 1u);
  EXPECT_EQ(call("GET", url, Json(), {}, ann.token).status, 404);
}

TEST_F(StorageTest, ObjectsOfAnotherUserOpenOnlyThroughTheirOwnersRecordOnANoteSharedWithTheReader) {
  const User ann = signUp("ann@example.org");
  const User bob = signUp("bob@example.org");
  const QString annNote = fromStd(backend->insertAs(ann.id, "notes", Json{{"title", "Ann"}})[0]["id"].get<std::string>());
  const QString bobNote = fromStd(backend->insertAs(bob.id, "notes", Json{{"title", "Bob"}})[0]["id"].get<std::string>());
  const QString path = ann.id + QStringLiteral("/900150983cd24fb0d6963f7d28e17f72.png");
  const HttpAnswer stored = callRaw("POST", "/storage/v1/object/attachments/" + path, "ann's",
                                    {{"apikey", backend->apiKey().toUtf8()}, {"Authorization", "Bearer " + ann.token.toUtf8()}});
  ASSERT_EQ(stored.status, 200);
  // Builds the same record for either note, so that the note and the user who inserts it are all
  // that differ between the attempts. The size 5 is the length of "ann's".
  auto record = [&](const QString &note) {
    return Json{{"note_id", toStd(note)}, {"storage_path", toStd(path)}, {"file_name", "a.png"}, {"mime", "image/png"}, {"size_bytes", 5}};
  };
  const QString objectUrl = "/storage/v1/object/attachments/" + path;

  // A record on a note Bob cannot see is refused; one on his own note with Ann's path opens nothing.
  EXPECT_EQ(call("POST", "/rest/v1/attachments", record(annNote), {}, bob.token).status, 403);
  // Bob may write this record because the note is his, but a record opens an object only if it
  // comes from the object's owner. Without that rule, naming a path would be enough to read it.
  EXPECT_EQ(call("POST", "/rest/v1/attachments", record(bobNote), {}, bob.token).status, 201);
  EXPECT_EQ(call("GET", objectUrl, Json(), {}, bob.token).status, 404);

  // Ann's own record on a note she shares with Bob does open it.
  backend->insertAs(ann.id, "attachments", record(annNote));
  const Json offered = backend->insertAs(ann.id, "shares", Json{{"note_id", toStd(annNote)}, {"invited_email", "bob@example.org"}});
  // Acceptance is needed as well as the offer. Bob makes this update himself, setting his own id
  // as grantee.
  backend->updateAs(bob.id, "shares", "id=eq." + fromStd(offered[0]["id"].get<std::string>()),
                    Json{{"grantee_id", toStd(bob.id)}, {"status", "accepted"}});
  // This is the request that gave 404 above; Ann's record and the accepted share are what changed
  // in between.
  const HttpAnswer shared = call("GET", objectUrl, Json(), {}, bob.token);
  EXPECT_EQ(shared.status, 200);
  EXPECT_EQ(shared.body, "ann's");
}

// Bytes that look like form syntax, so that a parser that goes by lines or dashes would cut them.
QByteArray awkwardBytes() {
  QByteArray bytes;
  // 37 is odd, so the steps run through all 256 byte values before repeating: 11, 48, 85 and so
  // on, zero bytes included. A parser that treats the data as text or stops at a zero would lose
  // some of them.
  for (int i = 0; i < 500; ++i) bytes += char((i * 37 + 11) % 256);
  // The replacement is 8 bytes long as well, so the total stays 500.
  bytes.replace(100, 8, "\r\n--\r\n\r\n");
  return bytes;
}

TEST_F(StorageTest, FormAndChunkedUploadsStoreExactlyTheUploadedBytes) {
  const User ann = signUp("ann@example.org");
  const QByteArray bytes = awkwardBytes();
  const QByteArray boundary = "----formdata-7d9f0c";
  // Two parts: a cacheControl field, then the file, which has an empty name and is known by its
  // filename. The file's own Content-Type is what must be served later, not the multipart type of
  // the request.
  const QByteArray form = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n3600\r\n"
                          "--" + boundary + "\r\nContent-Disposition: form-data; name=\"\"; filename=\"blob\"\r\n"
                          "Content-Type: image/png\r\n\r\n" + bytes + "\r\n--" + boundary + "--\r\n";
  const QString formPath = ann.id + "/form.png";
  const HttpAnswer formUpload = callRaw("POST", "/storage/v1/object/attachments/" + formPath, form,
                                        {{"apikey", backend->apiKey().toUtf8()}, {"Authorization", "Bearer " + ann.token.toUtf8()},
                                         {"Content-Type", "multipart/form-data; boundary=" + boundary}});
  ASSERT_EQ(formUpload.status, 200) << formUpload.body.toStdString();
  const HttpAnswer formStored = call("GET", "/storage/v1/object/attachments/" + formPath, Json(), {}, ann.token);
  // The size is compared first because a cut or a stray line break shows more plainly there than
  // in a dump of the bytes.
  EXPECT_EQ(formStored.body.size(), bytes.size());
  EXPECT_EQ(formStored.body, bytes);
  EXPECT_EQ(formStored.header("Content-Type"), "image/png");
  // The bare "3600" of the form field comes back as a max-age.
  EXPECT_EQ(formStored.header("Cache-Control"), "max-age=3600");

  QByteArray chunked;
  // 500 bytes in steps of 123 give four full chunks and a last one of 8, since mid() stops at the
  // end of the data.
  for (qsizetype at = 0; at < bytes.size(); at += 123) {
    const QByteArray piece = bytes.mid(at, 123);
    // Chunk sizes are written in hexadecimal: 123 becomes "7b". The line break after each piece
    // belongs to the framing and must not be stored.
    chunked += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
  }
  // A chunk of size zero ends the body.
  chunked += "0\r\n\r\n";
  const QString chunkedPath = ann.id + "/chunked.bin";
  // The request is written out by hand so that the test controls the chunk framing. The head from
  // requestHead must still be open, because more header lines follow it before the blank line.
  const HttpAnswer chunkedUpload = exchangeBytes(requestHead("POST", "/storage/v1/object/attachments/" + chunkedPath, ann.token) +
                                                 "Content-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n"
                                                 "Connection: close\r\n\r\n" + chunked);
  ASSERT_EQ(chunkedUpload.status, 200) << chunkedUpload.body.toStdString();
  EXPECT_EQ(call("GET", "/storage/v1/object/attachments/" + chunkedPath, Json(), {}, ann.token).body, bytes);

  // A well-formed form with a field but no file has nothing to store, so it is a bad request.
  const HttpAnswer noFile = callRaw("POST", "/storage/v1/object/attachments/" + ann.id + "/none.png",
                                    "--" + boundary + "\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n1\r\n--" + boundary + "--\r\n",
                                    {{"apikey", backend->apiKey().toUtf8()}, {"Authorization", "Bearer " + ann.token.toUtf8()},
                                     {"Content-Type", "multipart/form-data; boundary=" + boundary}});
  EXPECT_EQ(noFile.status, 400);
  EXPECT_EQ(noFile.json()["statusCode"], "400");
}

TEST_F(StorageTest, ListsFoldersAndSignsManyPaths) {
  const User ann = signUp("ann@example.org");
  const User bob = signUp("bob@example.org");
  // ASSERT_EQ needs a function that returns void, so this lambda returns nothing; a failure ends
  // this one upload, not the test.
  const auto upload = [&](const QString &path, const QByteArray &bytes) {
    const HttpAnswer a = callRaw("POST", "/storage/v1/object/attachments/" + path, bytes,
                                 {{"apikey", backend->apiKey().toUtf8()}, {"Authorization", "Bearer " + ann.token.toUtf8()},
                                  {"Content-Type", "text/plain"}});
    ASSERT_EQ(a.status, 200) << a.body.toStdString();
  };
  // Uploaded out of order, so that the sorted listing below cannot come from insertion order.
  upload(ann.id + "/b.txt", "bb");
  upload(ann.id + "/a.txt", "a");
  upload(ann.id + "/sub/c.txt", "ccc");
  upload(ann.id + "/sub/deeper/d.txt", "dddd");

  const auto names = [](const HttpAnswer &a) {
    QStringList out;
    for (const Json &entry : a.json()) out << fromStd(entry["name"].get<std::string>());
    return out;
  };
  const auto list = [&](const Json &body, const User &who) { return call("POST", "/storage/v1/object/list/attachments", body, {}, who.token); };
  const HttpAnswer top = list(Json{{"prefix", toStd(ann.id)}}, ann);
  ASSERT_EQ(top.status, 200) << top.body.toStdString();
  // Two objects lie below "sub", one of them a level deeper, yet the listing shows a single entry
  // for it.
  EXPECT_EQ(names(top), (QStringList{"a.txt", "b.txt", "sub"}));
  // Entry 1 is b.txt, whose content "bb" gives the size 2.
  const Json file = top.json()[1];
  EXPECT_TRUE(file["id"].is_string());
  EXPECT_EQ(file["metadata"]["size"], 2);
  EXPECT_EQ(file["metadata"]["mimetype"], "text/plain");
  // A folder is no stored object, only a shared beginning of paths, so it has neither id nor
  // metadata.
  EXPECT_TRUE(top.json()[2]["id"].is_null());
  EXPECT_TRUE(top.json()[2]["metadata"].is_null());

  struct Case {
    Json body;
    QStringList want;
  };
  // The rows cover a prefix with a trailing slash, paging, search, descending order and an unknown
  // folder, which is empty rather than an error. Limit 2 with offset 1 skips a.txt and leaves
  // b.txt and sub. Searching "B" finds b.txt whatever the case but not "sub", so the match is at
  // the start of the name.
  const Case cases[] = {
      {Json{{"prefix", toStd(ann.id + "/sub/")}}, {"c.txt", "deeper"}},
      {Json{{"prefix", toStd(ann.id)}, {"limit", 2}, {"offset", 1}}, {"b.txt", "sub"}},
      {Json{{"prefix", toStd(ann.id)}, {"search", "B"}}, {"b.txt"}},
      {Json{{"prefix", toStd(ann.id)}, {"sortBy", {{"column", "name"}, {"order", "desc"}}}}, {"sub", "b.txt", "a.txt"}},
      {Json{{"prefix", toStd(ann.id + "/nothing")}}, {}},
  };
  for (const Case &c : cases) EXPECT_EQ(names(list(c.body, ann)), c.want) << c.body.dump();
  // Another user sees none of it.
  EXPECT_EQ(names(list(Json{{"prefix", toStd(ann.id)}}, bob)), QStringList());
  // A listing must name its prefix; leaving it out is refused, unlike a prefix that matches
  // nothing.
  EXPECT_EQ(list(Json::object(), ann).status, 400);

  // The missing path stands in the middle to show that answers keep the order of the request and
  // that one failure does not spoil its neighbours.
  const Json paths = Json::array({toStd(ann.id + "/a.txt"), toStd(ann.id + "/missing.txt"), toStd(ann.id + "/sub/c.txt")});
  const HttpAnswer signedMany = call("POST", "/storage/v1/object/sign/attachments", Json{{"expiresIn", 60}, {"paths", paths}}, {}, ann.token);
  ASSERT_EQ(signedMany.status, 200) << signedMany.body.toStdString();
  const Json answers = signedMany.json();
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[1]["path"], paths[1]);
  EXPECT_TRUE(answers[1]["signedURL"].is_null());
  EXPECT_TRUE(answers[1]["error"].is_string());
  // Only the outer two exist. Each address is also opened, so that a swap of the two would show in
  // the body.
  for (int i : {0, 2}) {
    EXPECT_EQ(answers[i]["path"], paths[i]);
    EXPECT_TRUE(answers[i]["error"].is_null());
    const QString url = fromStd(answers[i]["signedURL"].get<std::string>());
    EXPECT_EQ(callRaw("GET", "/storage/v1" + url, {}, {}).body, i == 0 ? "a" : "ccc");
  }
  const HttpAnswer forBob = call("POST", "/storage/v1/object/sign/attachments", Json{{"expiresIn", 60}, {"paths", paths}}, {}, bob.token);
  // Signing needs the right to read, so Bob gets an answer without an address for Ann's objects.
  for (const Json &answer : forBob.json()) EXPECT_TRUE(answer["signedURL"].is_null());
}

// What an upload names for its head is kept in one form: the type without parameters other than
// its charset, the lifetime as "max-age" seconds however the client spelled it.
TEST_F(StorageTest, UploadsKeepTheirTypeAndCacheControlInOneForm) {
  const User ann = signUp("ann@example.org");
  // The first three fields are what the client sends, with form choosing how; the last two are
  // what a download must return.
  struct Case {
    QByteArray type;
    QByteArray cacheControl;
    bool form;
    QByteArray servedType;
    QByteArray servedCacheControl;
  };
  // In the fourth row the type is lowered, Format is dropped and the charset loses its quotes:
  // "text/plain; charset=utf-8". An upload without a type is served as application/octet-stream,
  // and one without a lifetime has an empty Cache-Control.
  const Case cases[] = {
      {"image/png", "max-age=3600", false, "image/png", "max-age=3600"},
      {"image/png", "3600", true, "image/png", "max-age=3600"},
      {"image/png", "max-age=60", true, "image/png", "max-age=60"},
      {"Text/Plain; Format=flowed; Charset=\"UTF-8\"", "", false, "text/plain; charset=utf-8", ""},
      {"", "", false, "application/octet-stream", ""},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type.toStdString() + " / " + c.cacheControl.toStdString() + (c.form ? " in a form" : ""));
    // Each case gets a new name, file1, file2 and so on, because a second upload to the same path
    // without x-upsert would be a conflict.
    const QString url = "/storage/v1/object/attachments/" + ann.id + "/file" + QString::number(++n);
    QList<QPair<QByteArray, QByteArray>> headers{{"apikey", backend->apiKey().toUtf8()}, {"Authorization", "Bearer " + ann.token.toUtf8()}};
    QByteArray body = "bytes";
    if (c.form) {
      // The right side is built before the assignment, so body in the middle is still the plain
      // "bytes". The type and the lifetime travel inside the parts here, while the request's own
      // Content-Type names the form.
      body = "--b\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n" + c.cacheControl +
             "\r\n--b\r\nContent-Disposition: form-data; name=\"\"; filename=\"f\"\r\nContent-Type: " + c.type + "\r\n\r\n" + body +
             "\r\n--b--\r\n";
      headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("multipart/form-data; boundary=b")));
    } else {
      // Empty values are left out altogether, so the server sees a missing header rather than a
      // blank one.
      if (!c.type.isEmpty()) headers.append(qMakePair(QByteArray("Content-Type"), c.type));
      if (!c.cacheControl.isEmpty()) headers.append(qMakePair(QByteArray("cache-control"), c.cacheControl));
    }
    ASSERT_EQ(callRaw("POST", url, body, headers).status, 200);
    const HttpAnswer got = call("GET", url, Json(), {}, ann.token);
    EXPECT_EQ(got.header("Content-Type").toStdString(), c.servedType.toStdString());
    EXPECT_EQ(got.header("Cache-Control").toStdString(), c.servedCacheControl.toStdString());
  }
}

// A signed address is checked against its signer's rights at each download; one that names no
// signer opens nothing.
TEST_F(StorageTest, ASignedAddressOpensOnlyWhileItsSignerMayReadTheObject) {
  const User ann = signUp("ann@example.org");
  const QString path = ann.id + "/photo.png";
  ASSERT_EQ(callRaw("POST", "/storage/v1/object/attachments/" + path, "png",
                    {{"apikey", backend->apiKey().toUtf8()}, {"Authorization", "Bearer " + ann.token.toUtf8()}, {"Content-Type", "image/png"}})
                .status,
            200);
  const HttpAnswer signedAnswer = call("POST", "/storage/v1/object/sign/attachments/" + path, Json{{"expiresIn", 3600}}, {}, ann.token);
  // The clock gives microseconds while iat and exp are in seconds. Taking the server's time keeps
  // the token within its lifetime by the clock that checks it.
  const int64_t now = backend->serverTime().micros() / 1'000'000;
  // The secret is loaded from the backend's own data directory, so the signature is valid and the
  // refusal below can come only from the missing signer. That is why it is 404 and not the 400 of
  // an altered address.
  const localbackend::TokenSigner signer(localbackend::TokenSigner::loadOrCreateSecret(backend->dataDir()));
  const QByteArray unnamed = signer.sign(Json{{"url", toStd("attachments/" + path)}, {"iat", now}, {"exp", now + 3600}});
  EXPECT_EQ(callRaw("GET", "/storage/v1/object/sign/attachments/" + path + "?token=" + QString::fromLatin1(unnamed), {}, {}).status, 404);
  const QStringList addresses{"/storage/v1" + QString::fromStdString(signedAnswer.json()["signedURL"].get<std::string>())};
  // Opening it once while Ann is active shows that the later 404 comes from her deactivation.
  for (const QString &address : addresses) EXPECT_EQ(callRaw("GET", address, {}, {}).status, 200) << address.toStdString();

  const User admin = signUp("admin@example.org");
  // The admin's token was issued before the role was given and still works below, so the role is
  // looked up at the request and not read from the token.
  backend->setUserRole(admin.id, "system_admin");
  ASSERT_EQ(call("POST", "/functions/v1/admin-users", Json{{"action", "setActive"}, {"id", toStd(ann.id)}, {"active", false}}, {}, admin.token)
                .status,
            200);
  // The token has neither changed nor run out; its signer has lost the right to read.
  for (const QString &address : addresses) EXPECT_EQ(callRaw("GET", address, {}, {}).status, 404) << address.toStdString();
}

class FaultTest : public BackendTest {};

TEST_F(FaultTest, StatusOverridesCountAndClear) {
  // The last argument limits the rule to two requests, so the third one below gets the normal
  // answer.
  backend->failRoute("GET", "/rest/v1/notes*", 503, Json{{"message", "down"}}, 2);
  for (int i = 0; i < 2; ++i) {
    const HttpAnswer a = call("GET", "/rest/v1/notes?select=*");
    EXPECT_EQ(a.status, 503);
    EXPECT_EQ(a.json()["message"], "down");
  }
  EXPECT_EQ(call("GET", "/rest/v1/notes?select=*").status, 200);
  // An empty method leaves the rule open to any, and without a count it is ended by clearFaults.
  // Other routes are not touched, as the folders request shows.
  backend->failRoute({}, "/auth/v1/health", 500);
  EXPECT_EQ(call("GET", "/auth/v1/health").status, 500);
  EXPECT_EQ(call("GET", "/rest/v1/folders?select=*").status, 200);
  backend->clearFaults();
  EXPECT_EQ(call("GET", "/auth/v1/health").status, 200);
}

TEST_F(FaultTest, RefusedConnectionsAndHangs) {
  backend->setRefuseConnections(true);
  // Status 0 stands for no HTTP answer at all.
  EXPECT_EQ(call("GET", "/auth/v1/health").status, 0);
  backend->setRefuseConnections(false);
  EXPECT_EQ(call("GET", "/auth/v1/health").status, 200);

  // A hung request is never answered; the client gives up on its own.
  backend->hangRoute("GET", "/rest/v1/notes*", 1);
  QNetworkRequest request(QUrl(backend->baseUrl().toString() + "/rest/v1/notes?select=*"));
  request.setRawHeader("apikey", backend->apiKey().toUtf8());
  // Sent through the network manager directly, because call() returns an answer and this request
  // will get none.
  QNetworkReply *hung = network->get(request);
  // Other routes are still served while one request is held.
  EXPECT_EQ(call("GET", "/rest/v1/folders?select=*").status, 200);
  QCoreApplication::processEvents();
  EXPECT_FALSE(hung->isFinished());
  hung->abort();
  hung->deleteLater();
  // The hang was set for one request and the aborted one has used it up, so the same route answers
  // again. This holds only if that request reached the server first.
  EXPECT_EQ(call("GET", "/rest/v1/notes?select=*").status, 200);
}

TEST_F(FaultTest, RequestLogAndManifest) {
  const User ann = signUp(QStringLiteral("ann@example.org"));
  // Drops whatever signing up has logged, so that exactly one entry is expected.
  backend->clearRequestLog();
  call("POST", "/rest/v1/rpc/touch_activity", Json::object(), {{"Prefer", "x"}}, ann.token);
  const QList<LoggedRequest> log = backend->requestLog();
  // Must be fatal: the lines below index the first entry.
  ASSERT_EQ(log.size(), 1);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].path, "/rest/v1/rpc/touch_activity");
  EXPECT_EQ(log[0].header("Prefer"), "x");
  EXPECT_EQ(log[0].body, "{}");

  // Until a manifest is set there is nothing to serve. The query differs between the two requests
  // and must not affect the route.
  EXPECT_EQ(callRaw("GET", "/downloads/mac.json?t=1", {}, {}).status, 404);
  backend->setManifest(Json{{"version", "1.3.0"}, {"url", "https://downloads.example/app.dmg"}});
  const HttpAnswer manifest = callRaw("GET", "/downloads/mac.json?t=2", {}, {});
  EXPECT_EQ(manifest.status, 200);
  EXPECT_EQ(manifest.json()["version"], "1.3.0");
  // The diagram function is known: without a session it is a clear refusal, not a missing route.
  const HttpAnswer fn = call("POST", "/functions/v1/mermaid-render", Json{{"code", "graph TD"}});
  EXPECT_EQ(fn.status, 401);
  EXPECT_TRUE(fn.json().contains("error"));
  const HttpAnswer unknown = call("POST", "/functions/v1/no-such-function", Json::object());
  EXPECT_EQ(unknown.status, 404);
  EXPECT_TRUE(unknown.json().contains("error"));
}

}  // namespace

namespace {

TEST(FaultLatencyTest, DelayedAnswersFollowTheServerClock) {
  // The server keeps a pointer to the clock, so the clock is declared first and destroyed last.
  FakeClock clock;
  LocalBackendOptions options;
  options.clock = &clock;
  LocalBackend server(options);
  // Port 0 lets the system pick a free port; baseUrl() is read only after this.
  ASSERT_TRUE(server.listen(0));
  server.delayRoute("GET", "/auth/v1/health", 500);
  QNetworkAccessManager network;
  QNetworkReply *reply = network.get(QNetworkRequest(QUrl(server.baseUrl().toString() + "/auth/v1/health")));
  // The request reaches the server, which holds the answer back.
  while (server.requestLog().isEmpty()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // One more round of events gives an answer sent too early the chance to show up.
  QCoreApplication::processEvents();
  EXPECT_FALSE(reply->isFinished());
  clock.advance(500);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // If the reply has already finished, its signal is past and nothing would end the loop, so the
  // loop is entered only while it is still open.
  if (!reply->isFinished()) loop.exec();
  EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
  delete reply;
}

// A form's parameters as clients spell them: quoted or not, any case, a quoted ";" or escaped
// quote, one name that ends another; and a form holds one file and a few fields, no more.
TEST(MultipartForm, ReadsEachPartsParametersAndBoundsTheParts) {
  using localbackend::parseMultipartForm;
  struct Case {
    QByteArray contentType;
    QByteArray disposition;
    QString name;
    QString fileName;
  };
  // In the second row the boundary is quoted, NAME is upper case with spaces around "=", the
  // escaped quote gives a"b and the semicolon stays inside x;y.png. In the third, filename comes
  // before name, so a plain search for "name=" would hit the wrong one. In the last, a quote that
  // never closes is kept as part of the value.
  const Case cases[] = {
      {"multipart/form-data; boundary=b0", "form-data; name=\"cacheControl\"", "cacheControl", ""},
      {"multipart/form-data; boundary=\"b0\"", "form-data; NAME = \"a\\\"b\"; filename=\"x;y.png\"", "a\"b", "x;y.png"},
      {"Multipart/Form-Data;charset=utf-8;boundary=b0", "form-data; filename=\"f.png\"; name=file", "file", "f.png"},
      {"multipart/form-data; boundary=b0", "form-data; name=\"open", "\"open", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.contentType.toStdString() + " | " + c.disposition.toStdString());
    const auto parts = parseMultipartForm(c.contentType, "--b0\r\nContent-Disposition: " + c.disposition + "\r\n\r\nbytes\r\n--b0--\r\n");
    // Checks that there is a result and exactly one part before front() is used.
    ASSERT_TRUE(parts && parts->size() == 1);
    EXPECT_EQ(parts->front().name, c.name);
    EXPECT_EQ(parts->front().fileName, c.fileName);
    EXPECT_EQ(parts->front().data, "bytes");
  }
  // Tests both sides of the limit: exactly maxFormParts parts are read, while one more makes the
  // parser return no value for the whole form instead of a shortened list.
  for (const int count : {localbackend::maxFormParts, localbackend::maxFormParts + 1}) {
    QByteArray form;
    for (int i = 0; i < count; ++i) form += "--b0\r\nContent-Disposition: form-data; name=\"f" + QByteArray::number(i) + "\"\r\n\r\nx\r\n";
    const auto parts = parseMultipartForm("multipart/form-data; boundary=b0", form + "--b0--\r\n");
    EXPECT_EQ(parts.has_value(), count <= localbackend::maxFormParts) << count;
  }
}

}  // namespace
