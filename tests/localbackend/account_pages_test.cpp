/*
 * Drives a running local backend over HTTP to check the requests behind a user's own account
 * pages: personal details, access grants, deleting the account, and linking or unlinking a sign-in
 * provider. Each test signs up its users, seeds rows through the backend object where needed, then
 * sends requests with a user's token and compares status and body. Reading or patching somebody
 * else's rows yields an empty list, whereas inserting under a foreign id is refused with 403. For
 * linking, an authorize request yields a link token, which the provider's form carries back to the
 * backend.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "tests/localbackend/backend_fixture.h"

namespace {

// The 56 characters lie within the 43 to 128 that PKCE allows. The verifier itself is not sent in
// these tests; linkTokenFor and providerForm both derive the challenge from this one constant, so
// the two requests agree.
const QString linkVerifier = QStringLiteral("a-linkVerifier-long-enough-for-the-pkce-rules-0123456789");

// SHA-256 gives 32 bytes, which Base64 turns into 43 characters and one '='. The padding is
// dropped and the URL alphabet replaces '+' and '/', so linkTokenFor can put the result into a
// query string unescaped.
QString linkChallengeOf(const QString &text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Sha256)
                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

class AccountPagesBackendTest : public BackendTest {
 protected:
  QString idOf(const Json &row) { return fromStd(row["id"].get<std::string>()); }
  // Sends no user token and hands back the bare answer, so a test can expect 400 for a password
  // that has stopped working as well as 200.
  HttpAnswer signIn(const QString &email, const QString &password) {
    return call("POST", QStringLiteral("/auth/v1/token?grant_type=password"), Json{{"email", toStd(email)}, {"password", toStd(password)}});
  }
  HttpAnswer get(const QString &path, const User &user) { return call("GET", path, Json(), {}, user.token); }
  // The Prefer header asks for the changed rows in the reply, so a patch that reaches no row shows
  // up as an empty array instead of passing for a success.
  HttpAnswer patch(const QString &path, const Json &body, const User &user) {
    return call("PATCH", path, body, {{"Prefer", "return=representation"}}, user.token);
  }
  // The browser's form on the provider page.
  HttpAnswer providerForm(const QString &linkToken, QList<QPair<QString, QString>> fields) {
    // The request has no bearer token: link_token is what ties the form to the account that asked
    // for the linking.
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("provider"), QStringLiteral("google"));
    form.addQueryItem(QStringLiteral("redirect_to"), QStringLiteral("marlowen%3A%2F%2Flogin-callback"));
    form.addQueryItem(QStringLiteral("code_challenge"), linkChallengeOf(linkVerifier));
    form.addQueryItem(QStringLiteral("link_token"), linkToken);
    // Escaping each value first keeps a '&' or '+' inside it from being read as form syntax; "Ann
    // Provider" goes out as "Ann%20Provider". Items are appended, so a field named like one of the
    // four above would be sent twice.
    for (const auto &[name, value] : fields) form.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    return callRaw("POST", QStringLiteral("/auth/v1/authorize"), form.query(QUrl::FullyEncoded).toUtf8(),
                   {{"Content-Type", "application/x-www-form-urlencoded"}});
  }
  // A new account at the provider, made and confirmed on the page opened for linking.
  HttpAnswer newProviderAccount(const QString &linkToken, const QString &email, const QString &password) {
    // The sign-up must be a finished request of its own, because the confirmation below reads its
    // code from the mail that this step causes. Both steps use the same link token, so signing up
    // must not use it up. The answer is dropped here; a failure shows in the status of the
    // confirmation.
    providerForm(linkToken, {{"action", "signup"}, {"email", email}, {"password", password}, {"full_name", "Ann Provider"}});
    return providerForm(linkToken, {{"action", "confirm"}, {"email", email},
                                    {"code", backend->lastMailedCode(email, QStringLiteral("provider"))}});
  }
  QString linkTokenFor(const User &user) {
    // With skip_http_redirect the address of the provider page comes back as JSON with status 200
    // instead of as a redirect, and the link token is then cut out of that address.
    const HttpAnswer answer =
        get(QStringLiteral("/auth/v1/user/identities/authorize?provider=google&redirect_to=marlowen%3A%2F%2Flogin-callback"
                           "&code_challenge=") + linkChallengeOf(linkVerifier) + QStringLiteral("&code_challenge_method=s256&skip_http_redirect=true"),
            user);
    EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
    // An answer object without "url" gives an empty token. The check above records the failure but
    // does not stop the test, so the caller goes on with that empty token.
    return QUrlQuery(QUrl(fromStd(answer.json().value("url", "")))).queryItemValue(QStringLiteral("link_token"));
  }
  Json userOf(const User &user) { return get(QStringLiteral("/auth/v1/user"), user).json(); }
  // Returns the id of the first identity of that provider, or an empty string if there is none.
  // The user object must hold "identities", as the const lookup does not add a missing key.
  QString identityId(const Json &user, const char *provider) {
    for (const Json &identity : user["identities"])
      if (identity["provider"] == provider) return fromStd(identity["identity_id"].get<std::string>());
    return {};
  }
};

TEST_F(AccountPagesBackendTest, SetMyPiiChangesOnlyTheCallersOwnName) {
  const User ann = signUp("ann@example.org");
  const User bob = signUp("bob@example.org");
  // A null p_birth is accepted along with the names, and success is 204 with no body, so the
  // stored row has to be read back separately.
  EXPECT_EQ(call("POST", "/rest/v1/rpc/set_my_pii",
                 Json{{"p_first", "Ann"}, {"p_infix", "van"}, {"p_last", "Dijk"}, {"p_birth", nullptr}}, {}, ann.token).status, 204);
  const Json row = get("/rest/v1/profiles_dec?select=first_name,infix,last_name&id=eq." + ann.id, ann).json();
  EXPECT_EQ(row, Json::array({Json{{"first_name", "Ann"}, {"infix", "van"}, {"last_name", "Dijk"}}}));
  // Bob asks for Ann's row by its exact id and gets an empty list with no sign that the row
  // exists.
  EXPECT_EQ(get("/rest/v1/profiles_dec?select=first_name&id=eq." + ann.id, bob).json(), Json::array());
  EXPECT_EQ(call("POST", "/rest/v1/rpc/set_my_pii", Json{{"p_first", 5}}, {}, ann.token).status, 400);
  EXPECT_EQ(call("POST", "/rest/v1/rpc/set_my_pii", Json{{"p_first", "X"}}).status, 401);
}

TEST_F(AccountPagesBackendTest, GrantsAreReadAndChangedOnlyByTheirUserWithinTheirFolders) {
  const User ann = signUp("ann@example.org");
  const User bob = signUp("bob@example.org");
  const QString annFolder = idOf(backend->insertAs(ann.id, "folders", Json{{"name", "Work"}})[0]);
  const QString bobFolder = idOf(backend->insertAs(bob.id, "folders", Json{{"name", "Private"}})[0]);
  const QString grant = idOf(backend->insertAs(ann.id, "mcp_grants",
                                               Json{{"client_name", "Helper"}, {"scope", {{"folder_ids", Json::array()}}}})[0]);
  // The log entry is written from the server's side. The POST further down shows that a client
  // gets 403 for the same table, even for its own grant.
  backend->recordMcpAccess(ann.id, grant, QStringLiteral("search"), 3, backend->serverTime());

  EXPECT_EQ(get("/rest/v1/mcp_grants?select=id", bob).json(), Json::array());
  // The grant id is right but the caller is not, so the update matches no row and the reply is an
  // empty array, not an error.
  EXPECT_EQ(patch("/rest/v1/mcp_grants?id=eq." + grant, Json{{"can_write", true}}, bob).json(), Json::array());
  EXPECT_EQ(get("/rest/v1/mcp_access_log?select=tool", bob).json(), Json::array());
  EXPECT_EQ(get("/rest/v1/mcp_access_log?select=tool,count&grant_id=eq." + grant, ann).json(),
            Json::array({Json{{"tool", "search"}, {"count", 3}}}));
  EXPECT_EQ(call("POST", "/rest/v1/mcp_access_log", Json{{"grant_id", toStd(grant)}, {"tool", "x"}}, {}, ann.token).status, 403);
  // Bob names Ann as the owner of a new grant; the row's user_id has to be the caller's own.
  EXPECT_EQ(call("POST", "/rest/v1/mcp_grants", Json{{"user_id", toStd(ann.id)}, {"client_name", "Planted"}}, {}, bob.token).status, 403);

  struct Case {
    const char *what;
    Json scope;
    int status;
  };
  // The accepted case comes first because the check after the loop compares the stored scope with
  // cases[0]. A foreign folder is refused even when it is listed as excluded, and a scope that is
  // no object gets the same 403.
  const Case cases[] = {
      {"own folder", Json{{"folder_ids", {toStd(annFolder)}}, {"keep", 1}}, 200},
      {"someone else's folder", Json{{"folder_ids", {toStd(bobFolder)}}}, 403},
      {"someone else's folder excluded", Json{{"folder_ids", Json::array()}, {"exclude_folder_ids", {toStd(bobFolder)}}}, 403},
      {"not an object", Json::array(), 403},
  };
  for (const Case &c : cases)
    EXPECT_EQ(patch("/rest/v1/mcp_grants?id=eq." + grant, Json{{"scope", c.scope}}, ann).status, c.status) << c.what;
  // The scope still equals the first case, so the three refused patches left no trace, and the
  // extra "keep" key was stored unchanged.
  EXPECT_EQ(get("/rest/v1/mcp_grants?select=scope", ann).json()[0]["scope"], cases[0].scope);
}

TEST_F(AccountPagesBackendTest, DeletingTheAccountRemovesRowsObjectsSessionsAndSignIn) {
  const User ann = signUp("ann@example.org");
  const User bob = signUp("bob@example.org");
  const QString note = idOf(backend->insertAs(ann.id, "notes", Json{{"title", "Mine"}})[0]);
  const QString bobNote = idOf(backend->insertAs(bob.id, "notes", Json{{"title", "Bob's"}})[0]);
  // One share goes each way: Ann's note to Bob, and Bob's note to Ann's address. The second
  // belongs to Bob, so removing Ann's own rows would not be enough to clear it.
  backend->insertAs(ann.id, "shares", Json{{"note_id", toStd(note)}, {"invited_email", "bob@example.org"}});
  backend->insertAs(bob.id, "shares", Json{{"note_id", toStd(bobNote)}, {"invited_email", "ann@example.org"}});
  backend->insertAs(ann.id, "mcp_grants", Json{{"client_name", "Helper"}});
  ASSERT_EQ(callRaw("POST", "/storage/v1/object/attachments/" + ann.id + "/a.txt", "bytes",
                    {{"apikey", backend->apiKey().toUtf8()}, {"Authorization", "Bearer " + ann.token.toUtf8()},
                     {"Content-Type", "text/plain"}}).status, 200);
  const QString storage = QDir(backend->dataDir()).filePath(QStringLiteral("storage"));
  // Counts files on disk at any depth rather than database rows, so an object left behind after
  // its row is gone would still be noticed.
  const auto storedFiles = [&storage] {
    int files = 0;
    for (QDirIterator it(storage, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next()) ++files;
    return files;
  };
  // Without this the later count of 0 would prove nothing, since it would also hold if the upload
  // had never reached this folder.
  ASSERT_EQ(storedFiles(), 1);

  // A request without "confirm" must change nothing: the next line uses the same token and
  // succeeds.
  EXPECT_EQ(call("POST", "/functions/v1/delete-account", Json::object(), {}, ann.token).status, 400) << "confirmation needed";
  EXPECT_EQ(call("POST", "/functions/v1/delete-account", Json{{"confirm", true}}, {}, ann.token).status, 200);

  // The old token now gives 401, not the empty list that a valid user without notes would get.
  EXPECT_EQ(get("/rest/v1/notes?select=id", ann).status, 401) << "the session has ended";
  EXPECT_EQ(signIn(ann.email, QStringLiteral("secret-pass")).status, 400);
  EXPECT_FALSE(backend->userIdByEmail(ann.email));
  EXPECT_EQ(storedFiles(), 0);
  // Bob's own share to Ann's address is gone as well, while the next check shows that the note it
  // pointed to stays.
  EXPECT_EQ(get("/rest/v1/shares?select=id", bob).json(), Json::array()) << "shares either way are gone";
  EXPECT_EQ(get("/rest/v1/notes?select=title", bob).json(), Json::array({Json{{"title", "Bob's"}}}));
  // A new account with the same address finds nothing of the old one.
  const User again = signUp("ann@example.org");
  EXPECT_EQ(get("/rest/v1/notes?select=id", again).json(), Json::array());
  EXPECT_EQ(get("/rest/v1/mcp_grants?select=id", again).json(), Json::array());
}

TEST_F(AccountPagesBackendTest, LinkingAndUnlinkingTheProviderChangesTheAccountsWaysIn) {
  User ann = signUp("ann@example.org");
  EXPECT_EQ(call("GET", "/auth/v1/user/identities/authorize?provider=google").status, 401);
  const HttpAnswer linked =
      newProviderAccount(linkTokenFor(ann), QStringLiteral("ann.other@example.org"), QStringLiteral("provider-pass"));
  ASSERT_EQ(linked.status, 302) << linked.body.toStdString();
  // This copy is taken before anything is unlinked and supplies the id of the e-mail identity
  // below. The second entry is the newly linked one, so the check of its address relies on the
  // order of the list.
  const Json user = userOf(ann);
  ASSERT_EQ(user["identities"].size(), 2u);
  EXPECT_EQ(user["identities"][1]["identity_data"]["email"], "ann.other@example.org");
  EXPECT_FALSE(backend->userIdByEmail(QStringLiteral("ann.other@example.org"))) << "linked, not a new account";
  EXPECT_EQ(providerForm(linkTokenFor(ann), {{"action", "signin"}, {"email", "ann.other@example.org"}, {"password", "provider-pass"}})
                .status, 302) << "linking again is harmless";

  // A used or made-up link token links nothing.
  EXPECT_NE(providerForm(QStringLiteral("made-up"), {{"action", "signin"}, {"email", "ann.other@example.org"},
                                                     {"password", "provider-pass"}}).status, 302);

  // Without the password login, the password no longer signs in; the last way in stays.
  EXPECT_EQ(call("DELETE", "/auth/v1/user/identities/" + identityId(user, "email"), Json(), {}, ann.token).status, 200);
  // The session token goes on working after this identity is removed, though the password is
  // refused.
  EXPECT_EQ(signIn(ann.email, QStringLiteral("secret-pass")).status, 400);
  // The user is fetched again for the current list. The provider is now the only identity left, so
  // removing it gives 422, while an id that matches nothing gives 404.
  EXPECT_EQ(call("DELETE", "/auth/v1/user/identities/" + identityId(userOf(ann), "google"), Json(), {}, ann.token).status, 422);
  EXPECT_EQ(call("DELETE", "/auth/v1/user/identities/nonsense", Json(), {}, ann.token).status, 404);
  // Setting a password brings the password login back.
  ASSERT_EQ(call("PUT", "/auth/v1/user", Json{{"password", "new-secret-1"}}, {}, ann.token).status, 200);
  EXPECT_EQ(signIn(ann.email, QStringLiteral("new-secret-1")).status, 200);
  // The same removal that gave 422 above now succeeds, because the new password has added a second
  // way in.
  EXPECT_EQ(call("DELETE", "/auth/v1/user/identities/" + identityId(userOf(ann), "google"), Json(), {}, ann.token).status, 200);
  EXPECT_EQ(userOf(ann)["identities"].size(), 1u);
}

}  // namespace
