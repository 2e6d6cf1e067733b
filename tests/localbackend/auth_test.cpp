/*
 * Follows sessions through the auth endpoints: sign-up, password sign-in, refresh, changes to the
 * user and sign-out. Each test talks to its own backend over HTTP and passes tokens from one
 * answer into the next request, so the order of the calls matters. Refusals are checked by status
 * and by error code, because clients act on the code. One test also reads a counter inside the
 * password hasher, which no answer reveals.
 */
#include <gtest/gtest.h>

#include "localbackend/password_hasher.h"
#include "tests/localbackend/backend_fixture.h"

namespace {

class AuthTest : public BackendTest {};

TEST_F(AuthTest, SignUpSignInRefreshAndSignOut) {
  const HttpAnswer signup = call("POST", "/auth/v1/signup",
                                 Json{{"email", "Ann@Example.org"}, {"password", "correct horse"}, {"data", {{"name", "Ann"}}}});
  // This backend does not ask for a confirmed address, so sign-up itself already returns a
  // session.
  ASSERT_EQ(signup.status, 200) << signup.body.toStdString();
  const Json session = signup.json();
  EXPECT_EQ(session["token_type"], "bearer");
  EXPECT_EQ(session["expires_in"], 3600);
  EXPECT_TRUE(session["expires_at"].is_number_integer());
  EXPECT_EQ(session["user"]["email"], "ann@example.org");
  EXPECT_EQ(session["user"]["user_metadata"]["name"], "Ann");

  const HttpAnswer wrong = call("POST", "/auth/v1/token?grant_type=password",
                                Json{{"email", "ann@example.org"}, {"password", "wrong horse"}});
  EXPECT_EQ(wrong.status, 400);
  EXPECT_EQ(wrong.json()["error_code"], "invalid_credentials");
  // An unknown address gets the same status and code as a wrong password, so the answer does not
  // tell which addresses have an account.
  const HttpAnswer unknown = call("POST", "/auth/v1/token?grant_type=password",
                                  Json{{"email", "nobody@example.org"}, {"password", "correct horse"}});
  EXPECT_EQ(unknown.status, 400);
  EXPECT_EQ(unknown.json()["error_code"], "invalid_credentials");

  const HttpAnswer signin = call("POST", "/auth/v1/token?grant_type=password",
                                 Json{{"email", "ANN@example.org"}, {"password", "correct horse"}});
  ASSERT_EQ(signin.status, 200);
  const QString refresh = fromStd(signin.json()["refresh_token"].get<std::string>());
  const QString access = fromStd(signin.json()["access_token"].get<std::string>());

  const HttpAnswer user = call("GET", "/auth/v1/user", Json(), {}, access);
  ASSERT_EQ(user.status, 200);
  EXPECT_EQ(user.json()["id"], session["user"]["id"]);

  const HttpAnswer refreshed = call("POST", "/auth/v1/token?grant_type=refresh_token", Json{{"refresh_token", toStd(refresh)}});
  ASSERT_EQ(refreshed.status, 200);
  EXPECT_NE(refreshed.json()["refresh_token"], Json(toStd(refresh)));
  // Sent again right away, the used token is a retry of a lost answer (the later reuse that ends
  // the session is in auth_attacks_test.cpp).
  const HttpAnswer retried = call("POST", "/auth/v1/token?grant_type=refresh_token", Json{{"refresh_token", toStd(refresh)}});
  EXPECT_EQ(retried.status, 200);

  // Signs out with the access token from before the refresh; it belongs to the same session as the
  // refreshed pair.
  EXPECT_EQ(call("POST", "/auth/v1/logout", Json(), {}, access).status, 204);
  // The token has not expired, so this 401 shows that the session is looked up on each request and
  // a valid signature is not enough.
  EXPECT_EQ(call("GET", "/auth/v1/user", Json(), {}, access).status, 401);
  const QString next = fromStd(refreshed.json()["refresh_token"].get<std::string>());
  // The newest refresh token was never used, but it ends with its session.
  EXPECT_EQ(call("POST", "/auth/v1/token?grant_type=refresh_token", Json{{"refresh_token", toStd(next)}}).status, 400);
}

TEST_F(AuthTest, SignUpRefusals) {
  signUp("taken@example.org");
  struct Case {
    const char *email;
    const char *password;
    int status;
    const char *code;
  };
  // A malformed address is a bad request with 400, while a well-formed request the rules turn down
  // gets 422. Five characters are too few for a password.
  const Case cases[] = {
      {"taken@example.org", "long enough", 422, "user_already_exists"},
      {"not-an-address", "long enough", 400, "validation_failed"},
      {"short@example.org", "12345", 422, "weak_password"},
  };
  for (const Case &c : cases) {
    const HttpAnswer a = call("POST", "/auth/v1/signup", Json{{"email", c.email}, {"password", c.password}});
    EXPECT_EQ(a.status, c.status) << c.email;
    EXPECT_EQ(a.json()["error_code"], c.code) << c.email;
  }
}

TEST_F(AuthTest, RequestsNeedThePublicKeyAndAValidToken) {
  const User ann = signUp("ann@example.org");
  // A wrong key and no key at all are refused alike, before any user token comes into play.
  EXPECT_EQ(callRaw("GET", "/rest/v1/notes?select=*", {}, {{"apikey", "wrong"}}).status, 401);
  EXPECT_EQ(callRaw("GET", "/rest/v1/notes?select=*", {}, {}).status, 401);
  EXPECT_EQ(call("GET", "/rest/v1/notes?select=*", Json(), {}, ann.token).status, 200);
  QString forged = ann.token;
  // Changes the character before the last, because the last one of a base64url part can carry
  // unused bits and a change there might decode to the same bytes. Choosing between A and B makes
  // sure the character really differs.
  forged[forged.size() - 2] = forged[forged.size() - 2] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
  const HttpAnswer refused = call("GET", "/rest/v1/notes?select=*", Json(), {}, forged);
  EXPECT_EQ(refused.status, 401);
  // The data API reports its errors in "code", where the auth endpoints use "error_code".
  EXPECT_EQ(refused.json()["code"], "PGRST301");
  // The health probe answers without any key.
  EXPECT_EQ(callRaw("GET", "/auth/v1/health", {}, {}).status, 200);
}

// If an unknown address skipped the slow hash, the faster answer would show that no account
// exists. Counting the checks gives the same result on a slow or busy machine, which timing would
// not.
TEST_F(AuthTest, SignInDoesTheSamePasswordWorkForUnknownAddresses) {
  signUp("ann@example.org", "correct horse");
  // Counted rather than timed: a wrong password and an unknown address each cost one hash check.
  struct Case {
    const char *email;
    const char *password;
  };
  // The empty password is included because an early exit for it would skip the hash as well.
  for (const Case &c : {Case{"ann@example.org", "wrong horse"}, Case{"nobody@example.org", "wrong horse"},
                        Case{"nobody@example.org", ""}}) {
    // The counter keeps running through the process, so only the difference around one request
    // means anything.
    const quint64 before = localbackend::passwordVerifications();
    const HttpAnswer a = call("POST", "/auth/v1/token?grant_type=password", Json{{"email", c.email}, {"password", c.password}});
    EXPECT_EQ(a.status, 400) << c.email;
    EXPECT_EQ(localbackend::passwordVerifications() - before, 1u) << c.email << ' ' << c.password;
  }
}

TEST_F(AuthTest, SignedInUserUpdatesMetadataAndPassword) {
  const HttpAnswer signup = call("POST", "/auth/v1/signup",
                                 Json{{"email", "ann@example.org"}, {"password", "correct horse"},
                                      {"data", {{"first_name", "Ann"}, {"lang", "nl"}, {"onboarded", false}}}});
  ASSERT_EQ(signup.status, 200);
  const QString token = fromStd(signup.json()["access_token"].get<std::string>());
  const QString refresh = fromStd(signup.json()["refresh_token"].get<std::string>());

  // Keys are merged into the metadata; null removes one.
  const HttpAnswer updated = call("PUT", "/auth/v1/user", Json{{"data", {{"onboarded", true}, {"lang", nullptr}}}}, {}, token);
  ASSERT_EQ(updated.status, 200) << updated.body.toStdString();
  const Json metadata = Json{{"first_name", "Ann"}, {"onboarded", true}};
  EXPECT_EQ(updated.json()["user_metadata"], metadata);
  EXPECT_EQ(updated.json()["email"], "ann@example.org");
  EXPECT_EQ(call("GET", "/auth/v1/user", Json(), {}, token).json()["user_metadata"], metadata);
  // The refreshed session shows the new metadata, so it is read from the account and not carried
  // over from sign-up.
  const HttpAnswer refreshed = call("POST", "/auth/v1/token?grant_type=refresh_token", Json{{"refresh_token", toStd(refresh)}});
  EXPECT_EQ(refreshed.json()["user"]["user_metadata"], metadata);
  const QString current = fromStd(refreshed.json()["access_token"].get<std::string>());

  struct Refusal {
    Json body;
    QString bearer;
    int status;
    const char *code;
  };
  // The empty bearer sends no user token and is refused before its body matters. The others use
  // the live token, so each refusal is about the body.
  const Refusal refusals[] = {
      {Json{{"data", {{"a", 1}}}}, QString(), 401, "bad_jwt"},
      {Json{{"data", "not an object"}}, current, 400, "validation_failed"},
      {Json{{"password", "short"}}, current, 422, "weak_password"},
      {Json{{"password", "correct horse"}}, current, 422, "same_password"},
      {Json{{"email", "other@example.org"}}, current, 422, "email_change_not_supported"},
  };
  for (const Refusal &r : refusals) {
    const HttpAnswer a = call("PUT", "/auth/v1/user", r.body, {}, r.bearer);
    EXPECT_EQ(a.status, r.status) << r.body.dump();
    EXPECT_EQ(a.json()["error_code"], r.code) << r.body.dump();
  }
  // None of the refused bodies left a trace in the metadata.
  EXPECT_EQ(call("GET", "/auth/v1/user", Json(), {}, current).json()["user_metadata"], metadata);

  // A new password: the old one stops working and other sessions end; this one goes on.
  const HttpAnswer other = call("POST", "/auth/v1/token?grant_type=password", Json{{"email", "ann@example.org"}, {"password", "correct horse"}});
  const QString otherToken = fromStd(other.json()["access_token"].get<std::string>());
  // The address differs only in case and so counts as unchanged; a really different one was
  // refused above.
  const HttpAnswer changed = call("PUT", "/auth/v1/user", Json{{"password", "battery staple"}, {"email", "ANN@example.org"}}, {}, current);
  ASSERT_EQ(changed.status, 200) << changed.body.toStdString();
  EXPECT_EQ(call("GET", "/auth/v1/user", Json(), {}, current).status, 200);
  // Whoever signed in with the old password loses access at once, without waiting for the token to
  // expire.
  EXPECT_EQ(call("GET", "/auth/v1/user", Json(), {}, otherToken).status, 401);
  EXPECT_EQ(call("POST", "/auth/v1/token?grant_type=password", Json{{"email", "ann@example.org"}, {"password", "correct horse"}}).status, 400);
  EXPECT_EQ(call("POST", "/auth/v1/token?grant_type=password", Json{{"email", "ann@example.org"}, {"password", "battery staple"}}).status, 200);
}

}  // namespace
